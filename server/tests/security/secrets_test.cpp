#include "security/secrets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "security/crypto.h"
#include "security/encoding.h"
#include "support/temp_dir.h"

namespace norvale::security {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh empty working directory, without POS_LOCAL_SECRET_KEY and with
// no remembered seed, as a first start would; restores the directory and the variable after.
class SecretsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = fs::current_path();
    noKey_.emplace(kLocalSecretKeyEnv, nullptr);
    std::string tmpl = (fs::temp_directory_path() / "norvale-secrets-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::current_path(dir_);
    resetLocalSecretSeedForTests();
  }

  void TearDown() override {
    fs::current_path(oldCwd_);
    noKey_.reset();  // and what the test set in between
    std::error_code ec;
    fs::remove_all(dir_, ec);
    resetLocalSecretSeedForTests();
  }

  fs::path seedPath() const { return dir_ / "data" / "local_secret.key"; }

  std::string readSeedFile() const {
    std::ifstream in(seedPath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  void writeSeedFile(const std::string& content) const {
    fs::create_directories(seedPath().parent_path());
    std::ofstream(seedPath(), std::ios::binary) << content;
  }

  static unsigned modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
  }

  static std::string encrypt(std::string_view plain) {
    auto stored = EncryptSecret(plain);
    EXPECT_TRUE(stored.has_value()) << stored.error().message();
    return stored.value_or("");
  }

  static std::string errorOf(const Result<std::string>& r) { return r ? "(no error)" : r.error().message(); }

  fs::path dir_;
  fs::path oldCwd_;
  std::optional<testing::ScopedEnv> noKey_;  // the variable unset, whatever a test sets in between
};

TEST_F(SecretsTest, EmptyTextStaysEmptyAndCreatesNoSeedFile) {
  EXPECT_EQ(EncryptSecret("").value(), "");
  EXPECT_EQ(DecryptSecret("").value(), "");
  EXPECT_FALSE(fs::exists(dir_ / "data"));
}

TEST_F(SecretsTest, StoredFormLengthAndRoundTrip) {
  const struct {
    size_t plainBytes;
    size_t storedLength;
  } cases[] = {{1, 46}, {16, 66}, {36, 93}};
  for (const auto& c : cases) {
    std::string plain(c.plainBytes, 'k');
    std::string stored = encrypt(plain);
    EXPECT_EQ(stored.size(), c.storedLength) << c.plainBytes;
    EXPECT_TRUE(stored.starts_with("enc:v1:"));
    EXPECT_TRUE(isEncryptedSecret(stored));
    EXPECT_EQ(DecryptSecret(stored).value(), plain);
  }
}

TEST_F(SecretsTest, OnlyTextsOfEightOrMoreCharactersWithThePrefixCountAsEncrypted) {
  // Already encrypted: returned as it stands by both directions' first steps.
  EXPECT_EQ(EncryptSecret("enc:v1:x").value(), "enc:v1:x");
  EXPECT_EQ(EncryptSecret("enc:v1:anything").value(), "enc:v1:anything");

  // Exactly the prefix is a plain value: it is encrypted and comes back.
  std::string stored = encrypt("enc:v1:");
  EXPECT_NE(stored, "enc:v1:");
  EXPECT_EQ(DecryptSecret(stored).value(), "enc:v1:");

  for (std::string plain : {"abc", "enc:v1:", "enc:v1", "ENC:V1:QUJDRA", "x enc:v1:QUJD"}) {
    EXPECT_FALSE(isEncryptedSecret(plain)) << plain;
    EXPECT_EQ(DecryptSecret(plain).value(), plain);
  }
}

TEST_F(SecretsTest, DecryptRefusesBrokenStoredForms) {
  const std::string good = encrypt("cloud-api-key");
  std::string alteredBody = good;
  alteredBody[20] = alteredBody[20] == 'A' ? 'B' : 'A';
  const std::string cases[][2] = {
      {"enc:v1:not base64!", "decode secret: illegal base64 data at input byte 3"},
      {"enc:v1:QUJD====", "decode secret: illegal base64 data at input byte 4"},
      {"enc:v1:" + base64EncodeStd(std::string(13, 'n')), "decode secret: illegal base64 data at input byte 18"},
      {"enc:v1:" + base64EncodeRawStd(std::string(11, 'n')), "ciphertext too short"},
      {"enc:v1:" + base64EncodeRawStd(std::string(12, 'n')), "decrypt secret: message authentication failed"},
      {"enc:v1:" + base64EncodeRawStd(std::string(27, 'n')), "decrypt secret: message authentication failed"},
      {alteredBody, "decrypt secret: message authentication failed"},
  };
  for (const auto& [stored, error] : cases) EXPECT_EQ(errorOf(DecryptSecret(stored)), error) << stored;
}

TEST_F(SecretsTest, EveryEncryptionDrawsAFreshNonce) {
  std::string a = encrypt("device-token");
  std::string b = encrypt("device-token");
  EXPECT_NE(a, b);
  EXPECT_EQ(DecryptSecret(a).value(), "device-token");
  EXPECT_EQ(DecryptSecret(b).value(), "device-token");
}

TEST_F(SecretsTest, EnvironmentSeedIsReadEveryTimeAndHashedAsText) {
  ::setenv(kLocalSecretKeyEnv, "first-seed", 1);
  EXPECT_EQ(deriveMachineKey().value(), sha256("first-seed"));
  std::string stored = encrypt("secret");
  EXPECT_FALSE(fs::exists(seedPath()));

  ::setenv(kLocalSecretKeyEnv, "second-seed", 1);
  EXPECT_EQ(errorOf(DecryptSecret(stored)), "decrypt secret: message authentication failed");
  ::setenv(kLocalSecretKeyEnv, "first-seed", 1);
  EXPECT_EQ(DecryptSecret(stored).value(), "secret");

  // Without the variable the key comes from the seed file, which is created now.
  ::unsetenv(kLocalSecretKeyEnv);
  EXPECT_EQ(errorOf(DecryptSecret(stored)), "decrypt secret: message authentication failed");
  EXPECT_TRUE(fs::exists(seedPath()));

  // An empty variable counts as unset.
  ::setenv(kLocalSecretKeyEnv, "", 1);
  EXPECT_EQ(deriveMachineKey().value(), sha256(readSeedFile()));
}

TEST_F(SecretsTest, SeedFileHoldingTheVariablesTextGivesTheSameKey) {
  ::setenv(kLocalSecretKeyEnv, "shared seed", 1);
  std::string stored = encrypt("secret");
  ::unsetenv(kLocalSecretKeyEnv);
  writeSeedFile("shared seed");
  EXPECT_EQ(DecryptSecret(stored).value(), "secret");
}

TEST_F(SecretsTest, FreshDataFolderGetsASeedFileThatARestartReadsBack) {
  std::string stored = encrypt("backup-device-secret");

  ASSERT_TRUE(fs::is_directory(dir_ / "data"));
  EXPECT_EQ(modeOf(dir_ / "data"), 0700u);
  ASSERT_TRUE(fs::is_regular_file(seedPath()));
  EXPECT_EQ(modeOf(seedPath()), 0600u);
  const std::string seed = readSeedFile();
  EXPECT_EQ(seed.size(), 43u);
  EXPECT_EQ(base64DecodeRawStd(seed).value().size(), 32u);  // no line end, unpadded
  EXPECT_EQ(deriveMachineKey().value(), sha256(seed));
  // Nothing but the seed is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "data"), fs::directory_iterator()), 1);

  resetLocalSecretSeedForTests();  // a restart
  EXPECT_EQ(DecryptSecret(stored).value(), "backup-device-secret");
  EXPECT_EQ(readSeedFile(), seed);

  // A lost seed file means a new key: old values no longer open.
  fs::remove(seedPath());
  resetLocalSecretSeedForTests();
  EXPECT_EQ(errorOf(DecryptSecret(stored)), "decrypt secret: message authentication failed");
  EXPECT_NE(readSeedFile(), seed);
}

TEST_F(SecretsTest, SeedFileIsUsedExactlyAsRead) {
  writeSeedFile("my seed\n");
  EXPECT_EQ(deriveMachineKey().value(), sha256("my seed\n"));
  EXPECT_NE(deriveMachineKey().value(), sha256("my seed"));
  EXPECT_EQ(readSeedFile(), "my seed\n");
}

TEST_F(SecretsTest, EmptySeedFileIsReplacedWithAPrivateSeed) {
  writeSeedFile("");
  fs::permissions(seedPath(), fs::perms(0644));
  std::string stored = encrypt("x");
  EXPECT_EQ(readSeedFile().size(), 43u);
  EXPECT_EQ(modeOf(seedPath()), 0600u);
  EXPECT_EQ(DecryptSecret(stored).value(), "x");
}

TEST_F(SecretsTest, UnreadableSeedFileIsAnErrorAndIsNeverReplaced) {
  fs::create_directories(seedPath());  // a folder where the file should be cannot be read
  auto stored = EncryptSecret("x");
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().message(), "read " + seedPath().string() + ": Is a directory");
  EXPECT_TRUE(fs::is_directory(seedPath()));
  // Plain values still read as themselves; they need no key.
  EXPECT_EQ(DecryptSecret("plain").value(), "plain");
}

TEST_F(SecretsTest, FailureToObtainTheSeedIsRememberedUntilRestart) {
  std::ofstream(dir_ / "data") << "not a folder";
  const std::string error = errorOf(EncryptSecret("x"));
  EXPECT_EQ(error, "create data directory: mkdir " + (dir_ / "data").string() + ": Not a directory");

  // Clearing the cause does not help this process: the same failure comes back for every user
  // of the file's seed, encryption and decryption alike.
  fs::remove(dir_ / "data");
  EXPECT_EQ(errorOf(EncryptSecret("x")), error);
  EXPECT_EQ(errorOf(DecryptSecret("enc:v1:" + base64EncodeRawStd(std::string(40, 'n')))), error);
  EXPECT_FALSE(fs::exists(dir_ / "data"));

  // The variable does not need the file, so it still works.
  ::setenv(kLocalSecretKeyEnv, "env seed", 1);
  EXPECT_TRUE(EncryptSecret("x").has_value());
  ::unsetenv(kLocalSecretKeyEnv);

  resetLocalSecretSeedForTests();
  std::string stored = encrypt("x");
  EXPECT_EQ(DecryptSecret(stored).value(), "x");
  EXPECT_EQ(readSeedFile().size(), 43u);
}

TEST_F(SecretsTest, ConcurrentFirstUsersShareOneSeed) {
  constexpr int kThreads = 8;
  std::vector<std::string> keys(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&keys, i] { keys[i] = deriveMachineKey().value_or("failed"); });
  }
  for (auto& t : threads) t.join();
  const std::string expected = sha256(readSeedFile());
  for (const auto& key : keys) EXPECT_EQ(key, expected);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "data"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace norvale::security
