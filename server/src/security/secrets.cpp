/*
 * Encrypts and decrypts configuration values with AES-256-GCM. Both directions ask
 * deriveMachineKey for the key, which hashes either an environment value or a seed kept in a local
 * file. The file seed is read, or generated and put on disk, when first needed; its outcome then
 * stays in process-wide memory behind a mutex. A value can be decrypted only while the seed it was
 * encrypted under is still in force, so losing or changing the seed makes stored values
 * unreadable.
 */
#include "security/secrets.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "security/crypto.h"
#include "security/encoding.h"

namespace norvale::security {
namespace {

namespace fs = std::filesystem;

constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr size_t kKeySize = 32;
constexpr size_t kSeedBytes = 32;

// ---- AES-256-GCM -----------------------------------------------------------

struct CipherDeleter {
  void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};
struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// The key is wiped when the holder goes out of scope.
struct KeyBytes {
  std::string bytes;
  ~KeyBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bytes.data()); }
};

// Members are destroyed in reverse order, so the context is released before the cipher it was set
// up with.
struct Gcm {
  std::unique_ptr<EVP_CIPHER, CipherDeleter> cipher;
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx;
};

// The AES cipher on the key, then its GCM context; encrypt chooses the direction.
Result<Gcm> newGcm(const KeyBytes& key, bool encrypt) {
  Gcm g;
  if (key.bytes.size() != kKeySize) {
    return fail(Error::internal("create cipher: invalid key size " + std::to_string(key.bytes.size())));
  }
  g.cipher.reset(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
  if (!g.cipher) return fail(Error::internal("create cipher: " + takeOpenSslError()));
  g.ctx.reset(EVP_CIPHER_CTX_new());
  if (!g.ctx) return fail(Error::internal("create gcm: " + takeOpenSslError()));
  // Sets key and direction but no nonce. The caller supplies the nonce in a second init call with
  // a null cipher and key, which keeps what is set here.
  int rc = encrypt ? EVP_EncryptInit_ex2(g.ctx.get(), g.cipher.get(), key.data(), nullptr, nullptr)
                   : EVP_DecryptInit_ex2(g.ctx.get(), g.cipher.get(), key.data(), nullptr, nullptr);
  // The nonce is later passed as a bare pointer without a length, so the cipher's own nonce length
  // has to match kNonceSize.
  if (rc != 1 || EVP_CIPHER_CTX_get_iv_length(g.ctx.get()) != static_cast<int>(kNonceSize)) {
    return fail(Error::internal("create gcm: " + takeOpenSslError()));
  }
  return g;
}

const unsigned char* bytesOf(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytesOf(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// ---- the seed file ---------------------------------------------------------

Error systemError(std::string_view op, const fs::path& path, int err) {
  return Error::internal(std::string(op) + " " + path.string() + ": " + std::strerror(err));
}

// Creates dir and its missing parents with mode 0700 (subject to the umask).
Status makeDirectories(const fs::path& dir) {
  fs::path partial;
  for (const auto& part : dir) {
    // For /srv/app/data this tries "/", "/srv", "/srv/app" and "/srv/app/data" in turn.
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0) continue;
    int err = errno;
    // EEXIST is also reported for a plain file of that name, so stat decides; it follows symbolic
    // links, and a link to a directory is accepted.
    if (err != EEXIST) return fail(systemError("mkdir", partial, err));
    struct stat st {};
    if (::stat(partial.c_str(), &st) != 0) return fail(systemError("mkdir", partial, errno));
    if (!S_ISDIR(st.st_mode)) return fail(systemError("mkdir", partial, ENOTDIR));
  }
  return ok();
}

// The whole content of path, or nullopt when it does not exist.
Result<std::optional<std::string>> readIfExists(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Missing and empty stay distinct: an empty file gives an empty string, which later decides
    // whether the seed is linked or renamed into place.
    if (errno == ENOENT) return std::optional<std::string>{};
    return fail(systemError("open", path, errno));
  }
  std::string content;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fail(systemError("read", path, err));
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>{std::move(content)};
}

// write may accept only part of the data, so the loop drops what was taken and continues; a call
// interrupted by a signal is repeated.
Status writeAll(int fd, std::string_view data, const fs::path& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(systemError("write", path, errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return ok();
}

// Flushes the folder entry so that a new file name survives a crash. Best effort: failures are
// ignored, as the seed is already in place by then.
void syncDirectory(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Puts seed into target with mode 0600 so that the file is either absent or complete, never
// torn: a temporary file in the same folder is written and flushed, then linked into place
// (replacing only an empty target). When another writer placed a non-empty seed first, that
// seed is returned and ours is dropped.
Result<std::string> placeSeedFile(const fs::path& target, std::string seed, bool targetExistsEmpty) {
  fs::path dir = target.parent_path();
  std::string name = ".";
  name += kLocalSecretFileName;
  name += ".XXXXXX";
  std::string tmpl = (dir / name).string();
  // Replaces the X characters in tmpl with the name chosen and creates that file exclusively, so
  // concurrent writers each get their own.
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return fail(systemError("create", tmpl, errno));
  fs::path tmp = tmpl;
  auto discard = [&](Error e) {
    ::unlink(tmp.c_str());
    return fail(std::move(e));
  };

  Status written = writeAll(fd, seed, tmp);
  // Each step runs only if the earlier ones succeeded, which keeps the first error. The flush
  // comes before the file gets its final name, so that name never refers to content not yet on
  // disk.
  if (written && ::fchmod(fd, 0600) != 0) written = fail(systemError("chmod", tmp, errno));
  if (written && ::fsync(fd) != 0) written = fail(systemError("sync", tmp, errno));
  // Runs even after a failure, to release the descriptor, but its own error counts only when there
  // was none before.
  if (::close(fd) != 0 && written) written = fail(systemError("close", tmp, errno));
  if (!written) return discard(written.error());

  if (!targetExistsEmpty) {
    // link fails when the target exists, where rename would silently replace a seed another
    // process may already be using.
    if (::link(tmp.c_str(), target.c_str()) == 0) {
      ::unlink(tmp.c_str());
      syncDirectory(dir);
      return seed;
    }
    int err = errno;
    if (err != EEXIST) return discard(systemError("link", target, err));
    // Someone created the file meanwhile: a non-empty seed there wins and is never replaced.
    auto current = readIfExists(target);
    if (!current) return discard(current.error());
    // An empty file, or one that has vanished again, falls through to the rename below.
    if (*current && !(*current)->empty()) {
      ::unlink(tmp.c_str());
      return std::move(**current);
    }
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) return discard(systemError("rename", target, errno));
  syncDirectory(dir);
  return seed;
}

// ---- the remembered seed ---------------------------------------------------

struct SeedMemory {
  // Guards outcome, and is held during the load itself.
  std::mutex mutex;
  // Three states: nothing before the first load, then either a seed or the error that loading
  // gave.
  std::optional<Result<std::string>> outcome;
};

// A function-local static is built on first use, and the language makes that initialisation
// thread-safe.
SeedMemory& seedMemory() {
  static SeedMemory memory;
  return memory;
}

}  // namespace

// The bare 7-character prefix does not count as encrypted, so EncryptSecret treats it as an
// ordinary value.
bool isEncryptedSecret(std::string_view text) {
  return text.size() >= kEncryptedSecretPrefix.size() + 1 && text.starts_with(kEncryptedSecretPrefix);
}

Result<std::string> loadOrCreateLocalSecretSeed() {
  std::error_code ec;
  // The seed belongs to the working directory: a process started elsewhere finds or creates a
  // different one and derives a different key.
  fs::path cwd = fs::current_path(ec);
  if (ec) return fail(Error::internal("get working directory: " + ec.message()));
  fs::path dir = cwd / "data";
  if (auto made = makeDirectories(dir); !made) return fail(made.error().wrap("create data directory"));

  fs::path file = dir / kLocalSecretFileName;
  NV_ASSIGN_OR_RETURN(std::optional<std::string> existing, readIfExists(file));
  // Used byte for byte without trimming, so a line break added by an editor changes the key.
  if (existing && !existing->empty()) return std::move(*existing);

  auto random = randomBytes(kSeedBytes);
  if (!random) return fail(random.error().wrap("generate local secret seed"));
  std::string seed = base64EncodeRawStd(*random);
  OPENSSL_cleanse(random->data(), random->size());

  // The result may be the seed of another process that got there first, so it must be used in
  // place of the one generated here.
  auto placed = placeSeedFile(file, std::move(seed), existing.has_value());
  if (!placed) return fail(placed.error().wrap("write local secret seed"));
  return placed;
}

Result<std::string> mustLoadLocalSecretSeed() {
  SeedMemory& memory = seedMemory();
  std::lock_guard lock(memory.mutex);
  if (!memory.outcome) memory.outcome = loadOrCreateLocalSecretSeed();
  // Returns a copy, so a caller can wipe its own without damaging the remembered seed.
  return *memory.outcome;
}

void resetLocalSecretSeedForTests() {
  SeedMemory& memory = seedMemory();
  std::lock_guard lock(memory.mutex);
  // Only a successful outcome holds a seed to wipe.
  if (memory.outcome && *memory.outcome) OPENSSL_cleanse((*memory.outcome)->data(), (*memory.outcome)->size());
  memory.outcome.reset();
}

Result<std::string> deriveMachineKey() {
  const char* env = std::getenv(kLocalSecretKeyEnv);
  // With a non-empty variable the seed file is neither read nor created.
  if (env != nullptr && env[0] != '\0') return sha256(env);
  NV_ASSIGN_OR_RETURN(std::string seed, mustLoadLocalSecretSeed());
  std::string key = sha256(seed);
  OPENSSL_cleanse(seed.data(), seed.size());
  return key;
}

Result<std::string> EncryptSecret(std::string_view plain) {
  if (plain.empty()) return std::string();
  // Keeps a value that is saved again from being encrypted twice.
  if (isEncryptedSecret(plain)) return std::string(plain);
  // OpenSSL takes lengths as int; the margin leaves room for nonce and tag.
  if (plain.size() > static_cast<size_t>(INT_MAX) - kNonceSize - kTagSize) {
    return fail(Error::generic("encrypt secret: value too large"));
  }

  KeyBytes key;
  NV_ASSIGN_OR_RETURN(key.bytes, deriveMachineKey());
  NV_ASSIGN_OR_RETURN(Gcm gcm, newGcm(key, true));
  // Drawn anew for each call, because repeating a nonce under one key breaks GCM. The same text
  // therefore encrypts differently each time.
  auto nonce = randomBytes(kNonceSize);
  if (!nonce) return fail(nonce.error().wrap("generate nonce"));

  // nonce || ciphertext || tag
  std::string sealed = *nonce;
  // A 5-byte text takes 12 + 5 + 16 = 33 bytes, which become 44 Base64 characters after the
  // prefix.
  sealed.resize(kNonceSize + plain.size() + kTagSize);
  unsigned char* out = bytesOf(sealed) + kNonceSize;
  int len = 0;
  int finalLen = 0;
  // The order is fixed: nonce, data, final step, then the tag, which exists only once the final
  // step is done. GCM adds no block padding, so the ciphertext must be exactly as long as the
  // plain text.
  if (EVP_EncryptInit_ex2(gcm.ctx.get(), nullptr, nullptr, bytesOf(*nonce), nullptr) != 1 ||
      EVP_EncryptUpdate(gcm.ctx.get(), out, &len, bytesOf(plain), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(gcm.ctx.get(), out + len, &finalLen) != 1 ||
      static_cast<size_t>(len + finalLen) != plain.size() ||
      EVP_CIPHER_CTX_ctrl(gcm.ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), out + plain.size()) != 1) {
    return fail(Error::internal("encrypt secret: " + takeOpenSslError()));
  }
  return std::string(kEncryptedSecretPrefix) + base64EncodeRawStd(sealed);
}

Result<std::string> DecryptSecret(std::string_view stored) {
  if (stored.empty()) return std::string();
  if (!isEncryptedSecret(stored)) return std::string(stored);

  auto decoded = base64DecodeRawStd(stored.substr(kEncryptedSecretPrefix.size()));
  if (!decoded) return fail(decoded.error().wrap("decode secret"));
  const std::string& data = *decoded;

  KeyBytes key;
  // Comes before the length checks, so a failure to get the key is reported ahead of a short
  // ciphertext.
  NV_ASSIGN_OR_RETURN(key.bytes, deriveMachineKey());
  NV_ASSIGN_OR_RETURN(Gcm gcm, newGcm(key, false));
  if (data.size() < kNonceSize) return fail(Error::generic("ciphertext too short"));

  const Error authFailed = Error::generic("decrypt secret: message authentication failed");
  // From 12 to 27 bytes there is a nonce but no room for a full tag; this reads the same as a
  // failed authentication.
  if (data.size() < kNonceSize + kTagSize) return fail(authFailed);
  std::string_view nonce = std::string_view(data).substr(0, kNonceSize);
  // Of 33 bytes, 0 to 11 are the nonce, 12 to 16 the ciphertext and 17 to 32 the tag.
  std::string_view body = std::string_view(data).substr(kNonceSize, data.size() - kNonceSize - kTagSize);
  // A copy, because the control call takes a non-const pointer.
  std::string tag(data.substr(data.size() - kTagSize));

  std::string plain(body.size(), '\0');
  int len = 0;
  int finalLen = 0;
  // The expected tag must be set before the final step, which compares it with the computed one.
  if (EVP_DecryptInit_ex2(gcm.ctx.get(), nullptr, nullptr, bytesOf(nonce), nullptr) != 1 ||
      EVP_DecryptUpdate(gcm.ctx.get(), bytesOf(plain), &len, bytesOf(body), static_cast<int>(body.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(gcm.ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) != 1) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return fail(Error::internal("decrypt secret: " + takeOpenSslError()));
  }
  if (EVP_DecryptFinal_ex(gcm.ctx.get(), bytesOf(plain) + len, &finalLen) != 1) {
    // A wrong key or an altered text: the plain text seen so far is not to be trusted.
    OPENSSL_cleanse(plain.data(), plain.size());
    // Called to empty the error queue; otherwise a later, unrelated failure on this thread would
    // report this error as its cause.
    takeOpenSslError();
    return fail(authFailed);
  }
  plain.resize(static_cast<size_t>(len + finalLen));
  return plain;
}

}  // namespace norvale::security
