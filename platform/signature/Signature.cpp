/*
 * Checks a detached Ed25519 signature by loading the public key, then the signature, then the
 * signed data, and handing all three to OpenSSL. Each step returns false on failure, so the large
 * data file is read only once key and signature have the right form. Owning pointers release files
 * and OpenSSL objects on every return path.
 */
#include "platform/signature/Signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "platform/paths/Paths.h"

namespace platform {

namespace {

constexpr std::size_t kEd25519SignatureBytes = 64;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// The whole file, or nothing when it cannot be read or exceeds cap bytes.
std::optional<std::string> ReadCapped(const std::string& path, std::size_t cap) {
  FilePtr f(std::fopen(NativePath(path).c_str(), "rb"));
  if (!f) return std::nullopt;
  std::string data;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
    // Tested before appending, so data never grows past cap: with a cap of 64, a 64-byte file
    // passes and a 65-byte one gives nothing.
    if (data.size() + n > cap) return std::nullopt;
    data.append(buffer, n);
  }
  // fread returns 0 for both end of file and an error; without this check a truncated read would
  // pass as the whole file.
  if (std::ferror(f.get())) return std::nullopt;
  return data;
}

}  // namespace

bool VerifyEd25519File(const std::string& dataPath, const std::string& sigPath,
                       const std::string& publicKeyPath) {
  FilePtr keyFile(std::fopen(NativePath(publicKeyPath).c_str(), "rb"));
  if (!keyFile) return false;
  std::unique_ptr<EVP_PKEY, KeyFree> key(
      PEM_read_PUBKEY(keyFile.get(), nullptr, nullptr, nullptr));
  // Other key types also load from PEM, so the type is checked explicitly.
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return false;

  const auto signature = ReadCapped(sigPath, kEd25519SignatureBytes);
  // The cap only stops longer files; this size test also rejects shorter ones.
  if (!signature || signature->size() != kEd25519SignatureBytes) return false;
  const auto data = ReadCapped(dataPath, kMaxSignedFileBytes);
  if (!data) return false;

  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx) return false;
  // Ed25519 hashes internally: no digest is named, and the message is
  // verified in one piece.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // Only 1 means a match; a mismatch or an error gives another value, possibly negative, so the
  // result must not be used as a plain truth value.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                          signature->size(),
                          reinterpret_cast<const unsigned char*>(data->data()),
                          data->size()) == 1;
}

}  // namespace platform
