// Child processes with a piped standard output (POSIX; the Windows build uses CreateProcess).
#include "host/child_process.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "host/system/wide.h"
#else
#include <spawn.h>
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>
// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;
#endif

namespace korv {

#ifdef _WIN32

std::unique_ptr<ChildProcess> ChildProcess::spawnSelf(const std::vector<std::string>& args,
                                                      std::function<void(std::string)> onLine) {
  // Both pipe ends are created inheritable. The read end is then made non-inheritable, so only the
  // write end reaches the child.
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE readEnd, writeEnd;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return nullptr;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  std::wstring exe, cmd;
  if (!selfCommandLine(args, exe, cmd)) {
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    return nullptr;
  }
  STARTUPINFOW si{sizeof(si)};
  // The child uses the three handles below: its stdout goes into the pipe, while stderr and stdin
  // are this process's own.
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  const BOOL ok = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &si, &pi);
  // The parent's copy of the write end must close. Otherwise the pipe never reports end of output
  // after the child exits, and readAll blocks for ever.
  CloseHandle(writeEnd);
  if (!ok) {
    CloseHandle(readEnd);
    return nullptr;
  }
  CloseHandle(pi.hThread);
  std::unique_ptr<ChildProcess> child(new ChildProcess);
  child->process_ = reinterpret_cast<intptr_t>(pi.hProcess);
  child->pipe_ = reinterpret_cast<intptr_t>(readEnd);
  // The thread holds a raw pointer to the object. This is sound because wait, also run by the
  // destructor, joins the thread first.
  child->reader_ = std::thread([c = child.get(), onLine] { c->readAll(onLine); });
  return child;
}

namespace {
// A failed read, such as after the child's end closes, counts as end of output.
long readSome(intptr_t pipe, char* buf, size_t n) {
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(pipe), buf, static_cast<DWORD>(n), &got, nullptr))
    return 0;
  return static_cast<long>(got);
}
}  // namespace

int ChildProcess::wait() {
  // The reader is joined before the process is awaited, so every line reaches onLine first.
  // waited_ makes later calls, including the destructor's, return the stored code.
  if (reader_.joinable()) reader_.join();
  if (!waited_) {
    HANDLE h = reinterpret_cast<HANDLE>(process_);
    WaitForSingleObject(h, INFINITE);
    DWORD code = 0;
    code_ = GetExitCodeProcess(h, &code) ? static_cast<int>(code) : -1;
    CloseHandle(h);
    CloseHandle(reinterpret_cast<HANDLE>(pipe_));
    waited_ = true;
  }
  return code_;
}

bool stderrIsTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}

#else

std::unique_ptr<ChildProcess> ChildProcess::spawnSelf(const std::vector<std::string>& args,
                                                      std::function<void(std::string)> onLine) {
  char exe[4096];
  // readlink does not add a terminator, so one byte is kept free for it.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (n <= 0) return nullptr;
  exe[n] = 0;
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, the write end becomes stdout and both original descriptors are closed.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> argv{exe};
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, exe, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // As on Windows, the parent closes its write end so that the read end sees end of output.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return nullptr;
  }
  std::unique_ptr<ChildProcess> child(new ChildProcess);
  child->process_ = pid;
  child->pipe_ = fds[0];
  child->reader_ = std::thread([c = child.get(), onLine] { c->readAll(onLine); });
  return child;
}

namespace {
long readSome(intptr_t pipe, char* buf, size_t n) {
  for (;;) {
    ssize_t got = read(static_cast<int>(pipe), buf, n);
    if (got >= 0) return static_cast<long>(got);
    // An interrupted read is retried. Any other error ends the output.
    if (errno != EINTR) return 0;
  }
}
}  // namespace

int ChildProcess::wait() {
  if (reader_.joinable()) reader_.join();
  if (!waited_) {
    int status = 0;
    while (waitpid(static_cast<pid_t>(process_), &status, 0) < 0 && errno == EINTR) {
    }
    // A child stopped by a signal reports -1.
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    close(static_cast<int>(pipe_));
    waited_ = true;
  }
  return code_;
}

bool stderrIsTerminal() {
  return isatty(STDERR_FILENO) != 0;
}

#endif

// Output is split on '\n' without the newline. Bytes after the last newline are never passed to
// onLine.
void ChildProcess::readAll(std::function<void(std::string)> onLine) {
  std::string pending;
  char buf[4096];
  for (long n; (n = readSome(pipe_, buf, sizeof buf)) > 0;) {
    pending.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      onLine(pending.substr(0, nl));
      pending.erase(0, nl + 1);
    }
  }
}

// Destruction blocks until the output ends and the child exits.
ChildProcess::~ChildProcess() {
  wait();
}

}  // namespace korv
