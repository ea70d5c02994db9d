// The drawing path's choice: --renderer and the stored setting over the probe's remembered
// answer, the answer tied to the graphics driver's identity, damaged memo files, and the
// probe's child process on a real display driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/renderer_choice.h"
#include "engine/platform/gpu_canvas.h"
#include "host/renderer_memo.h"
#include "host/system/system.h"
#include "support/run_program.h"

namespace korv {
namespace {

namespace fs = std::filesystem;

class RendererChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = test::freshTempDir("renderer-choice"); }
  void TearDown() override { fs::remove_all(dir); }
  void remember(bool gpu, const std::string& identity = graphicsDriverIdentity()) {
    ASSERT_TRUE(writeRendererMemo(dir, identity, {gpu, gpu ? "Radeon RX 6600" : "llvmpipe"}));
  }
  fs::path dir;
};

TEST_F(RendererChoiceTest, TheRememberedAnswerBelongsToItsDriver) {
  remember(true, "driver A");
  auto memo = readRendererMemo(dir, "driver A");
  ASSERT_TRUE(memo);
  EXPECT_TRUE(memo->gpu);
  EXPECT_EQ(memo->device, "Radeon RX 6600");
  EXPECT_FALSE(readRendererMemo(dir, "driver B"));

  // A variable that steers Mesa is part of the identity: the answer no longer counts.
  remember(true);
  EXPECT_TRUE(planRenderer("", std::nullopt, dir, false).remembered);
  const char* old = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  std::string saved = old ? old : "";
  setenv("LIBGL_ALWAYS_SOFTWARE", saved == "1" ? "0" : "1", 1);
  RendererPlan changed = planRenderer("", std::nullopt, dir, false);
  old ? setenv("LIBGL_ALWAYS_SOFTWARE", saved.c_str(), 1) : unsetenv("LIBGL_ALWAYS_SOFTWARE");
  EXPECT_FALSE(changed.remembered);
  EXPECT_TRUE(changed.probe);
  EXPECT_EQ(changed.choice, RendererChoice::Cpu);

  forgetRendererMemo(dir);
  EXPECT_FALSE(readRendererMemo(dir, graphicsDriverIdentity()));
}

TEST_F(RendererChoiceTest, ADamagedMemoMeansNothingKnown) {
  remember(true);
  std::string good;
  {
    std::ifstream f(dir / kRendererMemoFile, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(f), {});
  }
  const size_t answerAt = good.find("gpu");
  ASSERT_NE(answerAt, std::string::npos);
  const std::string broken[] = {
      "",
      good.substr(0, answerAt),                                     // cut before the answer
      good.substr(0, answerAt) + "maybe\n",                         // an answer it never writes
      "korvanite renderer probe 2" + good.substr(good.find('\n')),  // a later format
      std::string("\0\xff\xfe garbage\n\n", 14),
  };
  for (const std::string& bytes : broken) {
    std::ofstream(dir / kRendererMemoFile, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_FALSE(readRendererMemo(dir, graphicsDriverIdentity())) << bytes;
    RendererPlan plan = planRenderer("", std::nullopt, dir, false);
    EXPECT_EQ(plan.choice, RendererChoice::Cpu) << bytes;
    EXPECT_TRUE(plan.probe) << bytes;
  }
  // The probe's next answer replaces the damaged file.
  remember(false);
  auto memo = readRendererMemo(dir, graphicsDriverIdentity());
  ASSERT_TRUE(memo);
  EXPECT_FALSE(memo->gpu);
}

TEST_F(RendererChoiceTest, OptionAndSettingOverrideTheMemo) {
  struct Case {
    const char* option;
    std::optional<std::string> stored;
    int memo;  // -1 none, 0 remembered as no GPU, 1 remembered as GPU
    bool headless;
    RendererChoice choice;
    bool remembered, probe;
  };
  using R = RendererChoice;
  const Case cases[] = {
      {"gpu", std::nullopt, 0, false, R::Gpu, false, false},
      {"cpu", std::nullopt, 1, false, R::Cpu, false, false},
      {"software", std::string("gpu"), 1, false, R::Cpu, false, false},
      {"", std::string("gpu"), 0, false, R::Gpu, false, false},
      {"", std::string("cpu"), 1, false, R::Cpu, false, false},
      {"auto", std::string("cpu"), 1, false, R::Auto, true, false},
      {"auto", std::string("cpu"), -1, false, R::Cpu, false, true},
      {"", std::string("sideways"), 0, false, R::Cpu, true, false},
      {"", std::nullopt, 1, false, R::Auto, true, false},
      {"", std::nullopt, -1, false, R::Cpu, false, true},
      {"", std::nullopt, 1, true, R::Cpu, false, false},
      {"gpu", std::nullopt, -1, true, R::Gpu, false, false},
  };
  for (const Case& c : cases) {
    forgetRendererMemo(dir);
    if (c.memo >= 0) remember(c.memo == 1);
    RendererPlan plan = planRenderer(c.option, c.stored, dir, c.headless);
    SCOPED_TRACE(std::string(c.option) + " / " + c.stored.value_or("-") + " / memo " +
                 std::to_string(c.memo) + (c.headless ? " / headless" : ""));
    EXPECT_EQ(plan.choice, c.choice);
    EXPECT_EQ(plan.remembered, c.remembered);
    EXPECT_EQ(plan.probe, c.probe);
  }
  // Without a data folder nothing is remembered: the window's own renderer decides.
  RendererPlan none = planRenderer("", std::nullopt, fs::path(), false);
  EXPECT_EQ(none.choice, RendererChoice::Auto);
  EXPECT_FALSE(none.probe);
}

// The probe's child process, as the game starts it: on SDL's offscreen driver (no display
// needed) it remembers what it found; with no usable display it remembers nothing.
TEST_F(RendererChoiceTest, TheProbeRemembersWhatItFound) {
  const std::string exe = std::string(KORV_BINARY_DIR) + "/korvanite --probe-renderer '" +
                          dir.string() + "'";
  test::ProgramRun r = test::runShell("SDL_VIDEODRIVER=offscreen " + exe + " 2>/dev/null");
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");  // nothing on the parent's output
  const char* old = std::getenv("SDL_VIDEODRIVER");
  std::string saved = old ? old : "";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  auto memo = readRendererMemo(dir, graphicsDriverIdentity());
  old ? setenv("SDL_VIDEODRIVER", saved.c_str(), 1) : unsetenv("SDL_VIDEODRIVER");
  ASSERT_TRUE(memo);
  EXPECT_EQ(memo->gpu, !isSoftwareRasteriser(memo->device)) << memo->device;

  forgetRendererMemo(dir);
  r = test::runShell("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + exe +
                     " 2>/dev/null");
  EXPECT_NE(r.code, 0);
  EXPECT_FALSE(fs::exists(dir / kRendererMemoFile));
}

}  // namespace
}  // namespace korv
