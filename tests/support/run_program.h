// Runs the real program headless with a script, for end-to-end tests: exit code, stdout,
// stderr, and every JSON document the script dumped.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace korv::test {

struct ProgramRun {
  int code = -1;
  std::string out, err;
  std::vector<nlohmann::json> dumps;  ///< one per `dump` without a file, in order
};

/// Script lines that wait out the loading screen and start a run from the title with Enter.
inline const std::string kStartRun = "frames 40\nkey press Enter\nframes 1\n";

/// A fresh, empty folder in the temp directory, unique to this test process.
inline std::filesystem::path freshTempDir(const std::string& name) {
  namespace fs = std::filesystem;
  fs::path d = fs::temp_directory_path() / ("korv-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

/// Runs a shell command line: its exit code and stdout.
inline ProgramRun runShell(const std::string& cmd) {
  ProgramRun r;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

/// Runs `korvanite --headless --script <file> <args>` (args are shell words), behind `wrapper`
/// (shell words that end by running the program and its arguments, e.g. `unshare -m sh -c ..`).
inline ProgramRun runProgram(const std::string& script, const std::string& args = "",
                             const std::string& wrapper = "") {
  namespace fs = std::filesystem;
  static int counter = 0;
  fs::path dir = freshTempDir("run" + std::to_string(++counter));
  std::ofstream(dir / "script.txt") << script;
  std::string cmd = wrapper + (wrapper.empty() ? "" : " ") + KORV_BINARY_DIR +
                    "/korvanite --headless --script " + (dir / "script.txt").string() + " " + args +
                    " 2>" + (dir / "err.txt").string();
  ProgramRun r = runShell(cmd);
  std::ifstream e(dir / "err.txt");
  r.err.assign(std::istreambuf_iterator<char>(e), {});
  std::istringstream in(r.out);
  while ((in >> std::ws).peek() != EOF) {
    nlohmann::json j;
    try {
      in >> j;
    } catch (const nlohmann::json::exception&) {
      break;  // other output (console replies) after the documents
    }
    r.dumps.push_back(std::move(j));
  }
  return r;
}

/// Runs `korvanite <args>` (shell words); `out` holds stdout and stderr together.
inline ProgramRun runKorvanite(const std::string& args) {
  return runShell(std::string(KORV_BINARY_DIR) + "/korvanite " + args + " 2>&1");
}

}  // namespace korv::test
