/*
 * Turns short texts into printable sealed strings and back, with a key that is derived again on
 * each call and never stored. ProtectText seals a text under a fresh nonce and encodes the result.
 * Open reverses those steps and yields a value only if every one succeeds. IsProtectedText and
 * UnprotectText both rest on Open, so they agree on what counts as protected. The functions share
 * no mutable state, only the prefix, the lengths and the blob layout, which both directions must
 * keep alike.
 */
#include "platform/protect/Protect.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <array>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
namespace {

constexpr char kPrefix[] = "enc1:";
constexpr size_t kNonceLen = 12;
constexpr size_t kTagLen = 16;
using Key = std::array<unsigned char, 32>;

// One deleter serves both OpenSSL context types, so every early return frees its context.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// The second path is tried when the first is missing, unreadable or has a blank first line.
// Trailing blanks are cut because the id's exact bytes feed the key.
std::string MachineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(path);
    std::string id;
    if (in && std::getline(in, id)) {
      while (!id.empty() && (id.back() == ' ' || id.back() == '\r')) id.pop_back();
      if (!id.empty()) return id;
    }
  }
  return {};
}

// HKDF-SHA256 over the machine id; the salt and info tie the key to this use.
std::optional<Key> MachineKey() {
  const std::string id = MachineId();
  if (id.empty()) return std::nullopt;
  std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  // Changing either text changes the key, and values already stored would no longer open. The
  // sizeof - 1 below leaves out the terminating zero.
  static const unsigned char salt[] = "orbivue machine scope";
  static const unsigned char info[] = "settings secret v1";
  Key key{};
  // In: the room in key; out: the bytes written, checked below.
  size_t len = key.size();
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), salt, sizeof salt - 1) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), reinterpret_cast<const unsigned char*>(id.data()),
                                 static_cast<int>(id.size())) <= 0 ||
      EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), info, sizeof info - 1) <= 0 ||
      EVP_PKEY_derive(ctx.get(), key.data(), &len) <= 0 || len != key.size())
    return std::nullopt;
  return key;
}

std::string Base64(const std::vector<unsigned char>& in) {
  // The extra byte holds the zero that EVP_EncodeBlock appends; the resize drops it. A 38-byte
  // blob gives 4 * 13 = 52 characters.
  std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), in.data(),
                                static_cast<int>(in.size()));
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

std::optional<std::vector<unsigned char>> Unbase64(const std::string& in) {
  if (in.empty() || in.size() % 4 != 0) return std::nullopt;
  // Room for the padded size: 52 characters decode to 39 bytes, and one '=' brings that back to
  // 38.
  std::vector<unsigned char> out(in.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(in.data()),
                                static_cast<int>(in.size()));
  if (n < 0) return std::nullopt;
  size_t len = static_cast<size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  if (in.size() >= 1 && in[in.size() - 1] == '=') --len;
  if (in.size() >= 2 && in[in.size() - 2] == '=') --len;
  out.resize(len);
  return out;
}

std::optional<std::string> Open(const std::string& stored) {
  if (stored.rfind(kPrefix, 0) != 0) return std::nullopt;
  auto blob = Unbase64(stored.substr(sizeof kPrefix - 1));
  // A sealed empty text is exactly 28 bytes, nonce and tag alone, so ctLen below cannot wrap.
  if (!blob || blob->size() < kNonceLen + kTagLen) return std::nullopt;
  auto key = MachineKey();
  if (!key) return std::nullopt;
  const size_t ctLen = blob->size() - kNonceLen - kTagLen;
  const unsigned char* nonce = blob->data();
  const unsigned char* ct = nonce + kNonceLen;
  unsigned char* tag = blob->data() + kNonceLen + ctLen;
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  std::string plain(ctLen, '\0');
  int len = 0, fin = 0;
  // The nonce length must be set before the nonce itself, and the tag before the final call, which
  // fails on a wrong key or altered bytes. Until then the decrypted text is unverified.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key->data(), nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, ct,
                        static_cast<int>(ctLen)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen, tag) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len,
                          &fin) != 1)
    return std::nullopt;
  plain.resize(static_cast<size_t>(len + fin));
  return plain;
}

}  // namespace

std::string ProtectText(const std::string& plain) {
  auto key = MachineKey();
  if (!key) return {};
  // Layout is nonce, cipher text, tag; GCM cipher text is as long as the plain text.
  std::vector<unsigned char> blob(kNonceLen + plain.size() + kTagLen);
  // GCM must not reuse a nonce under one key, so equal texts give different results.
  if (RAND_bytes(blob.data(), kNonceLen) != 1) return {};
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  int len = 0, fin = 0;
  unsigned char* ct = blob.data() + kNonceLen;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key->data(), blob.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), ct, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), ct + len, &fin) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen,
                          blob.data() + kNonceLen + plain.size()) != 1)
    return {};
  return kPrefix + Base64(blob);
}

// Does the full decryption, so a plain text that merely starts with the prefix gives false.
bool IsProtectedText(const std::string& stored) { return Open(stored).has_value(); }

std::string UnprotectText(const std::string& stored) {
  auto plain = Open(stored);
  return plain ? *plain : stored;
}

}  // namespace platform
