// The real output device path (SDL's disk driver writing to a file) losing its device and
// getting it back: the engine reopens it, and what was playing plays on. The device is lost
// the way SDL loses one: its writes fail (here: past a file-size limit), and SDL reports it
// disconnected.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/audio/audio_engine.h"

namespace korv {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// Calls update() as the game loop would, every 10 ms, for `d`.
void play(AudioEngine& audio, std::chrono::milliseconds d) {
  const auto end = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < end) {
    audio.update();
    std::this_thread::sleep_for(10ms);
  }
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

TEST(AudioDevice, ALostOutputIsReopenedAndPlaysOn) {
  const fs::path dir = fs::temp_directory_path() / ("korv-audio-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "out.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);

  // Writes past 64 KiB fail (and do not kill the process) until the limit is lifted.
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  limited.rlim_cur = 64 << 10;

  testing::internal::CaptureStderr();
  auto audio = AudioEngine::createDevice();
  audio->cache().addSamples("tone", std::vector<float>(48000 * 2, 0.25f));
  auto tone = audio->add("tone", true);
  tone->play();
  play(*audio, 200ms);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  play(*audio, 1500ms);  // each reopening fills the file again within ~200 ms
  const std::string whileLost = testing::internal::GetCapturedStderr();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);

  testing::internal::CaptureStderr();
  play(*audio, 200ms);  // the last reopening meets the lifted limit
  const auto size = fs::file_size(out);
  play(*audio, 1000ms);
  const std::string afterwards = testing::internal::GetCapturedStderr();
  signal(SIGXFSZ, SIG_DFL);

  EXPECT_GE(count(whileLost, "[audio] output device lost"), 1u) << whileLost;
  EXPECT_LE(count(afterwards, "[audio] output device lost"), 1u) << afterwards;
  EXPECT_GT(fs::file_size(out), size + (64u << 10)) << "the device plays on past the old limit";
  EXPECT_TRUE(tone->isPlaying()) << "the loop survived the lost device";
  // The tone is in what the reopened device received.
  std::ifstream in(out, std::ios::binary);
  std::vector<float> samples(fs::file_size(out) / sizeof(float));
  in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * sizeof(float)));
  ASSERT_FALSE(samples.empty());
  EXPECT_NEAR(samples[samples.size() / 2], 0.25f, 1e-3f);
  audio.reset();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korv
