// The renderer probe's memo file and the background probe process.
#include "host/renderer_memo.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "engine/core/utf8_path.h"
#include "host/restart.h"

namespace korv {
namespace fs = std::filesystem;
namespace {

// The memo's first line; a file with any other header is treated as no memo.
constexpr const char* kHeader = "korvanite renderer probe 1";

// FNV-1a: the identity is long and may hold paths; the memo keeps only its hash.
std::string hashOf(const std::string& text) {
  // 64-bit FNV-1a over the identity's bytes, printed as 16 lowercase hex digits.
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : text) h = (h ^ c) * 0x100000001B3ull;
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

}  // namespace

// Reads header, hash and answer, each of which must match, then a device line that may be missing
// and then stays "".
std::optional<RendererMemo> readRendererMemo(const fs::path& dir, const std::string& identity) {
  std::ifstream f(dir / kRendererMemoFile, std::ios::binary);
  if (!f) return std::nullopt;
  std::string header, hash, answer, device;
  if (!std::getline(f, header) || header != kHeader) return std::nullopt;
  if (!std::getline(f, hash) || hash != hashOf(identity)) return std::nullopt;
  if (!std::getline(f, answer) || (answer != "gpu" && answer != "cpu")) return std::nullopt;
  std::getline(f, device);
  return RendererMemo{answer == "gpu", device};
}

bool writeRendererMemo(const fs::path& dir, const std::string& identity, const RendererMemo& memo) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  fs::path file = dir / kRendererMemoFile, tmp = file;
  // Its own temporary name: two instances may probe at once.
  tmp += ".tmp" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    // Only the part before the first newline is kept, so the device stays on the memo's last line.
    std::string device = memo.device.substr(0, memo.device.find('\n'));
    f << kHeader << "\n" << hashOf(identity) << "\n" << (memo.gpu ? "gpu" : "cpu") << "\n"
      << device << "\n";
    if (!f.flush()) {
      f.close();
      fs::remove(tmp, ec);
      return false;
    }
  }
  // The rename swaps in the whole new file at once, so a reader sees either the old memo or the
  // new one.
  fs::rename(tmp, file, ec);
  if (ec) fs::remove(tmp, ec);
  return !ec;
}

void forgetRendererMemo(const fs::path& dir) {
  std::error_code ec;
  fs::remove(dir / kRendererMemoFile, ec);
}

std::unique_ptr<RendererProbeProcess> RendererProbeProcess::start(const fs::path& dir) {
  std::unique_ptr<RendererProbeProcess> probe(new RendererProbeProcess);
  // Null when the child cannot be spawned.
  if (!spawnSelf({"--probe-renderer", utf8FromPath(dir)}, &probe->process_)) return nullptr;
  return probe;
}

bool RendererProbeProcess::poll() {
  // Once the exit is collected, done_ stays true and reapSelf is not called again.
  if (!done_) done_ = reapSelf(process_);
  return done_;
}

RendererProbeProcess::~RendererProbeProcess() {
  // A probe still running is released, not waited on.
  if (!done_) releaseSelf(process_);
}

}  // namespace korv
