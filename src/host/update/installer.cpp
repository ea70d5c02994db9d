// Installer kinds, safe ZIP unpacking (every name and size is checked before anything is
// written) and the NSIS and msiexec command lines.
#include "host/update/installer.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>

#include "engine/core/utf8_path.h"
#include "host/update/launcher.h"

namespace korv {
namespace fs = std::filesystem;
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool isDeviceName(const std::string& component) {
  std::string stem = lower(component.substr(0, component.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  static constexpr std::array kDevices = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  if (std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end()) return true;
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

/// .exe or .msi by name, for an entry of a ZIP.
std::optional<InstallerKind> kindByName(const std::string& name) {
  const std::string n = lower(name);
  if (n.ends_with(".exe")) return InstallerKind::Nsis;
  if (n.ends_with(".msi")) return InstallerKind::Msi;
  return std::nullopt;
}

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

/// The archive in `bytes` (which must outlive it), or none with `error` set.
ZipPtr openZip(std::string_view bytes, std::string& error) {
  zip_error_t zerr;
  zip_error_init(&zerr);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerr);
  ZipPtr zip(src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &zerr) : nullptr);
  if (!zip) {
    if (src) zip_source_free(src);
    error = "the update archive cannot be read";
  }
  zip_error_fini(&zerr);
  return zip;
}

/// Every entry checked before anything is written: names, count and declared sizes.
std::optional<ZipPlan> planZip(zip_t* zip, const ZipLimits& limits, std::string& error) {
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  if (count < 0) {
    error = "the update archive cannot be read";
    return std::nullopt;
  }
  if (static_cast<zip_uint64_t>(count) > limits.maxEntries) {
    error = "the update archive holds too many entries";
    return std::nullopt;
  }
  ZipPlan plan;
  std::uint64_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    if (zip_stat_index(zip, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE)) {
      error = "the update archive cannot be read";
      return std::nullopt;
    }
    const std::string name = st.name;
    auto path = safeEntryPath(name);
    if (!path) {
      error = "the update archive holds an unsafe name: " + name;
      return std::nullopt;
    }
    if (st.size > limits.maxUnpackedBytes - total) {
      error = "the update archive is too large to unpack";
      return std::nullopt;
    }
    total += st.size;
    plan.entries.push_back({i, *path, name.back() == '/' || name.back() == '\\', st.size});
  }
  auto installer = std::find_if(plan.entries.begin(), plan.entries.end(), [](const auto& e) {
    return !e.isDir && kindByName(utf8FromPath(e.path.filename()));
  });
  if (installer == plan.entries.end()) {
    error = "the update archive holds no .exe or .msi installer";
    return std::nullopt;
  }
  plan.installer = static_cast<std::size_t>(installer - plan.entries.begin());
  plan.kind = *kindByName(utf8FromPath(installer->path.filename()));
  return plan;
}

bool writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  f.close();
  return !f.fail();
}

/// Copies one entry out; the reason when it cannot. An entry is cut off at the size it
/// declares, so what is written never passes the sizes the plan checked.
std::string unpackEntry(zip_t* zip, const ZipPlanEntry& e, const fs::path& dir) {
  const std::string failed = "the update archive could not be unpacked: " + utf8FromPath(e.path);
  std::error_code ec;
  const fs::path target = dir / e.path;
  fs::create_directories(e.isDir ? target : target.parent_path(), ec);
  if (ec) return failed;
  if (e.isDir) return "";
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> in(zip_fopen_index(zip, e.index, 0),
                                                       zip_fclose);
  if (!in) return failed;
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  std::array<char, 1 << 16> buf;
  std::uint64_t left = e.size;
  // One byte more than is left is asked for, to tell a longer entry from one that just ends.
  const auto ask = [&] { return std::min<std::uint64_t>(buf.size(), left + 1); };
  for (zip_int64_t n; (n = zip_fread(in.get(), buf.data(), ask())) != 0;) {
    if (n < 0) return failed;
    if (static_cast<std::uint64_t>(n) > left)
      return "the update archive holds an entry larger than it declares: " + utf8FromPath(e.path);
    out.write(buf.data(), n);
    left -= static_cast<std::uint64_t>(n);
  }
  out.close();
  return out.fail() ? failed : "";
}

std::optional<InstallerFile> unpackZip(std::string_view bytes, const fs::path& tempRoot,
                                       std::string& error, const ZipLimits& limits) {
  ZipPtr zip = openZip(bytes, error);
  if (!zip) return std::nullopt;
  auto plan = planZip(zip.get(), limits, error);
  if (!plan) return std::nullopt;
  const fs::path dir = makePrivateDir(tempRoot, error);
  if (dir.empty()) return std::nullopt;
  for (const ZipPlanEntry& e : plan->entries) {
    if (error = unpackEntry(zip.get(), e, dir); !error.empty()) {
      std::error_code ec;
      fs::remove_all(dir, ec);
      return std::nullopt;
    }
  }
  return InstallerFile{plan->kind, dir / plan->entries[plan->installer].path};
}

/// `arg` as one argument of a Windows command line, so that programs splitting theirs the
/// usual way (CommandLineToArgvW, the C runtime) get it back: quoted when empty or holding a
/// blank or a quote, a quote escaped, backslashes before a quote or the closing one doubled.
std::string quoteWindowsArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there each is doubled and the quote escaped.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    out += c;
    backslashes = 0;
  }
  out.append(backslashes * 2, '\\');
  return out + '"';
}

/// `args` as one Windows command line, each quoted as it needs.
std::string joinWindowsArguments(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += (out.empty() ? "" : " ") + quoteWindowsArgument(a);
  return out;
}

}  // namespace

InstallerFormat detectInstallerFormat(std::string_view b) {
  static constexpr unsigned char kOle[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (b.size() >= 4 && b[0] == 'P' && b[1] == 'K' &&
      ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6) || (b[2] == 7 && b[3] == 8)))
    return InstallerFormat::Zip;
  if (b.size() >= 2 && b[0] == 'M' && b[1] == 'Z') return InstallerFormat::Nsis;
  if (b.size() >= sizeof kOle && std::memcmp(b.data(), kOle, sizeof kOle) == 0)
    return InstallerFormat::Msi;
  return InstallerFormat::Unknown;
}

std::optional<ZipPlan> planZipArchive(std::string_view bytes, std::string& error,
                                      const ZipLimits& limits) {
  ZipPtr zip = openZip(bytes, error);
  if (!zip) return std::nullopt;
  return planZip(zip.get(), limits, error);
}

const char* installerKindName(InstallerKind kind) {
  return kind == InstallerKind::Msi ? "msi" : "nsis";
}

std::optional<fs::path> safeEntryPath(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos)
    return std::nullopt;
  fs::path out;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/' && name[i] != '\\') continue;
    const std::string part = name.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." || isDeviceName(part)) return std::nullopt;
    const fs::path step = pathFromUtf8(part);  // empty: not UTF-8
    if (step.empty()) return std::nullopt;
    out /= step;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<InstallerFile> writeInstaller(std::string_view bytes, const fs::path& tempRoot,
                                            std::string& error, const ZipLimits& limits) {
  const InstallerFormat format = detectInstallerFormat(bytes);
  if (format == InstallerFormat::Unknown) {
    error = "invalid updater binary format";
    return std::nullopt;
  }
  if (format == InstallerFormat::Zip) return unpackZip(bytes, tempRoot, error, limits);
  const InstallerKind kind =
      format == InstallerFormat::Msi ? InstallerKind::Msi : InstallerKind::Nsis;
  const fs::path dir = makePrivateDir(tempRoot, error);
  if (dir.empty()) return std::nullopt;
  const fs::path path =
      dir / (kind == InstallerKind::Msi ? "Korvanite.msi" : "Korvanite-setup.exe");
  if (!writeFile(path, bytes)) {
    error = "the installer could not be written to " + utf8FromPath(path);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return std::nullopt;
  }
  return InstallerFile{kind, path};
}

std::vector<std::string> installCommand(const InstallerFile& file,
                                        const std::vector<std::string>& programArgs,
                                        const std::optional<std::string>& systemRoot) {
  const std::string path = utf8FromPath(file.path);
  if (file.kind == InstallerKind::Nsis) {
    std::vector<std::string> cmd = {path, "/P", "/R", "/UPDATE", "/ARGS"};
    for (const auto& a : programArgs) cmd.push_back(quoteWindowsArgument(a));
    return cmd;
  }
  // The property holds the program's command line; msiexec reads "" in a value as one quote.
  std::string launchArgs;
  for (char c : joinWindowsArguments(programArgs))
    launchArgs += c == '"' ? "\"\"" : std::string(1, c);
  return {systemRoot ? *systemRoot + "\\System32\\msiexec.exe" : "msiexec.exe",
          "/i",
          "\"" + path + "\"",
          "/passive",
          "/promptrestart",
          "AUTOLAUNCHAPP=True",
          "LAUNCHAPPARGS=\"" + launchArgs + "\""};
}

std::string windowsParameters(const std::vector<std::string>& command) {
  std::string out;
  for (size_t i = 1; i < command.size(); ++i) out += (i > 1 ? " " : "") + command[i];
  return out;
}

}  // namespace korv
