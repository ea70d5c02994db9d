// Signature checks against keys and signatures made by the minisign program itself.
#include "host/update/minisign.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/minisign.h"
#include "support/run_program.h"

namespace korv {
namespace {
namespace fs = std::filesystem;
using test::base64;

// The error verifyMinisign returns once the data parses but a signature check does not hold; the
// tampered data, signature, trusted comment and the ED-to-Ed algorithm cases below all expect it.
constexpr const char* kFailed = "The signature verification failed";
constexpr const char* kOtherKey =
    "The signature was created with a different key than the one provided";
constexpr const char* kEncoding = "Invalid encoding in minisign data";

// Each test gets a fresh temp directory holding two keys made by the minisign program ("release"
// for key_, "other" for other_) and the signed file installer.exe with data_ as its content.
class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::freshTempDir("minisign");
    key_ = test::makeMinisignKey(dir_, "release");
    other_ = test::makeMinisignKey(dir_, "other");
    // makeMinisignKey leaves secretKey empty when minisign could not run, so this stops the test
    // with a hint instead of failing every case for an unrelated reason.
    ASSERT_FALSE(key_.secretKey.empty() || other_.secretKey.empty())
        << "minisign is needed (scripts/setup.sh installs it)";
    test::writeFile(dir_ / "installer.exe", data_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Signs installer.exe with key_ unless another key is given; legacy asks minisign for its legacy
  // signature form, so both forms can be checked.
  std::string sign(bool legacy = false, const test::MinisignKey* key = nullptr) {
    return test::minisignSign(key ? *key : key_, dir_ / "installer.exe", legacy);
  }

  fs::path dir_;
  test::MinisignKey key_, other_;
  // The length 25 must be passed because the header holds a NUL byte, where a plain C-string
  // constructor would stop; with the 5000 'x' bytes the file is 5025 bytes.
  std::string data_ = std::string("MZ\x90\0\3 korvanite installer", 25) + std::string(5000, 'x');
};

/// The signature file with line `line` (0-based) changed by `edit`.
std::string editLine(const std::string& file, int line,
                     const std::function<void(std::string&)>& edit) {
  // Only text ended by '\n' becomes a line, so anything after the last newline is dropped and
  // every kept line gets "\n" back; `line` must be below the line count, as lines[line] is not
  // checked.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = file.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(file.substr(start, nl - start));
  edit(lines[line]);
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

/// Flips bits (`mask`) of byte `at` of what a Base64 line holds.
void flipDecoded(std::string& line, size_t at, int mask = 0x01) {
  // Decode, flip, encode back: Base64 by hand would hide what is being flipped.
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Each Base64 character adds 6 bits to buf; once 8 or more are pending, the top 8 of them become
  // a byte, so 4 characters (24 bits) give 3 bytes, and '=' ends decoding.
  std::string bytes;
  unsigned buf = 0;
  int bits = 0;
  for (char c : line) {
    if (c == '=') break;
    buf = (buf << 6) | static_cast<unsigned>(kAlphabet.find(c));
    if ((bits += 6) >= 8) bytes += static_cast<char>((buf >> (bits -= 8)) & 0xFF);
  }
  // `at` must be below the decoded length; it is not checked.
  bytes[at] = static_cast<char>(bytes[at] ^ mask);
  line = base64(bytes);
}

// Both the default and the legacy signature form must verify, each with its Unix line ends and
// again with CRLF.
TEST_F(MinisignTest, AcceptsWhatMinisignSigned) {
  for (bool legacy : {false, true}) {
    const std::string sig = sign(legacy);
    ASSERT_FALSE(sig.empty());
    EXPECT_EQ(verifyMinisign(data_, base64(sig), key_.publicKeyBase64), "") << legacy;
    // Line ends written by Windows tools change nothing.
    std::string crlf;
    // Turns every "\n" into "\r\n" so the verifier must accept both line-end styles.
    for (char c : sig) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(verifyMinisign(data_, base64(crlf), key_.publicKeyBase64), "") << legacy;
  }
  // 152 Base64 characters hold 114 bytes; the test expects this exact key length.
  EXPECT_EQ(key_.publicKeyBase64.size(), 152u);
}

TEST_F(MinisignTest, RefusesEveryTamperingWithItsReason) {
  const std::string sig = sign();
  const std::string legacy = sign(true);
  std::string flippedData = data_;
  // Index 100 is inside the run of 'x' after the 25-byte header, so only the content changes.
  flippedData[100] ^= 0x20;
  struct Case {
    const char* name;
    std::string data, signature, key;
    std::string error;
  };
  const Case cases[] = {
      {"another key", data_, base64(sign(false, &other_)), key_.publicKeyBase64, kOtherKey},
      {"a flipped byte in the file", flippedData, base64(sig), key_.publicKeyBase64, kFailed},
      {"a flipped byte in a legacy-signed file", flippedData, base64(legacy), key_.publicKeyBase64,
       kFailed},
      {"a flipped byte in the signature", data_,
       base64(editLine(sig, 1, [](std::string& l) { flipDecoded(l, 40); })), key_.publicKeyBase64,
       kFailed},
      {"a changed trusted comment", data_,
       base64(editLine(sig, 2, [](std::string& l) { l.back() ^= 0x01; })), key_.publicKeyBase64,
       kFailed},
      {"a flipped byte in the global signature", data_,
       base64(editLine(sig, 3, [](std::string& l) { flipDecoded(l, 3); })), key_.publicKeyBase64,
       kFailed},
      {"prehashed marked as legacy (ED to Ed)", data_,
       base64(editLine(sig, 1, [](std::string& l) { flipDecoded(l, 1, 0x20); })),
       key_.publicKeyBase64, kFailed},
      {"an unknown algorithm (ED to DD)", data_,
       base64(editLine(sig, 1, [](std::string& l) { flipDecoded(l, 0); })), key_.publicKeyBase64,
       "Unexpected signature algorithm"},
      {"not Base64", data_, "this is not base64!", key_.publicKeyBase64,
       "The update signature is not valid Base64"},
      {"a truncated signature file", data_, base64(sig.substr(0, sig.size() / 2)),
       key_.publicKeyBase64, kEncoding},
      {"no trusted comment", data_,
       base64(editLine(sig, 2, [](std::string& l) { l = "comment: korvanite release"; })),
       key_.publicKeyBase64, kEncoding},
      {"a short signature line", data_,
       base64(editLine(sig, 1, [](std::string& l) { l = base64("EDabcdefgh"); })),
       key_.publicKeyBase64, kEncoding},
      {"an empty public key", data_, base64(sig), "", kEncoding},
      {"a public key that is not Base64", data_, base64(sig), "RWQ*", kEncoding},
      {"the public key's inner line alone", data_, base64(sig),
       base64(test::readFile(dir_ / "release.pub")
                  .substr(test::readFile(dir_ / "release.pub").find('\n') + 1)),
       kEncoding},
  };
  // Every case must fail with its own message, not merely fail; the name shows which case went
  // wrong.
  for (const Case& c : cases)
    EXPECT_EQ(verifyMinisign(c.data, c.signature, c.key), c.error) << c.name;
}

}  // namespace
}  // namespace korv
