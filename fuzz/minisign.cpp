// The minisign public key and signature file, parsed and checked against data.
// Input: public-key file text, NUL, signature file text, NUL, the signed data. Both files are
// handed over Base64-encoded as the updater receives them, and once more as they are.
#include <sodium.h>

#include "fuzz_check.h"
#include "host/update/minisign.h"

namespace {

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using korv::verifyMinisign;
  auto [key, sig, signedData] = korv::fuzz::splitAtNul<3>(data, size);
  const std::string keyB64 = base64(key), sigB64 = base64(sig);
  if (verifyMinisign(signedData, sigB64, keyB64).empty()) {
    // A good signature covers exactly these bytes.
    korv::fuzz::check(!verifyMinisign(signedData + "x", sigB64, keyB64).empty(),
                      "a signature held for changed data");
    if (!signedData.empty()) {
      std::string flipped = signedData;
      flipped[0] ^= 1;
      korv::fuzz::check(!verifyMinisign(flipped, sigB64, keyB64).empty(),
                        "a signature held for a flipped byte");
    }
  }
  verifyMinisign(signedData, sig, key);
  return 0;
}
