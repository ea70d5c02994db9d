// Keys and signatures made by the minisign program (scripts/setup.sh installs it), so that our
// verifier is checked against the reference tool.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace korv::test {

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void writeFile(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string base64(std::string_view in) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (i + 2 < in.size()) v |= static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

struct MinisignKey {
  std::filesystem::path secretKey;  ///< empty when minisign failed
  std::string publicKeyBase64;      ///< Base64 of the whole public-key file
};

/// A new key pair without a password in `dir`.
inline MinisignKey makeMinisignKey(const std::filesystem::path& dir, const std::string& name) {
  const auto pub = dir / (name + ".pub"), sec = dir / (name + ".key");
  const std::string cmd =
      "minisign -G -f -W -p '" + pub.string() + "' -s '" + sec.string() + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  return {sec, base64(readFile(pub))};
}

/// Signs `file` (prehashed, or legacy) and returns the signature file's text; "" on failure.
inline std::string minisignSign(const MinisignKey& key, const std::filesystem::path& file,
                                bool legacy = false,
                                const std::string& trustedComment = "korvanite release") {
  const auto sig = file.string() + ".minisig";
  const std::string cmd = "minisign -S " + std::string(legacy ? "-l " : "") + "-s '" +
                          key.secretKey.string() + "' -m '" + file.string() + "' -x '" + sig +
                          "' -t '" + trustedComment + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return "";
  return readFile(sig);
}

}  // namespace korv::test
