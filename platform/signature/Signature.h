#pragma once
// Detached Ed25519 signatures on files, checked with OpenSSL: what the program
// runs after a download must carry the maker's signature. Any thread.
#include <cstddef>
#include <string>

namespace platform {

// Largest signed file read for a check; a larger one does not verify.
constexpr std::size_t kMaxSignedFileBytes = 64u * 1024u * 1024u;

// True only when the file at dataPath, the raw 64-byte signature in sigPath
// and the PEM Ed25519 public key in publicKeyPath can all be read and the
// signature verifies the file's bytes. Any failure (a missing file, a key of
// another type, a signature of another length) is false.
bool VerifyEd25519File(const std::string& dataPath, const std::string& sigPath,
                       const std::string& publicKeyPath);

}  // namespace platform
