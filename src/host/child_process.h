// ChildProcess: another instance of this executable whose standard output is read line by
// line on a thread of its own (the simulator's workers).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace korv {

class ChildProcess {
 public:
  /// Starts this executable with `args`; each whole line it prints goes to `onLine` (on the
  /// reader thread). Returns null when it cannot be started.
  static std::unique_ptr<ChildProcess> spawnSelf(const std::vector<std::string>& args,
                                                 std::function<void(std::string)> onLine);
  /// Waits for the output to end and the process to exit; returns its exit code (-1: killed).
  int wait();
  ~ChildProcess();

 private:
  ChildProcess() = default;
  void readAll(std::function<void(std::string)> onLine);

  std::thread reader_;
  intptr_t process_ = -1;  ///< pid, or the process handle on Windows
  intptr_t pipe_ = -1;     ///< read end of the output pipe
  bool waited_ = false;
  int code_ = -1;
};

/// True when standard error is a terminal (progress bars are drawn only there).
bool stderrIsTerminal();

}  // namespace korv
