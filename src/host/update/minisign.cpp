// minisign file formats, parsed strictly:
//   public key: "untrusted comment: ..." then Base64 of "Ed" + key id (8) + Ed25519 key (32)
//   signature:  "untrusted comment: ..." then Base64 of "Ed"|"ED" + key id (8) + signature (64),
//               "trusted comment: ..." then Base64 of the global signature (64) over the
//               signature and the trusted comment's text.
// "ED" signs the BLAKE2b-512 hash of the data, "Ed" (legacy) the data itself.
#include "host/update/minisign.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace korv {
namespace {

constexpr const char* kVerifyFailed = "The signature verification failed";
constexpr const char* kOtherKey =
    "The signature was created with a different key than the one provided";
constexpr const char* kAlgorithm = "Unexpected signature algorithm";
constexpr const char* kEncoding = "Invalid encoding in minisign data";
constexpr const char* kNotBase64 = "The update signature is not valid Base64";

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

using KeyId = std::array<unsigned char, 8>;

struct PublicKey {
  KeyId id;
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key;
};

struct Signature {
  bool prehashed = false;
  KeyId id;
  std::array<unsigned char, crypto_sign_BYTES> sig;
  std::string trustedComment;
  std::array<unsigned char, crypto_sign_BYTES> globalSig;
};

/// Strict standard Base64 (padding required, nothing ignored).
std::optional<std::vector<unsigned char>> fromBase64(std::string_view text) {
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

/// The file's lines, without line ends (a '\r' before the '\n' is dropped too). A final
/// line end is allowed; an empty line elsewhere makes the file invalid.
std::optional<std::vector<std::string_view>> lines(std::string_view text, size_t count) {
  std::vector<std::string_view> out;
  while (!text.empty() && out.size() < count) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  if (out.size() != count || !text.empty()) return std::nullopt;
  return out;
}

/// Decodes one Base64 line into exactly `size` bytes.
bool decodeLine(std::string_view line, unsigned char* out, size_t size) {
  auto bytes = fromBase64(line);
  if (!bytes || bytes->size() != size) return false;
  std::memcpy(out, bytes->data(), size);
  return true;
}

std::optional<PublicKey> parsePublicKey(const std::string& base64, std::string& error) {
  error = kEncoding;
  auto file = fromBase64(base64);
  if (!file) return std::nullopt;
  auto l = lines({reinterpret_cast<const char*>(file->data()), file->size()}, 2);
  if (!l || !(*l)[0].starts_with(kUntrusted)) return std::nullopt;
  std::array<unsigned char, 2 + 8 + crypto_sign_PUBLICKEYBYTES> raw;
  if (!decodeLine((*l)[1], raw.data(), raw.size())) return std::nullopt;
  if (raw[0] != 'E' || raw[1] != 'd') {
    error = kAlgorithm;
    return std::nullopt;
  }
  PublicKey pk;
  std::memcpy(pk.id.data(), raw.data() + 2, pk.id.size());
  std::memcpy(pk.key.data(), raw.data() + 10, pk.key.size());
  return pk;
}

std::optional<Signature> parseSignature(const std::string& base64, std::string& error) {
  auto file = fromBase64(base64);
  if (!file) {
    error = kNotBase64;
    return std::nullopt;
  }
  error = kEncoding;
  auto l = lines({reinterpret_cast<const char*>(file->data()), file->size()}, 4);
  if (!l || !(*l)[0].starts_with(kUntrusted) || !(*l)[2].starts_with(kTrusted)) return std::nullopt;
  std::array<unsigned char, 2 + 8 + crypto_sign_BYTES> raw;
  Signature s;
  if (!decodeLine((*l)[1], raw.data(), raw.size()) ||
      !decodeLine((*l)[3], s.globalSig.data(), s.globalSig.size()))
    return std::nullopt;
  if (raw[0] != 'E' || (raw[1] != 'd' && raw[1] != 'D')) {
    error = kAlgorithm;
    return std::nullopt;
  }
  s.prehashed = raw[1] == 'D';
  std::memcpy(s.id.data(), raw.data() + 2, s.id.size());
  std::memcpy(s.sig.data(), raw.data() + 10, s.sig.size());
  s.trustedComment = (*l)[2].substr(kTrusted.size());
  return s;
}

bool verifyDetached(const unsigned char* sig, const unsigned char* msg, size_t len,
                    const PublicKey& pk) {
  return crypto_sign_verify_detached(sig, msg, len, pk.key.data()) == 0;
}

}  // namespace

std::string verifyMinisign(std::string_view data, const std::string& signatureBase64,
                           const std::string& publicKeyBase64) {
  if (sodium_init() < 0) return kVerifyFailed;
  std::string error;
  auto pk = parsePublicKey(publicKeyBase64, error);
  if (!pk) return error;
  auto sig = parseSignature(signatureBase64, error);
  if (!sig) return error;
  if (sig->id != pk->id) return kOtherKey;

  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  bool ok;
  if (sig->prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash;
    crypto_generichash(hash.data(), hash.size(), bytes, data.size(), nullptr, 0);
    ok = verifyDetached(sig->sig.data(), hash.data(), hash.size(), *pk);
  } else {
    ok = verifyDetached(sig->sig.data(), bytes, data.size(), *pk);
  }
  if (!ok) return kVerifyFailed;

  // The global signature binds the trusted comment to this signature.
  std::vector<unsigned char> global(sig->sig.begin(), sig->sig.end());
  global.insert(global.end(), sig->trustedComment.begin(), sig->trustedComment.end());
  if (!verifyDetached(sig->globalSig.data(), global.data(), global.size(), *pk))
    return kVerifyFailed;
  return "";
}

}  // namespace korv
