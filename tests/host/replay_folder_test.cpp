// The replays folder: the last runs and the best one are kept, the rest pruned oldest first,
// and a folder that cannot be written costs only the replay.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "host/replay_folder.h"

namespace fs = std::filesystem;

namespace {

fs::path freshDir(const std::string& name) {
  fs::path d = fs::temp_directory_path() / ("korv-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  return d;
}

std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string contents(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

TEST(ReplayFolder, KeepsTheLastTwentyRunsAndTheBestOne) {
  const fs::path dir = freshDir("replays") / "replays";
  std::vector<std::string> warnings;
  {
    korv::ReplayFolder folder(dir, [&](const std::string& w) { warnings.push_back(w); });
    // Scores rise to 700 at run 7, then stay low but for a cheated 900 at run 10; 25 runs in all.
    for (int i = 0; i < 25; ++i)
      folder.save("replay " + std::to_string(i),
                  i == 7    ? 700
                  : i == 10 ? 900
                            : static_cast<uint64_t>(i),
                  i != 10);
    folder.flush();
  }
  EXPECT_TRUE(warnings.empty());
  std::vector<std::string> files = names(dir);
  ASSERT_EQ(files.size(), korv::ReplayFolder::kKeepRuns + 1);
  EXPECT_EQ(files[0], "best-700.kvreplay");
  EXPECT_EQ(contents(dir / files[0]), "replay 7");
  // The oldest five went; what is left is the newest twenty, in order.
  EXPECT_EQ(contents(dir / files[1]), "replay 5");
  EXPECT_EQ(contents(dir / files.back()), "replay 24");
  for (const std::string& f : files) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
}

TEST(ReplayFolder, AFolderThatCannotBeWrittenCostsOnlyTheReplay) {
  // A file where the folder should be: nothing can be made inside it.
  const fs::path parent = freshDir("replays-blocked");
  fs::create_directories(parent);
  std::ofstream(parent / "replays") << "in the way";
  std::vector<std::string> warnings;
  {
    korv::ReplayFolder folder(parent / "replays", [&](const std::string& w) { warnings.push_back(w); });
    folder.save("a", 1, true);
    folder.save("b", 2, true);
  }  // the destructor finishes the queue
  EXPECT_EQ(warnings.size(), 2u);
  EXPECT_EQ(contents(parent / "replays"), "in the way");
}

}  // namespace
