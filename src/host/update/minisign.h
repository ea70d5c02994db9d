// minisign signatures: the public key text of the build, signature files (legacy Ed25519 and
// prehashed BLAKE2b-512), and the check of bytes against both. All cryptography is libsodium's.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace korv {

/// Checks `data` against `signatureBase64` (Base64 of a whole minisign signature file) and
/// `publicKeyBase64` (Base64 of a whole minisign public-key file, 152 characters).
/// Returns "" when the signature and its trusted comment are good, else the reason.
std::string verifyMinisign(std::string_view data, const std::string& signatureBase64,
                           const std::string& publicKeyBase64);

}  // namespace korv
