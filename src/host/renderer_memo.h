// The renderer probe's remembered answer: whether this machine's graphics driver offers real
// hardware, kept in the data folder with the driver's identity so that a start knows at once
// and a changed driver is probed again. The probe itself runs in a short-lived child process
// (`--probe-renderer DIR`), so the GL driver it loads never enters the game's process.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace korv {

struct RendererMemo {
  bool gpu = false;    ///< the driver offers a renderer on real graphics hardware
  std::string device;  ///< the device the probe found ("" when none)
};

/// File name of the memo inside the data folder.
inline constexpr const char* kRendererMemoFile = "renderer-probe.txt";

/// The remembered answer when it was made for `identity`; nullopt when there is none, it was
/// made for another driver, or the file is not one the probe wrote.
std::optional<RendererMemo> readRendererMemo(const std::filesystem::path& dir,
                                             const std::string& identity);
/// Writes the answer atomically (another instance may read or probe at the same time).
bool writeRendererMemo(const std::filesystem::path& dir, const std::string& identity,
                       const RendererMemo& memo);
/// Removes the answer, so that the next start probes again.
void forgetRendererMemo(const std::filesystem::path& dir);

/// A probe started in the background: this executable with `--probe-renderer DIR`, at a low
/// priority. Nothing waits for it; poll() collects its exit once it has gone.
class RendererProbeProcess {
 public:
  /// Starts the probe; null when it cannot be started.
  static std::unique_ptr<RendererProbeProcess> start(const std::filesystem::path& dir);
  /// True once the probe has exited (its answer, if any, is in the memo file).
  bool poll();
  /// Leaves a probe still running to finish by itself.
  ~RendererProbeProcess();

 private:
  RendererProbeProcess() = default;
  intptr_t process_ = -1;  ///< pid, or the process handle on Windows
  bool done_ = false;
};

}  // namespace korv
