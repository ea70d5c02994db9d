// Release checks without a network: version order, endpoints, dates and the manifest rules.
#include "host/update/manifest.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

// Checks the release logic with fixed inputs: SemVer parsing and ordering, endpoint validation and
// placeholder expansion, RFC 3339 dates, manifest parsing with a nesting limit, and the choice of
// installer entry. Each test runs a table of inputs through one function and compares the results
// or exact error texts, so the messages are part of what is checked. selectInstaller receives JSON
// that is already parsed, while parseManifest takes raw text and must reject malformed or overly
// deep input itself.
TEST(SemVer, PrecedenceFollowsTheRules) {
  // Each version is lower than the next.
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                             "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                             "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                             "1.1.0-2",     "1.1.0-10",      "1.1.0-a",
                             "1.1.0",       "1.1.1",         "1.10.0",
                             "2.0.0",       "10.0.0",        "18446744073709551615.0.0"};
  // Compares each adjacent pair both ways, which checks operator< and operator> along the whole
  // chain.
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = SemVer::parse(ascending[i]), b = SemVer::parse(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i] << " / " << ascending[i + 1];
    EXPECT_LT(*a, *b) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(*b, *a) << ascending[i + 1] << " > " << ascending[i];
  }
  // Build metadata plays no part; numeric identifiers compare as numbers even when long.
  EXPECT_EQ(*SemVer::parse("1.1.0+win.7"), *SemVer::parse("1.1.0"));
  // The 23-digit identifier does not fit in a 64-bit integer, and a text comparison would put 9
  // after it, so neither shortcut passes.
  EXPECT_LT(*SemVer::parse("1.0.0-9"), *SemVer::parse("1.0.0-12345678901234567890123"));
}

TEST(SemVer, RejectsWhatIsNotAVersion) {
  // Rejects missing or extra parts, a v prefix, leading zeros in numbers and in numeric
  // pre-release identifiers, empty identifiers, characters outside the allowed set, surrounding
  // blanks, and a major number one above the largest one the ascending list accepts.
  for (const char* bad : {"", "1", "1.1", "1.1.0.0", "v1.1.0", "01.1.0", "1.01.0", "1.1.-1",
                          "1.1.0-", "1.1.0-01", "1.1.0-a..b", "1.1.0+", "1.1.0+a_b", "1.1.0-a b",
                          " 1.1.0", "1.x.0", "18446744073709551616.0.0"})
    EXPECT_FALSE(SemVer::parse(bad)) << '"' << bad << '"';
  auto v = SemVer::parse("1.2.3-rc.1+exp.sha.5114f85");
  ASSERT_TRUE(v);
  // The pre-release part is split at dots, while build metadata is kept as one string.
  EXPECT_EQ(v->pre, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, "exp.sha.5114f85");
}

TEST(UpdateEndpoints, HttpsOnlyAndPlaceholdersInBothSpellings) {
  EXPECT_EQ(checkEndpoints({}), "Updater does not have any endpoints set.");
  const std::string insecure =
      "The configured updater endpoint must use a secure protocol like `https`.";
  // One bad endpoint fails the whole list even after a good one, and both a bare scheme and a
  // missing scheme are refused.
  for (const char* bad : {"http://updates.example/korvanite/latest.json", "ftp://x/y", "https://",
                          "updates.example/latest.json", ""})
    EXPECT_EQ(checkEndpoints({"https://ok.example/a", bad}), insecure) << bad;
  // The scheme is matched regardless of case.
  EXPECT_EQ(checkEndpoints({"HTTPS://updates.example/korvanite/latest.json"}), "");

  // Only currentVersion is set; the expected expansions show that the other fields yield windows,
  // x86_64 and nsis.
  UpdateTarget t{.currentVersion = "1.1.0"};
  EXPECT_EQ(expandEndpoint("https://u.example/korvanite/latest.json", t),
            "https://u.example/korvanite/latest.json");
  EXPECT_EQ(expandEndpoint("https://u.example/{{target}}/{{arch}}/{{current_version}}?k="
                           "{{bundle_type}}",
                           t),
            "https://u.example/windows/x86_64/1.1.0?k=nsis");
  // Percent-encoded braces in either hex case count as placeholders, while unknown placeholders
  // stay as written.
  EXPECT_EQ(expandEndpoint("https://u.example/%7B%7Btarget%7D%7D-%7b%7barch%7d%7d/"
                           "%7B%7Bcurrent_version%7D%7D/{{bundle_type}}/{{unknown}}",
                           t),
            "https://u.example/windows-x86_64/1.1.0/nsis/{{unknown}}");
}

TEST(UpdateManifest, PubDateIsRfc3339) {
  // Accepted: lower-case t and z, a leap day in a leap year, fractions, offsets with a colon, and
  // second 60.
  for (const char* good : {"2024-05-01T12:30:00Z", "2024-05-01t12:30:00z", "2024-02-29T00:00:00Z",
                           "2024-05-01T12:30:00.123456+02:00", "2016-12-31T23:59:60-08:30"})
    EXPECT_TRUE(isRfc3339(good)) << good;
  // Refused: a missing time or missing seconds, a space separator, impossible dates, hour 24, no
  // zone, an empty fraction, an offset without a colon, and trailing text.
  for (const char* bad : {"", "2024-05-01", "2024-05-01 12:30:00Z", "2024-05-01T12:30Z",
                          "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-04-31T00:00:00Z",
                          "2024-05-01T24:00:00Z", "2024-05-01T12:30:00", "2024-05-01T12:30:00.Z",
                          "2024-05-01T12:30:00+0200", "2024-05-01T12:30:00Z ", "May 1, 2024"})
    EXPECT_FALSE(isRfc3339(bad)) << bad;
}

/// A manifest with a field nested `depth` levels deep: "[[0]]", or objects when asked.
std::string nested(int depth, const std::string& open = "[", const std::string& close = "]") {
  // For example, nested(2) gives {"version":"1.2.0","deep":[[0]]}, which is three levels when the
  // manifest object is counted.
  std::string text = R"({"version":"1.2.0","deep":)";
  for (int i = 0; i < depth; ++i) text += open;
  text += "0";
  for (int i = 0; i < depth; ++i) text += close;
  return text + "}";
}

TEST(UpdateManifest, WhatCountsAsAManifest) {
  struct Case {
    std::string json;
    bool valid;
    std::string error = "";
  };
  // Only the pub_date case carries a message; the other invalid inputs leave the error empty.
  // Counting the manifest object as one level, nested(kMaxManifestDepth - 1) reaches exactly
  // kMaxManifestDepth levels and passes, one level more fails for arrays and for objects, and
  // brackets inside a string are not counted.
  const Case cases[] = {
      {R"({"version":"1.2.0","notes":"n","pub_date":"2024-05-01T12:30:00Z","url":"u","signature":"s"})",
       true},
      {R"({"version":"1.2.0","notes":null,"platforms":{}})", true},
      {R"({"version":"1.2.0"})", true},  // the installer entry is looked at only for an update
      {R"({"version":"v1.2.0"})", false},
      {R"({"version":1})", false},
      {R"({"notes":"no version"})", false},
      {R"({"version":"1.2.0","notes":5})", false},
      {R"({"version":"1.2.0","platforms":[]})", false},
      {R"(["1.2.0"])", false},
      {"<html>not json</html>", false},
      {R"({"version":"1.2.0","pub_date":"yesterday"})", false,
       "invalid value for `pub_date`: yesterday"},
      // Nesting: the manifest itself is one level. Brackets inside strings do not count.
      {nested(kMaxManifestDepth - 1), true},
      {nested(kMaxManifestDepth), false},
      {nested(kMaxManifestDepth, "{\"a\":", "}"), false},
      {nested(40000), false},
      {R"({"version":"1.2.0","notes":"\"[[[[)" + std::string(40000, '[') + "\"}", true},
  };
  for (const Case& c : cases) {
    // Preset to a non-empty value so that each case proves parseManifest overwrites the error,
    // clearing it on success.
    std::string error = "stale";
    auto m = parseManifest(c.json, error);
    EXPECT_EQ(m.has_value(), c.valid) << c.json.substr(0, 80);
    EXPECT_EQ(error, c.error) << c.json.substr(0, 80);
  }
  std::string error;
  auto m = parseManifest(
      R"({"version":"1.2.0-rc.1","notes":"Faster","pub_date":"2024-05-01T12:30:00Z"})", error);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->versionText, "1.2.0-rc.1");
  EXPECT_EQ(m->notes, "Faster");
  EXPECT_EQ(m->pubDate, "2024-05-01T12:30:00Z");
  // raw keeps the parsed JSON, so fields beyond the typed ones stay reachable.
  EXPECT_EQ(m->raw->at("notes"), "Faster");
}

TEST(UpdateManifest, InstallerEntryAndFallbackPlatforms) {
  const std::string fallback =
      "None of the fallback platforms `windows-x86_64-nsis, windows-x86_64` were found in the "
      "response `platforms` object";
  struct Case {
    const char* json;
    std::string url;  ///< "" when an error is expected
    std::string error = "";
  };
  // Top-level url and signature win over platforms. Otherwise the -nsis key is preferred to the
  // plain one, an -msi key is no fallback, entries that are not objects are skipped, a signature
  // that is not a string counts as unset, and a platform entry without url reports the url error.
  const Case cases[] = {
      {R"({"url":"https://a/top","signature":"c2ln","platforms":{"windows-x86_64":{"url":"https://a/p","signature":"x"}}})",
       "https://a/top"},
      {R"({"platforms":{"windows-x86_64":{"url":"https://a/x","signature":"x"},"windows-x86_64-nsis":{"url":"https://a/nsis","signature":"x"}}})",
       "https://a/nsis"},
      {R"({"platforms":{"windows-x86_64":{"url":"https://a/x","signature":"x"}}})", "https://a/x"},
      {R"({"platforms":{"windows-x86_64-msi":{"url":"https://a/m","signature":"x"}}})", "",
       fallback},
      {R"({"platforms":{"windows-x86_64":"https://a/x"}})", "", fallback},
      // An entry that is not an object is as good as missing.
      {R"({"platforms":{"windows-x86_64-nsis":"x","windows-x86_64":{"url":"https://a/x","signature":"x"}}})",
       "https://a/x"},
      {R"({"platforms":{"windows-x86_64-nsis":null,"windows-x86_64":{"url":"https://a/x","signature":"x"}}})",
       "https://a/x"},
      {R"({"platforms":{}})", "", fallback},
      {R"({"signature":"c2ln"})", "", "the `url` field was not set on the updater response"},
      {R"({"url":"https://a/top"})", "",
       "the `signature` field was not set on the updater response"},
      {R"({"url":"https://a/top","signature":7})", "",
       "the `signature` field was not set on the updater response"},
      {R"({})", "", "the `url` field was not set on the updater response"},
      {R"({"platforms":{"windows-x86_64":{"signature":"x"}}})", "",
       "the `url` field was not set on the updater response"},
  };
  // Only currentVersion is set; the fallback message shows that the default target looks up
  // windows-x86_64 keys.
  const UpdateTarget target{.currentVersion = "1.1.0"};
  for (const Case& c : cases) {
    std::string error;
    auto entry = selectInstaller(nlohmann::json::parse(c.json), target, error);
    EXPECT_EQ(entry ? entry->url : "", c.url) << c.json;
    EXPECT_EQ(error, c.error) << c.json;
  }
}

}  // namespace
}  // namespace korv
