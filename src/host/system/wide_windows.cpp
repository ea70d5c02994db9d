// UTF-16 conversions, command-line quoting and the parent's console for the Windows build.
#ifdef _WIN32
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdio>

#include "host/system/wide.h"

namespace korv {

std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int len = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, out.data(), n);
  return out;
}

std::string narrow(const std::wstring& utf16) {
  if (utf16.empty()) return {};
  const int len = static_cast<int>(utf16.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), len, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), len, out.data(), n, nullptr, nullptr);
  return out;
}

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
