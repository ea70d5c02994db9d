// A downloaded installer: its kind from the first bytes, the unpack plan of a ZIP (every name
// and size checked) and, when the plan holds, the unpacking itself into a scratch folder.
#include "host/update/installer.h"

#include <filesystem>
#include <string>

#include "fuzz_check.h"

namespace fs = std::filesystem;

namespace {

// A single scratch folder serves the whole run, made on first call; each input's files are cleared
// at the end of LLVMFuzzerTestOneInput rather than by making a new folder.
const fs::path& scratch() {
  static korv::fuzz::ScratchDir dir("installer");
  return dir.path;
}

// A path passes only if it is relative, has no root name such as a drive, is not empty, and no
// part of it is ".." or holds a colon, so it cannot land outside the folder it is joined to.
void checkPath(const fs::path& p) {
  korv::fuzz::check(p.is_relative() && !p.has_root_name() && !p.empty(), "a planned path escapes",
                    p.string());
  for (const auto& part : p)
    korv::fuzz::check(part != ".." && part.string().find(':') == std::string::npos,
                      "a planned path escapes", p.string());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korv;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The input as an entry name, too.
  if (auto p = safeEntryPath(std::string(bytes.substr(0, 256)))) checkPath(*p);

  // Only a ZIP installer has a plan and an unpacking to check; any other format ends the input
  // here.
  const InstallerFormat format = detectInstallerFormat(bytes);
  if (format != InstallerFormat::Zip) return 0;
  // 64 entries and 1 << 20 = 1048576 bytes unpacked; the same limits go to planning and to
  // writing, so both must refuse what exceeds them.
  const ZipLimits limits{.maxEntries = 64, .maxUnpackedBytes = 1 << 20};
  std::string error;
  auto plan = planZipArchive(bytes, error, limits);
  if (!plan) {
    fuzz::check(!error.empty(), "a refused archive came without a reason");
    return 0;
  }
  fuzz::check(plan->entries.size() <= limits.maxEntries, "too many entries passed");
  fuzz::check(plan->installer < plan->entries.size() && !plan->entries[plan->installer].isDir,
              "the installer is not a file of the archive");
  for (const ZipPlanEntry& e : plan->entries) checkPath(e.path);

  auto file = writeInstaller(bytes, scratch(), error, limits);
  if (file) {
    const fs::path dir = file->path.parent_path();
    fuzz::check(fs::is_regular_file(file->path), "the installer was not written");
    const auto rel = fs::relative(file->path, scratch());
    // A relative path starting with ".." lies outside scratch(); an empty one means it could not
    // be made relative.
    fuzz::check(!rel.empty() && *rel.begin() != "..", "the installer left the scratch folder");
    std::uintmax_t written = 0;
    // Every regular file under the folder is summed, not just the installer, so all the entries
    // this input unpacked count against the limit.
    for (const auto& f : fs::recursive_directory_iterator(scratch()))
      if (f.is_regular_file()) written += f.file_size();
    fuzz::check(written <= limits.maxUnpackedBytes, "more was unpacked than the limit allows");
  }
  std::error_code ec;
  // The folder is emptied after each input, so the next input's size total starts from zero.
  for (const auto& entry : fs::directory_iterator(scratch(), ec)) fs::remove_all(entry.path(), ec);
  return 0;
}
