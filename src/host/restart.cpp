// Self-spawn for restarts and helper instances (POSIX; the Windows build uses CreateProcess).
#include "host/restart.h"

#include <cstdio>
#include <iterator>

#ifdef _WIN32
#include <windows.h>

#include "host/system/wide.h"
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
// Declared here so that posix_spawn can hand the child this process's environment.
extern char** environ;
#endif

namespace korv {

#ifdef _WIN32

bool spawnSelf(const std::vector<std::string>& args, intptr_t* kept) {
  std::wstring exe, cmd;
  if (!selfCommandLine(args, exe, cmd)) return false;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The command line goes in through cmd.data() because CreateProcessW may write into that buffer.
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    return false;
  // The thread handle is never needed; only the process handle can be kept for reapSelf or
  // releaseSelf.
  CloseHandle(pi.hThread);
  if (kept) {
    *kept = reinterpret_cast<intptr_t>(pi.hProcess);
  } else {
    CloseHandle(pi.hProcess);
  }
  return true;
}

bool reapSelf(intptr_t process) {
  HANDLE h = reinterpret_cast<HANDLE>(process);
  // A zero timeout only checks without waiting; the handle is closed only after exit, so on false
  // it stays open for a later call or releaseSelf.
  if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0) return false;
  CloseHandle(h);
  return true;
}

void releaseSelf(intptr_t process) {
  CloseHandle(reinterpret_cast<HANDLE>(process));
}

#else

bool spawnSelf(const std::vector<std::string>& args, intptr_t* kept) {
  char exe[4096];
  // readlink adds no terminator, so one byte is held back for the zero written below.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (n <= 0) return false;
  exe[n] = 0;
  // argv[0] is the executable's own path, then each argument in order; posix_spawn needs the
  // closing null entry.
  std::vector<char*> argv{exe};
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, exe, nullptr, nullptr, argv.data(), environ) != 0) return false;
  if (kept) *kept = pid;
  return true;
}

bool reapSelf(intptr_t process) {
  int status = 0;
  pid_t got;
  // WNOHANG makes waitpid return 0 while the child still runs; a call cut short by a signal is
  // retried.
  while ((got = waitpid(static_cast<pid_t>(process), &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  return got != 0;  // exited, or no longer ours to wait for
}

void releaseSelf(intptr_t) {
  // Still running: once this process exits, the system adopts and reaps it.
}

#endif

}  // namespace korv
