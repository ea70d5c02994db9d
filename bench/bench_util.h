// What the whole-program benchmarks share: clocks, the machine's load, frame statistics as
// the reference page computes them, and a platform wrapper for pixel ratios and input.
#pragma once
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/input_event.h"
#include "engine/platform/platform.h"

namespace korv::bench {

/// Sound goes to SDL's dummy device unless SDL_AUDIODRIVER says otherwise: it takes the mix
/// on its own thread in real time, as a sound card does, on machines without one (Xvfb).
inline void soundToDummyDevice() {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
}

inline double nowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Milliseconds since the process was created (exec, dynamic linking and all), from the
// kernel's start time in clock ticks since boot.
inline double msSinceProcessStart() {
  std::ifstream f("/proc/self/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t close = s.rfind(')');
  if (close == std::string::npos) return -1;
  // Field 22 (starttime) counted from the field after the command name (field 3).
  const char* p = s.c_str() + close + 2;
  for (int field = 3; field < 22 && *p; ++field) p = std::strchr(p, ' ') + 1;
  double startS = double(std::strtoull(p, nullptr, 10)) / double(sysconf(_SC_CLK_TCK));
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return (double(now.tv_sec) + now.tv_nsec * 1e-9 - startS) * 1000;
}

/// The machine's 1-minute load average (other work distorts every figure).
inline double loadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

/// Resident memory now, MB (VmRSS).
inline double rssMb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1;
}

/// CPU time of every thread of the process so far, ms (user and system).
inline double cpuMs() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto ms = [](timeval t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
  return ms(ru.ru_utime) + ms(ru.ru_stime);
}

/// CPU time of the calling thread so far, ms.
inline double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

inline double peakRssMb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_maxrss) / 1024.0;
}

/// Median (mean of the two middle values), p95 / p99 (nearest rank) and max of frame times.
struct FrameStats {
  double median = 0, p95 = 0, p99 = 0, max = 0;
  explicit FrameStats(std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    size_t n = ms.size();
    median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    auto rank = [&](size_t pct) { return ms[std::max<size_t>(1, (n * pct + 99) / 100) - 1]; };
    p95 = rank(95);
    p99 = rank(99);
    max = ms.back();
  }
};

/// A platform seen at `ratio` device px per logical px, taking injected input: the window (or
/// headless view) is made in device px and the game sees its size divided by the ratio, as on
/// a high-DPI screen; inject() queues events for the next poll, as the headless runner does.
class BenchPlatform : public Platform {
 public:
  BenchPlatform(std::unique_ptr<Platform> inner, float ratio)
      : inner_(std::move(inner)), ratio_(ratio) {}
  void pollEvents(std::vector<InputEvent>& out, PlatformEvents& events) override {
    inner_->pollEvents(out, events);
    out.insert(out.end(), queued_.begin(), queued_.end());
    queued_.clear();
  }
  void inject(const InputEvent& e) override { queued_.push_back(e); }
  int viewWidth() const override { return int(inner_->viewWidth() / ratio_ + 0.5f); }
  int viewHeight() const override { return int(inner_->viewHeight() / ratio_ + 0.5f); }
  float pixelRatio() const override { return ratio_ * inner_->pixelRatio(); }
  void present(const Image& frame) override { inner_->present(frame); }
  WindowRows windowRows(int width, int height) override {
    return inner_->windowRows(width, height);
  }
  GpuCanvas* gpu() override { return inner_->gpu(); }
  void setFullscreen(bool) override {}
  bool isFullscreen() const override { return false; }
  double nowMs() const override { return inner_->nowMs(); }

 private:
  std::unique_ptr<Platform> inner_;
  float ratio_;
  std::vector<InputEvent> queued_;
};

}  // namespace korv::bench
