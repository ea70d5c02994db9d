// Self-spawn for restarts (POSIX; the Windows build uses CreateProcess).
#include "host/restart.h"

#include <cstdio>
#include <iterator>

#ifdef _WIN32
#include <windows.h>

#include "host/system/wide.h"
#else
#include <spawn.h>
#include <unistd.h>
extern char** environ;
#endif

namespace korv {

bool spawnSelf(const std::vector<std::string>& args) {
#ifdef _WIN32
  std::wstring exe, cmd;
  if (!selfCommandLine(args, exe, cmd)) return false;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    return false;
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return true;
#else
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (n <= 0) return false;
  exe[n] = 0;
  std::vector<char*> argv{exe};
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  return posix_spawn(&pid, exe, nullptr, nullptr, argv.data(), environ) == 0;
#endif
}

}  // namespace korv
