// Install ids, platform name and the per-user data folder.
#include "host/system/system.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>
#include <set>

namespace korv {
namespace {

TEST(SystemTest, UuidsAreVersion4AndDistinct) {
  // The pattern fixes the version digit at 4 and the variant digit at 8, 9, a or b, in lowercase
  // hex with hyphens at the standard places.
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 3000; ++i) {
    const std::string id = randomUuidV4();
    ASSERT_TRUE(std::regex_match(id, shape)) << id;
    seen.insert(id);
  }
  // The set keeps one copy of each string, so a size of 3000 means none of the 3000 ids repeated.
  EXPECT_EQ(seen.size(), 3000u);
}

TEST(SystemTest, PlatformNameAndOverride) {
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(platformName(), "Linux x86_64");
#endif
  const std::string native = platformName();
  EXPECT_FALSE(native.empty());
  setPlatformNameOverride("MacIntel");
  EXPECT_EQ(platformName(), "MacIntel");
  // An empty override must bring back the native name read before the override was set.
  setPlatformNameOverride("");
  EXPECT_EQ(platformName(), native);
  EXPECT_TRUE(insideShell());
}

#if defined(__linux__)
TEST(SystemTest, DataDirFollowsXdgAndIsCreated) {
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("korv-xdg-" + randomUuidV4());
  struct Case {
    const char* xdg;  // nullptr: unset
    std::filesystem::path expected;
  };
  // An absolute XDG_DATA_HOME is used as the base; an unset or relative one falls back to
  // HOME/.local/share.
  const Case cases[] = {
      {base.c_str(), base / "com.quillfern.korvanite"},
      {nullptr, base / "home" / ".local" / "share" / "com.quillfern.korvanite"},
      {"relative/dir", base / "home" / ".local" / "share" / "com.quillfern.korvanite"},
  };
  // HOME and XDG_DATA_HOME are saved first so the loop's setenv calls can be undone afterwards.
  const std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
  const char* oldXdg = getenv("XDG_DATA_HOME");
  const std::string savedXdg = oldXdg ? oldXdg : "";
  setenv("HOME", (base / "home").c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg : "unset");
    if (c.xdg) {
      setenv("XDG_DATA_HOME", c.xdg, 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    EXPECT_EQ(defaultDataDir(), c.expected);
    // defaultDataDir must also create the folder it returns.
    EXPECT_TRUE(std::filesystem::is_directory(c.expected));
  }
  setenv("HOME", oldHome.c_str(), 1);
  // An XDG_DATA_HOME that was unset before is unset again, not set to an empty value.
  if (oldXdg) {
    setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  std::filesystem::remove_all(base);
}
#endif

}  // namespace
}  // namespace korv
