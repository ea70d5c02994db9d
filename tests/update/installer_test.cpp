// Installer kinds, ZIP unpacking (hostile archives included) and the installer command lines.
#include "host/update/installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/run_program.h"
#include "support/zip_builder.h"

namespace korv {
namespace {
namespace fs = std::filesystem;

class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = test::freshTempDir("installer");
    root_ = scratch_ / "tmp";
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(scratch_); }

  // Builds an archive through the ZIP fixture helper and returns its bytes; an empty result means
  // the fixture failed, not the code under test.
  std::string zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string bytes = test::makeZip(scratch_ / "made.zip", entries);
    EXPECT_FALSE(bytes.empty()) << "libzip could not make the fixture";
    return bytes;
  }
  bool nothingWritten() const { return fs::is_empty(root_) && !fs::exists(scratch_ / "evil.exe"); }

  fs::path scratch_, root_;
};

TEST_F(InstallerTest, KindFromTheFirstBytes) {
  // Explicit lengths keep embedded zero bytes that a plain string literal would stop at.
  const std::string mz = std::string("MZ\x90\0\3\0", 6) + "nsis body";
  const std::string ole = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "msi body";
  struct Case {
    const char* name;
    std::string bytes;
    std::string kind;  ///< "" when refused
    std::string error = "";
  };
  // Only some prefixes are handled as archives: the two PK cases get different messages although
  // both begin with PK.
  const Case cases[] = {
      {"MZ", mz, "nsis"},
      {"OLE", ole, "msi"},
      {"ELF",
       "\x7f"
       "ELF\2\1\1",
       "", "invalid updater binary format"},
      {"OLE cut short", ole.substr(0, 7), "", "invalid updater binary format"},
      {"nothing", "", "", "invalid updater binary format"},
      {"PK with another marker", "PK\1\2 not a zip", "", "invalid updater binary format"},
      {"PK 3 4 that is no archive", "PK\3\4 garbage", "", "the update archive cannot be read"},
      {"empty archive", std::string("PK\5\6", 4) + std::string(18, '\0'), "",
       "the update archive holds no .exe or .msi installer"},
  };
  for (const Case& c : cases) {
    std::string error;
    // The error is compared as a whole, so successful cases expect it to stay empty.
    auto file = writeInstaller(c.bytes, root_, error);
    EXPECT_EQ(error, c.error) << c.name;
    if (c.kind.empty()) {
      EXPECT_FALSE(file) << c.name;
      // Checked for each case because a refusal must not leave even an empty folder behind.
      EXPECT_TRUE(nothingWritten()) << c.name;
      continue;
    }
    ASSERT_TRUE(file) << c.name;
    EXPECT_EQ(installerKindName(file->kind), c.kind);
    // The extension comes from the detected kind: .msi for msi and .exe otherwise.
    EXPECT_EQ(file->path.extension(), c.kind == "msi" ? ".msi" : ".exe");
    EXPECT_EQ(test::readFile(file->path), c.bytes) << c.name;
    // A folder of its own, closed to other users.
    EXPECT_EQ(file->path.parent_path().parent_path(), root_);
    struct stat st {};
    ASSERT_EQ(stat(file->path.parent_path().c_str(), &st), 0);
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
    // Removing the folder keeps root_ empty, which nothingWritten relies on for later refused
    // cases.
    fs::remove_all(file->path.parent_path());
  }
}

TEST_F(InstallerTest, EntryNamesThatCouldEscapeAreRefused) {
  // Accepted names include dots inside components, empty components, backslash separators and
  // names that only start like device names, such as console.exe and com10.txt.
  for (const char* good : {"setup.exe", "dir/setup.exe", "a/./b.msi", "a//b", "console.exe",
                           "com10.txt", "dir\\sub\\x.msi", "..hidden", "x..y/z"})
    EXPECT_TRUE(safeEntryPath(good)) << good;
  // Backslashes split components the way slashes do, and "." components are dropped.
  EXPECT_EQ(*safeEntryPath("a\\b/./c.exe"), fs::path("a") / "b" / "c.exe");
  // Refused names: empty or root-only names, absolute paths with either slash, any ".." that
  // climbs out, drive prefixes, a colon stream suffix, and reserved device names in any case, with
  // an extension or as a middle folder.
  for (const char* bad : {"", "/", "./", "/abs.exe", "\\abs.exe", "../x.exe", "a/../../x.exe",
                          "a\\..\\x.exe", "C:x.exe", "C:\\x.exe", "setup.exe:stream", "CON",
                          "nul.txt", "Aux.exe", "com1", "LPT9.msi", "dir/prn/x.exe", "conin$"})
    EXPECT_FALSE(safeEntryPath(bad)) << bad;
}

TEST_F(InstallerTest, HostileArchivesWriteNothing) {
  const std::string exe = "MZ installer";
  const std::string escape = (scratch_ / "evil.exe").string();
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string error;
    ZipLimits limits = {};
    std::uint32_t declared = 0;  ///< when set, the size the first entry claims unpacked
  };
  std::vector<std::pair<std::string, std::string>> many;
  // Eleven entries, one more than the first limit value given in the too-many-entries case.
  for (int i = 0; i < 11; ++i) many.push_back({"f" + std::to_string(i) + ".exe", exe});
  // The huge case packs a 2 << 20 byte entry against a limit of 1 << 20. The zip-slip and device
  // cases put a good entry first, so the refusal must come before anything is written.
  const Case cases[] = {
      {"zip-slip",
       {{"setup.exe", exe}, {"../../evil.exe", exe}},
       "the update archive holds an unsafe name: ../../evil.exe"},
      {"absolute", {{escape, exe}}, "the update archive holds an unsafe name: " + escape},
      {"drive", {{"C:/evil.exe", exe}}, "the update archive holds an unsafe name: C:/evil.exe"},
      {"device",
       {{"setup.exe", exe}, {"nul.msi", exe}},
       "the update archive holds an unsafe name: nul.msi"},
      {"huge",
       {{"setup.exe", exe}, {"pad.bin", std::string(2 << 20, '\0')}},
       "the update archive is too large to unpack",
       {1000, 1 << 20}},
      {"too many entries", many, "the update archive holds too many entries", {10, 1 << 20}},
      {"no installer",
       {{"readme.txt", "hello"}, {"setup.exe/", ""}},
       "the update archive holds no .exe or .msi installer"},
      {"inflates past its declared size",
       {{"setup.exe", exe + std::string(300000, 'x')}},
       "the update archive holds an entry larger than it declares: setup.exe",
       {},
       1000},
  };
  for (const Case& c : cases) {
    std::string bytes = zip(c.entries), error;
    // Patches the first entry's stated unpacked size to 1000 while it really holds 300012 bytes,
    // so unpacking must notice when inflation passes the declared size.
    if (c.declared) test::declareSize(bytes, c.entries[0].first, c.declared);
    EXPECT_FALSE(writeInstaller(bytes, root_, error, c.limits)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_TRUE(nothingWritten()) << c.name;
  }
}

TEST_F(InstallerTest, ZipIsUnpackedWholeAndItsInstallerUsed) {
  const std::string msi = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "package";
  std::string error;
  auto file = writeInstaller(zip({{"README.txt", "read me"},
                                  {"cabs/", ""},
                                  {"cabs/data1.cab", "cab"},
                                  {"Korvanite_1.1.1_x64_en-US.MSI", msi},
                                  {"other.exe", "MZ"}}),
                             root_, error);
  ASSERT_TRUE(file) << error;
  // With both an .MSI and an .exe in the archive, the .MSI is expected, and its upper-case
  // extension must still count.
  EXPECT_EQ(file->kind, InstallerKind::Msi);
  EXPECT_EQ(file->path.filename(), "Korvanite_1.1.1_x64_en-US.MSI");
  EXPECT_EQ(test::readFile(file->path), msi);
  const fs::path dir = file->path.parent_path();
  EXPECT_EQ(dir.parent_path(), root_);
  // The other entries, including files in subfolders, are unpacked beside the installer.
  EXPECT_EQ(test::readFile(dir / "cabs" / "data1.cab"), "cab");
  EXPECT_EQ(test::readFile(dir / "README.txt"), "read me");
}

/// Splits a Windows parameter text the way programs split their command line (the C runtime
/// and CommandLineToArgvW): blanks separate arguments outside quotes; 2n backslashes before a
/// quote are n backslashes and the quote opens or closes, 2n+1 are n and a literal quote; other
/// backslashes are literal; "" inside quotes is a literal quote.
std::vector<std::string> splitWindowsCommandLine(const std::string& text) {
  std::vector<std::string> args;
  size_t i = 0;
  // Each pass skips blanks and reads one argument; trailing blanks end the loop without adding an
  // empty argument.
  while (true) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size()) return args;
    std::string arg;
    // The quoted flag lasts for the whole argument, so "a"b reads as the single argument ab, and a
    // lone pair of quotes yields an empty argument.
    bool quoted = false;
    for (; i < text.size() && (quoted || (text[i] != ' ' && text[i] != '\t')); ++i) {
      size_t slashes = 0;
      while (i < text.size() && text[i] == '\\') ++slashes, ++i;
      if (i < text.size() && text[i] == '"') {
        // Three backslashes and then a quote give one backslash and a literal quote; two
        // backslashes and then a quote give one backslash and toggle quoting.
        arg.append(slashes / 2, '\\');
        if (slashes % 2) {
          arg += '"';
        } else if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
          arg += '"', ++i;
        } else {
          quoted = !quoted;
        }
      } else {
        arg.append(slashes, '\\');
        // Backslashes at the very end are kept, and the argument ends there.
        if (i == text.size()) break;
        // The blank is not consumed here; the outer loop skips it.
        if (!quoted && (text[i] == ' ' || text[i] == '\t')) break;
        arg += text[i];
      }
    }
    args.push_back(arg);
  }
}

/// The value of the msiexec property NAME="value" ("" in it a quote) that ends `text`; none
/// when the text does not end with it.
std::optional<std::string> trailingMsiProperty(const std::string& text, const std::string& name) {
  // The leading blank stops a name that merely ends in NAME from matching.
  const std::string open = " " + name + "=\"";
  // Takes the first occurrence, so the value must run from there to the end of the text.
  size_t i = text.find(open);
  if (i == std::string::npos) return std::nullopt;
  std::string value;
  for (i += open.size(); i < text.size(); ++i) {
    if (text[i] != '"') {
      value += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '"') {
      value += '"', ++i;
    } else {
      // A closing quote before the end of the text means the property is not trailing.
      if (i + 1 != text.size()) return std::nullopt;
      return value;
    }
  }
  // Reached only when the closing quote is missing.
  return std::nullopt;
}

TEST(InstallCommand, NsisAndMsiLines) {
  const std::vector<std::string> args = {"--seed", "7", "--data-dir", "C:\\My Games"};
  // For NSIS the installer runs itself, with /ARGS followed by the program arguments, and here
  // only the argument that holds a blank is quoted.
  EXPECT_EQ(
      installCommand({InstallerKind::Nsis, "/tmp/u/Korvanite-setup.exe"}, args, "C:\\Windows"),
      (std::vector<std::string>{"/tmp/u/Korvanite-setup.exe", "/P", "/R", "/UPDATE", "/ARGS",
                                "--seed", "7", "--data-dir", "\"C:\\My Games\""}));
  // MSI runs through msiexec in System32 of the given Windows folder, quotes the package path and
  // packs all arguments into one LAUNCHAPPARGS value with the inner quotes doubled, so C:\My Games
  // becomes ""C:\My Games"".
  EXPECT_EQ(
      installCommand({InstallerKind::Msi, "/tmp/u/K.msi"}, args, "C:\\Windows"),
      (std::vector<std::string>{"C:\\Windows\\System32\\msiexec.exe", "/i", "\"/tmp/u/K.msi\"",
                                "/passive", "/promptrestart", "AUTOLAUNCHAPP=True",
                                "LAUNCHAPPARGS=\"--seed 7 --data-dir \"\"C:\\My Games\"\"\""}));
  // Without a Windows folder, msiexec.exe is named bare, and no arguments give an empty quoted
  // value.
  EXPECT_EQ(
      installCommand({InstallerKind::Msi, "/tmp/u/K.msi"}, {}, std::nullopt),
      (std::vector<std::string>{"msiexec.exe", "/i", "\"/tmp/u/K.msi\"", "/passive",
                                "/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"\""}));
}

// The program's arguments survive the installer's command line: split back by the Windows
// rules from after /ARGS, or from the LAUNCHAPPARGS value msiexec reads.
TEST(InstallCommand, ArgumentsComeBackWholeAfterTheInstaller) {
  const std::vector<std::string> tricky = {"/tmp/my data",
                                           "",
                                           "say \"hi\"",
                                           "\"",
                                           "C:\\My Games\\",
                                           "trailing\\",
                                           "a\\\\b c",
                                           "\\\"",
                                           "x\\\\\"y",
                                           "tab\there",
                                           "\u00fcn\u00efc\u00f8d\u00e9 \u65e5\u672c",
                                           "  ",
                                           "LAUNCHAPPARGS=\"\" /quiet",
                                           "\"\""};
  // The cases are: no arguments, all the tricky ones together, and each tricky one placed between
  // ordinary arguments.
  std::vector<std::vector<std::string>> cases = {{}, tricky};
  for (const auto& arg : tricky) cases.push_back({"--data-dir", arg, "--seed", "7"});
  for (const auto& args : cases) {
    const std::string shown = ::testing::PrintToString(args);
    // As the expected list shows, the parameters text leaves out the program itself and starts at
    // /P.
    const std::string nsis = windowsParameters(
        installCommand({InstallerKind::Nsis, "C:\\t\\setup.exe"}, args, "C:\\Windows"));
    std::vector<std::string> expected = {"/P", "/R", "/UPDATE", "/ARGS"};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(splitWindowsCommandLine(nsis), expected) << shown << "\n" << nsis;

    const std::string msi = windowsParameters(
        installCommand({InstallerKind::Msi, "C:\\t u\\K.msi"}, args, "C:\\Windows"));
    const auto launchArgs = trailingMsiProperty(msi, "LAUNCHAPPARGS");
    ASSERT_TRUE(launchArgs) << shown << "\n" << msi;
    // Undoubling the quotes and splitting by the Windows rules must give back exactly the original
    // arguments.
    EXPECT_EQ(splitWindowsCommandLine(*launchArgs), args) << shown << "\n" << msi;
    // The fixed prefix shows that no argument, not even one holding LAUNCHAPPARGS text, adds or
    // moves options before the property.
    EXPECT_TRUE(
        msi.starts_with("/i \"C:\\t u\\K.msi\" /passive /promptrestart "
                        "AUTOLAUNCHAPP=True LAUNCHAPPARGS=\""))
        << msi;
  }
}

}  // namespace
}  // namespace korv
