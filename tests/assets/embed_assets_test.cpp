// The generator refuses manifests that would give a wrong table instead of writing one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class EmbedAssetsTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("korv_embed_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    write(dir_ / "a.txt", "alpha");
    write(dir_ / "b.txt", "beta");
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }

  // Exit status of the tool on `manifest`; the output file must exist exactly on success.
  int run(const std::string& manifest) {
    write(dir_ / "manifest.txt", manifest);
    fs::path out = dir_ / "out.cpp";
    fs::remove(out);
    std::string cmd = std::string("\"") + KORV_BINARY_DIR + "/tools/embed_assets\" \"" +
                      (dir_ / "manifest.txt").string() + "\" \"" + out.string() +
                      "\" --quiet 2>/dev/null";
    int status = std::system(cmd.c_str());
    EXPECT_EQ(fs::exists(out), status == 0);
    return status;
  }

  std::string file(const char* name) { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(EmbedAssetsTool, AcceptsAValidManifest) {
  EXPECT_EQ(run("/a.txt\t" + file("a.txt") + "\n/dir/b.txt\t" + file("b.txt") + "\r\n\n"), 0);
  EXPECT_EQ(run(""), 0);  // an empty table is still a table
}

TEST_F(EmbedAssetsTool, RejectsBrokenManifests) {
  const std::string cases[] = {
      "/a.txt\t" + file("a.txt") + "\n/a.txt\t" + file("b.txt") + "\n",  // duplicate key
      "/a.txt\t" + file("missing.txt") + "\n",                           // unreadable file
      "a.txt\t" + file("a.txt") + "\n",                                  // no leading slash
      "/\t" + file("a.txt") + "\n",                                      // empty path
      "/a.txt " + file("a.txt") + "\n",                                  // no tab
  };
  for (const std::string& manifest : cases) EXPECT_NE(run(manifest), 0) << manifest;
}

}  // namespace
