// The arena, mute and master volume seen from outside: runner scripts on the real program.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/render/png.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

using korv::test::kStartRun;

// Runs the script headless, expecting success, and returns the JSON documents it dumped.
std::vector<nlohmann::json> dumps(const std::string& script, const std::string& args = "") {
  auto run = korv::test::runProgram(script, args);
  EXPECT_EQ(run.code, 0) << script << run.err;
  return run.dumps;
}

}  // namespace

TEST(Arena, FillsTheViewAndFollowsResizeAndFullscreen) {
  auto d = dumps(kStartRun +
                 "dump\nresize 800 600\nframes 1\ndump\nresize 200 100\nframes 1\ndump\n"
                 "fullscreen\nframes 12\ndump\nfullscreen\nframes 12\ndump\n");
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0]["scenes"], nlohmann::json({"play"}));
  auto arena = [](const nlohmann::json& j) {
    return std::pair<int, int>(j["play"]["arena"]["width"], j["play"]["arena"]["height"]);
  };
  EXPECT_EQ(arena(d[0]), std::make_pair(1280, 720));
  EXPECT_EQ(arena(d[1]), std::make_pair(800, 600));
  EXPECT_EQ(arena(d[2]), std::make_pair(320, 240)) << "never below the minimum";
  EXPECT_TRUE(d[3]["view"]["fullscreen"]);
  EXPECT_EQ(arena(d[3]).first, d[3]["view"]["width"].get<int>());
  EXPECT_FALSE(d[4]["view"]["fullscreen"]);
  EXPECT_EQ(arena(d[4]), std::make_pair(320, 240)) << "back to the window's size";
}

TEST(Arena, MKeyTogglesMuteAndItsLabel) {
  auto d = dumps(kStartRun + "key press KeyM\nframes 1\ndump\nkey press KeyM\nframes 1\ndump\n");
  ASSERT_EQ(d.size(), 2u);
  EXPECT_TRUE(d[0]["audio"]["muted"]);
  EXPECT_TRUE(d[0]["muteLabelVisible"]);
  EXPECT_FALSE(d[1]["audio"]["muted"]);
  EXPECT_FALSE(d[1]["muteLabelVisible"]);
}

TEST(Arena, StoredMasterVolumeIsTheNextRunsVolumeAndMuteIsNotStored) {
  fs::path dir = fs::temp_directory_path() / ("korv-mv-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  std::string args = "--data-dir " + dir.string();
  dumps("store set surge.masterVolume 0.25\nkey press KeyM\nframes 1\n", args);
  auto d = dumps("frames 1\ndump\n", args);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_FLOAT_EQ(d[0]["audio"]["masterVolume"].get<float>(), 0.25f);
  EXPECT_FALSE(d[0]["audio"]["muted"]);
}

TEST(Arena, ScreenshotEdgesAreAntialiased) {
  fs::path shot = fs::temp_directory_path() / ("korv-aa-" + std::to_string(::getpid()) + ".png");
  dumps(kStartRun + "key press KeyM\ntest enemy brute 300 300\nframes 1\nscreenshot " +
        shot.string() + "\n");
  auto img = korv::readPng(shot.string());
  ASSERT_TRUE(img);
  auto distinct = [&](int x0, int x1, int y0, int y1) {
    std::set<uint32_t> colors;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) colors.insert(img->at(x, y) & 0xFFFFFF);
    return colors.size();
  };
  // A brute's hexagon with its outlines: aliased edges would give a handful of shades.
  EXPECT_GT(distinct(270, 330, 270, 330), 40u);
  // The glowing "MUTED" label: glyph edges and glow fall off through many shades of red.
  EXPECT_GT(distinct(img->width - 150, img->width - 40, 30, 66), 40u);
}
