// The downloaded installer: its kind from the first bytes, a ZIP unpacked safely, the file
// written into a new private folder, and the command line that runs it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

enum class InstallerKind { Nsis, Msi };

/// "nsis" or "msi".
const char* installerKindName(InstallerKind kind);

/// What a ZIP may hold before it is refused.
struct ZipLimits {
  std::size_t maxEntries = 1000;
  std::uint64_t maxUnpackedBytes = 1ull << 30;  ///< sum of the entries' sizes, bytes
};

/// What downloaded bytes are, from their first bytes: a ZIP, an NSIS .exe (MZ), an MSI (OLE).
enum class InstallerFormat { Zip, Nsis, Msi, Unknown };
InstallerFormat detectInstallerFormat(std::string_view bytes);

/// One ZIP entry as it will be unpacked.
struct ZipPlanEntry {
  std::uint64_t index = 0;     ///< entry number inside the archive
  std::filesystem::path path;  ///< relative, checked by safeEntryPath
  bool isDir = false;
  std::uint64_t size = 0;  ///< unpacked size the archive declares, bytes
};

/// A ZIP checked whole before anything is written: its entries and the installer among them.
struct ZipPlan {
  std::vector<ZipPlanEntry> entries;
  std::size_t installer = 0;  ///< index into `entries`
  InstallerKind kind = InstallerKind::Nsis;
};

/// Reads the ZIP in `bytes` and checks every name, the count and the declared sizes; none
/// with `error` set when it cannot be read, breaks a limit or holds no .exe or .msi.
std::optional<ZipPlan> planZipArchive(std::string_view bytes, std::string& error,
                                      const ZipLimits& limits = {});

struct InstallerFile {
  InstallerKind kind = InstallerKind::Nsis;
  std::filesystem::path path;  ///< inside a new private folder
};

/// The relative path a ZIP entry unpacks to, or none when its name could escape the folder or
/// names a device: absolute, "..", a drive or stream (':'), CON, NUL, COM1, ...
std::optional<std::filesystem::path> safeEntryPath(const std::string& name);

/// Writes verified `bytes` as an installer into a new private folder under `tempRoot`: an
/// NSIS .exe (MZ), an MSI package (OLE), or the .exe or .msi of a ZIP, which is unpacked
/// there whole. On failure `error` is set and nothing is left on disk.
std::optional<InstallerFile> writeInstaller(std::string_view bytes,
                                            const std::filesystem::path& tempRoot,
                                            std::string& error, const ZipLimits& limits = {});

/// The command that installs `file` in passive mode and then starts the program with
/// `programArgs` again. `systemRoot` is %SYSTEMROOT%, where msiexec.exe lives. After the
/// program, each element is written as it goes on the command line: the program's arguments
/// quoted for Windows, and for msiexec their command line as the LAUNCHAPPARGS value.
std::vector<std::string> installCommand(const InstallerFile& file,
                                        const std::vector<std::string>& programArgs,
                                        const std::optional<std::string>& systemRoot);

/// The elements after the first, joined into the parameter text the installer is started with.
std::string windowsParameters(const std::vector<std::string>& command);

}  // namespace korv
