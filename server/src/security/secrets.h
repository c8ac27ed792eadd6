#pragma once
// Secret configuration values stored encrypted under a key that belongs to this
// machine.
//
// Stored form: "enc:v1:" followed by the unpadded standard Base64 of
// nonce (12 bytes) || AES-256-GCM ciphertext || tag (16 bytes), no additional
// authenticated data. The empty text is stored as the empty text.
//
// Machine key: SHA-256 of the seed text's bytes. The seed is the value of
// POS_LOCAL_SECRET_KEY when set and not empty (read each time a key is
// needed), else the content of <working directory>/data/local_secret.key,
// created on first need. The file seed is loaded at most once per process and
// the outcome, failure included, is kept until the process ends.

#include <string>
#include <string_view>

#include "core/error.h"

namespace norvale::security {

inline constexpr std::string_view kEncryptedSecretPrefix = "enc:v1:";
inline constexpr const char* kLocalSecretKeyEnv = "POS_LOCAL_SECRET_KEY";
inline constexpr std::string_view kLocalSecretFileName = "local_secret.key";

// Encrypts plain under the machine key. The empty text and a text that already
// counts as encrypted are returned unchanged.
Result<std::string> EncryptSecret(std::string_view plain);

// Decrypts a stored value. The empty text and a text that does not count as
// encrypted (plain values) are returned unchanged.
Result<std::string> DecryptSecret(std::string_view stored);

// True when text has at least 8 characters and begins with "enc:v1:".
bool isEncryptedSecret(std::string_view text);

// The 32-byte machine key, or the remembered failure of loading the seed file.
Result<std::string> deriveMachineKey();

// The seed text of the file, loaded (or created) once per process; later calls
// return the remembered seed or failure. Concurrent first callers wait for the
// one load and share its result.
Result<std::string> mustLoadLocalSecretSeed();

// Reads the seed file, creating it (and the data folder) when missing or empty.
// Not remembered: mustLoadLocalSecretSeed is the way in for callers.
Result<std::string> loadOrCreateLocalSecretSeed();

// Forgets the remembered seed or failure, as a restart of the process would.
void resetLocalSecretSeedForTests();

}  // namespace norvale::security
