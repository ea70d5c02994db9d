// Command-line quoting and the parent's console for the Windows build.
#ifdef _WIN32
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdio>

#include "host/system/wide.h"

namespace korv {

std::wstring quoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped; elsewhere they are literal.
    out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(2 * slashes, L'\\');  // before the closing quote
  out += L'"';
  return out;
}

bool selfCommandLine(const std::vector<std::string>& args, std::wstring& exe, std::wstring& cmd) {
  exe.assign(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
  if (n == 0 || n >= exe.size()) return false;
  exe.resize(n);
  cmd = quoteArgument(exe);
  for (const std::string& a : args) cmd += L" " + quoteArgument(widen(a));
  return true;
}

std::vector<std::string> commandLineArguments() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> out;
  for (int i = 1; argv && i < argc; ++i) out.push_back(narrow(argv[i]));
  LocalFree(argv);
  return out;
}

void attachParentConsole() {
  const bool outFree = GetStdHandle(STD_OUTPUT_HANDLE) == nullptr;
  const bool errFree = GetStdHandle(STD_ERROR_HANDLE) == nullptr;
  if (!(outFree || errFree) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (outFree) std::freopen("CONOUT$", "w", stdout);
  if (errFree) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace korv
#endif
