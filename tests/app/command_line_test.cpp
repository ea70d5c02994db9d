// The command line from outside: help and version, and each refused combination or value
// ending with exit code 2 and a message that says what is wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/run_program.h"

namespace fs = std::filesystem;
using korv::test::ProgramRun;

TEST(CommandLine, AnswersAndRefusals) {
  // Each run of the test gets its own folder, so a file created earlier cannot change what these
  // cases see.
  const fs::path dir = korv::test::freshTempDir("cli");
  const std::string file = (dir / "a-file").string();
  // A plain file in the folder serves two cases: a script to pass with `--script`, and a path
  // under which `--out` cannot make a folder, which gives "Not a directory".
  std::ofstream(file) << "frames 1\n";
  // Each case gives the arguments, the exit code expected, and a piece of text that must appear
  // somewhere in stdout.
  const struct {
    std::string args;
    int code;
    std::string says;
  } cases[] = {
      {"--version", 0, "Korvanite 1.1.0\n"},
      {"--help", 0, "  --seed N                 seed of the random numbers"},
      {"-h", 0, "  --verify                 with --headless --replay: also check every state"},
      {"--script " + file, 2, "--script goes with --headless"},
      {"--headless --size 40000x40000 --script " + file, 2,
       "--size 40000x40000 is too large (at most 8192x8192)"},
      {"--headless --size 1280x8193 --script " + file, 2, "is too large (at most 8192x8192)"},
      {"--simulate 1 --out " + file + "/reports", 2,
       "cannot write the reports in " + file + "/reports: Not a directory"},
      {"--headless --replay " + (dir / "missing.kvreplay").string(), 2,
       "missing.kvreplay: No such file or directory"},
  };
  for (const auto& c : cases) {
    // Every case also gets `--data-dir` pointing inside the test's folder.
    ProgramRun r = korv::test::runKorvanite(c.args + " --data-dir " + (dir / "data").string());
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    // The check is `find`, not equality, so one line of the help text is enough to prove the whole
    // help was printed.
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
}

// The largest view the benchmarks use still runs.
TEST(CommandLine, AFourKViewRuns) {
  // The script's `dump` fills `r.dumps`, which is where the view size is read back.
  ProgramRun r = korv::test::runProgram(
      "frames 1\ndump\n", "--size 3840x2160 --data-dir " + korv::test::freshTempDir("4k").string());
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 1u);
  EXPECT_EQ(r.dumps[0]["view"]["width"], 3840);
  EXPECT_EQ(r.dumps[0]["view"]["height"], 2160);
}
