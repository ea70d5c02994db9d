// The whole update flow against a local HTTPS update server, with releases signed by the
// minisign program: check, download, verify, write and the launch (which Linux refuses).
#include "host/update/updater.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <functional>
#include <thread>

#include "host/net/http_client.h"
#include "support/https_collector.h"
#include "support/minisign.h"
#include "support/run_program.h"
#include "support/zip_builder.h"

namespace korv {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using test::base64;
using namespace std::chrono_literals;

// Launching an installer is refused off Windows with this error, so even a complete update ends
// "failed" with it, after the download and verification have succeeded.
constexpr const char* kRefused = "Windows installers can only be run on Windows";
// These arguments reappear in the expected installer and msiexec commands.
const std::vector<std::string> kArgs = {"--headless", "--platform", "Win32"};

/// Runs `work` on a thread with a 1 MiB stack, half of what a Windows program gets, so that
/// a recursion growing with the input overflows here as it would there.
void onSmallStack(std::function<void()> work) {
  // A raw pthread is used so the stack size can be set; std::thread gives no way to choose it.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 1 << 20);
  pthread_t thread;
  const auto run = [](void* w) -> void* {
    (*static_cast<std::function<void()>*>(w))();
    return nullptr;
  };
  // &work stays valid because pthread_join below waits for the thread before work goes out of
  // scope.
  ASSERT_EQ(pthread_create(&thread, &attr, run, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// One HTTPS server and both keys are shared by the whole suite (static members), with files served
// from the server's own directory; only temp_ is fresh per test.
class UpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new test::HttpsCollector();
    served_ = server_->filesDir();
    key_ = test::makeMinisignKey(served_, "release");
    other_ = test::makeMinisignKey(served_, "other");
  }
  static void TearDownTestSuite() { delete server_; }
  void SetUp() override {
    // A server that failed to start would make every case fail for the wrong reason.
    ASSERT_EQ(server_->error(), "");
    ASSERT_FALSE(key_.secretKey.empty() || other_.secretKey.empty())
        << "minisign is needed (scripts/setup.sh installs it)";
    temp_ = test::freshTempDir("update-temp");
  }
  void TearDown() override { fs::remove_all(temp_); }

  /// Serves `bytes` as /files/NAME and returns its signature file, signed by `key`.
  static std::string serve(const std::string& name, const std::string& bytes,
                           const test::MinisignKey& key, bool legacy = false) {
    // The signature is made after the write, so it matches the bytes now served; rewriting the
    // file later leaves a stale signature.
    test::writeFile(served_ / name, bytes);
    return test::minisignSign(key, served_ / name, legacy);
  }
  static std::string url(const std::string& path) { return server_->url(path); }

  // currentVersion 1.1.0 is what manifest versions are compared with; the short check timeout and
  // stall limit keep the hang and stall cases well within run's 15 s limit.
  UpdateSettings settings(std::vector<std::string> endpoints) const {
    UpdateSettings s;
    s.endpoints = std::move(endpoints);
    s.publicKey = key_.publicKeyBase64;
    s.target.currentVersion = "1.1.0";
    s.programArgs = kArgs;
    s.tempRoot = temp_;
    s.systemRoot = "C:\\Windows";
    s.checkTimeoutMs = 1500;
    s.stallMs = 1000;
    return s;
  }

  /// Runs the update as the game does (check, then download and install) until it settles;
  /// returns the update's dump and every failure reported to the caller.
  json run(UpdateSettings s, std::vector<std::string>* failures = nullptr) {
    HttpClient http({server_->caFile()});
    bool exited = false;
    // The exit callback is never expected to run, as no installer can start here.
    Updater updater(http, std::move(s), [&] { exited = true; });
    std::vector<std::string> reported;
    updater.check([&](const std::optional<UpdateRecord>& update, const std::string& error) {
      if (!error.empty()) reported.push_back(error);
      if (update)
        updater.downloadAndInstall([&](const std::string& error) { reported.push_back(error); });
    });
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (updater.busy() && std::chrono::steady_clock::now() < end) {
      http.poll();
      updater.poll();
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(updater.busy());
    EXPECT_FALSE(exited);  // nothing can be installed here
    if (failures) *failures = reported;
    // Each failing run reports exactly one error, which must equal the updater's stored error.
    EXPECT_LE(reported.size(), 1u);
    if (updater.state() == UpdateState::Failed) {
      EXPECT_EQ(reported.at(0), updater.error());
    }
    return updater.toJson();
  }

  // With an empty key the entry's url and signature sit at the manifest's top level; otherwise
  // they are nested under platforms[key].
  static std::string manifest(const std::string& version, const json& entry,
                              const std::string& key = "") {
    json m = {
        {"version", version}, {"notes", "Sharper hexes"}, {"pub_date", "2026-12-01T10:00:00Z"}};
    if (key.empty())
      m.update(entry);
    else
      m["platforms"] = {{key, entry}};
    return m.dump();
  }
  static json entry(const std::string& file, const std::string& sig) {
    // The manifest's signature field holds the whole minisign signature file in Base64.
    return {{"url", url("/files/" + file)}, {"signature", base64(sig)}};
  }

  static inline fs::path served_;
  static inline test::HttpsCollector* server_ = nullptr;
  static inline test::MinisignKey key_, other_;
  fs::path temp_;
};

// The success path: an "MZ" file of 200,002 bytes is fetched, verified and written, and only the
// launch is refused.
TEST_F(UpdaterTest, NewerReleaseIsDownloadedVerifiedAndLaunched) {
  const std::string exe = "MZ" + std::string(200000, 'k');
  const std::string sig = serve("setup-1.1.1.exe", exe, key_);
  test::writeFile(served_ / "latest.json", manifest("1.1.1", entry("setup-1.1.1.exe", sig)));

  std::vector<std::string> failures;
  json u = run(settings({url("/files/latest.json")}), &failures);
  EXPECT_EQ(u["state"], "failed");
  EXPECT_EQ(u["error"], kRefused);
  EXPECT_EQ(failures, std::vector<std::string>{kRefused});
  EXPECT_EQ(u["currentVersion"], "1.1.0");
  EXPECT_EQ(u["version"], "1.1.1");
  EXPECT_EQ(u["date"], "2026-12-01T10:00:00Z");
  EXPECT_EQ(u["body"], "Sharper hexes");
  EXPECT_EQ(u["installerKind"], "nsis");
  const std::string path = u["installerPath"];
  EXPECT_EQ(test::readFile(path), exe);
  // The installer is written in a subdirectory of temp_, so its grandparent is temp_.
  EXPECT_EQ(fs::path(path).parent_path().parent_path(), temp_);
  EXPECT_EQ(u["command"],
            json({path, "/P", "/R", "/UPDATE", "/ARGS", "--headless", "--platform", "Win32"}));
  EXPECT_EQ(u["progress"], json({{"started", true},
                                 {"contentLength", exe.size()},
                                 {"received", exe.size()},
                                 {"finished", true}}));
}

// Every case must end "failed" with its exact message, with no installer path or command and temp_
// left empty.
TEST_F(UpdaterTest, EveryWayToFailEndsWithItsErrorAndNothingWritten) {
  const std::string exe = "MZ release 1.1.1";
  const std::string sig = serve("good.exe", exe, key_);
  const std::string legacySig = serve("legacy.exe", exe, key_, true);
  const std::string otherSig = serve("other.exe", exe, other_);
  std::string flipped = exe;
  flipped[5] ^= 0x01;
  const std::string flippedSig = serve("flipped.exe", exe, key_);
  // flipped.exe is rewritten after signing, so flippedSig signs the original bytes.
  test::writeFile(served_ / "flipped.exe", flipped);  // signed before the flip
  std::string badComment = sig;
  // "\ntrusted comment: " is 18 characters, so +18 is the first character of the comment text,
  // whose low bit is flipped.
  badComment[badComment.find("\ntrusted comment: ") + 18] ^= 0x01;
  std::string badSig = sig;
  // Changes the 30th character of the signature line, swapping A and B so the character always
  // differs.
  badSig[badSig.find('\n') + 30] = badSig[badSig.find('\n') + 30] == 'A' ? 'B' : 'A';
  // The archive is built in temp_ and then deleted, so temp_ is empty again before the runs check
  // that nothing was written.
  const std::string slip = test::makeZip(temp_ / "slip.zip", {{"../../evil.exe", exe}});
  fs::remove(temp_ / "slip.zip");
  const std::string slipSig = serve("slip.zip", slip, key_);
  // The literal is split because \x7fE would read E as another hex digit of the escape.
  const std::string elfSig = serve("elf.bin",
                                   "\x7f"
                                   "ELF",
                                   key_);

  const std::string fallback =
      "None of the fallback platforms `windows-x86_64-nsis, windows-x86_64` were found in the "
      "response `platforms` object";
  const std::string noManifest = "Could not fetch a valid release JSON from the remote";
  const std::string failed = "The signature verification failed";
  // Empty endpoints mean the case's own manifest URL; {""} stands for no endpoints at all.
  struct Case {
    const char* name;
    std::string manifest;
    std::string error;
    std::vector<std::string> endpoints = {};  ///< default: the case's own manifest
  };
  const Case cases[] = {
      {"msi-only platforms", manifest("1.1.1", entry("good.exe", sig), "windows-x86_64-msi"),
       fallback},
      {"another key", manifest("1.1.1", entry("other.exe", otherSig)),
       "The signature was created with a different key than the one provided"},
      {"a flipped byte in the file", manifest("1.1.1", entry("flipped.exe", flippedSig)), failed},
      {"a flipped byte in the signature", manifest("1.1.1", entry("good.exe", badSig)), failed},
      {"a changed trusted comment", manifest("1.1.1", entry("good.exe", badComment)), failed},
      {"a legacy signature of another file", manifest("1.1.1", entry("flipped.exe", legacySig)),
       failed},
      {"a signature that is not Base64",
       manifest("1.1.1", {{"url", url("/files/good.exe")}, {"signature", "%%% not base64 %%%"}}),
       "The update signature is not valid Base64"},
      {"a truncated signature file",
       manifest("1.1.1", entry("good.exe", sig.substr(0, sig.rfind("trusted comment")))),
       "Invalid encoding in minisign data"},
      {"a zip-slip archive", manifest("1.1.1", entry("slip.zip", slipSig)),
       "the update archive holds an unsafe name: ../../evil.exe"},
      {"an unknown installer format", manifest("1.1.1", entry("elf.bin", elfSig)),
       "invalid updater binary format"},
      {"a missing installer",
       manifest("1.1.1", {{"url", url("/files/gone.exe")}, {"signature", base64(sig)}}),
       "Download request failed with status: 404"},
      {"an http installer URL",
       manifest("1.1.1", {{"url", "http://127.0.0.1:9/x.exe"}, {"signature", base64(sig)}}),
       "the installer URL must use https: http://127.0.0.1:9/x.exe"},
      {"a download that stalls",
       manifest("1.1.1", {{"url", url("/stall-body/good.exe")}, {"signature", base64(sig)}}),
       "Download failed: Timeout was reached"},
      {"a bad pub_date", R"({"version":"1.1.1","pub_date":"tomorrow"})",
       "invalid value for `pub_date`: tomorrow"},
      {"no endpoints", "", "Updater does not have any endpoints set.", {""}},
      {"an http endpoint",
       "",
       "The configured updater endpoint must use a secure protocol like `https`.",
       {"http://127.0.0.1:9/korvanite/latest.json"}},
      {"no manifest at any endpoint",
       "",
       noManifest,
       {url("/status/500"), url("/files/elf.bin"), url("/stall-headers/latest.json")}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own manifest file, caseN.json, so no case reads another's manifest.
    const std::string name = "case" + std::to_string(n++) + ".json";
    test::writeFile(served_ / name, c.manifest);
    std::vector<std::string> endpoints = c.endpoints;
    if (endpoints.empty()) endpoints = {url("/files/" + name)};
    // The {""} marker becomes an empty list, the "no endpoints" case.
    if (endpoints == std::vector<std::string>{""}) endpoints.clear();
    json u = run(settings(endpoints));
    EXPECT_EQ(u["state"], "failed") << c.name;
    EXPECT_EQ(u["error"], c.error) << c.name;
    EXPECT_TRUE(u["installerPath"].is_null()) << c.name;
    EXPECT_TRUE(u["command"].is_null()) << c.name;
    EXPECT_TRUE(fs::is_empty(temp_)) << c.name;
  }
  // Installers are written two levels below temp_, so "../../evil.exe" followed from there would
  // land beside temp_.
  EXPECT_FALSE(fs::exists(temp_.parent_path() / "evil.exe"));
}

// Same and older versions give "none"; endpoints are tried in order, and the {{...}} placeholders,
// also when percent-encoded, are filled in before fetching.
TEST_F(UpdaterTest, ReleasesFoundOrNot) {
  const std::string exe = "MZ fallback entry";
  const std::string sig = serve("fallback.exe", exe, key_, true);
  const std::string msi = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "package";
  const std::string zip =
      test::makeZip(temp_ / "z.zip", {{"notes.txt", "n"}, {"Korvanite.msi", msi}});
  fs::remove(temp_ / "z.zip");
  const std::string zipSig = serve("release.zip", zip, key_);
  // Both top-level and platform-keyed manifests, and endpoints with placeholders.
  test::writeFile(served_ / "same.json", manifest("1.1.0", entry("gone.exe", sig)));
  // A prerelease of 1.1.0 sorts below 1.1.0, so this is no update either.
  test::writeFile(served_ / "older.json", manifest("1.1.0-rc.2", entry("gone.exe", sig)));
  test::writeFile(served_ / "windows-x86_64.json",
                  manifest("1.1.1", entry("fallback.exe", sig), "windows-x86_64"));
  test::writeFile(served_ / "zip-1.1.0.json",
                  manifest("1.2.0-beta.1", entry("release.zip", zipSig)));

  for (const char* none : {"/files/same.json", "/files/older.json"}) {
    json u = run(settings({url(none)}));
    EXPECT_EQ(u["state"], "none") << none;
    EXPECT_TRUE(u["error"].is_null()) << none;
    // gone.exe does not exist, so any download attempt would have failed the run.
    EXPECT_FALSE(u["progress"]["started"]) << none;  // the missing installer was never asked for
  }

  // The 404 endpoint is skipped; {{target}} and {{arch}} become windows and x86_64, naming
  // windows-x86_64.json, whose entry is under that platform key.
  json u = run(settings({url("/status/404"), url("/files/{{target}}-%7B%7Barch%7D%7D.json")}));
  EXPECT_EQ(u["error"], kRefused);
  EXPECT_EQ(test::readFile(u["installerPath"].get<std::string>()), exe);

  // {{current_version}} becomes 1.1.0, naming zip-1.1.0.json; its 1.2.0-beta.1 is newer, and the
  // .msi inside the zip is chosen over notes.txt.
  u = run(settings({url("/files/zip-{{current_version}}.json")}));
  EXPECT_EQ(u["error"], kRefused);
  EXPECT_EQ(u["installerKind"], "msi");
  const std::string path = u["installerPath"];
  EXPECT_EQ(fs::path(path).filename(), "Korvanite.msi");
  EXPECT_EQ(test::readFile(path), msi);
  // The msiexec path is built from systemRoot (C:\Windows).
  EXPECT_EQ(u["command"], json({"C:\\Windows\\System32\\msiexec.exe", "/i", "\"" + path + "\"",
                                "/passive", "/promptrestart", "AUTOLAUNCHAPP=True",
                                "LAUNCHAPPARGS=\"--headless --platform Win32\""}));
}

// A newer release whose manifest nests 40,000 arrays deep in one field is no release; the
// check, made on a small stack, ends with that error rather than a crash.
TEST_F(UpdaterTest, DeeplyNestedManifestIsNoRelease) {
  const std::string sig = serve("deep.exe", "MZ deep", key_);
  const int depth = 40000;
  // substr(1) drops the manifest's opening brace, so the deep field becomes the first member of
  // that same object.
  test::writeFile(served_ / "deep.json", R"({"deep":)" + std::string(depth, '[') +
                                             std::string(depth, ']') + "," +
                                             manifest("1.1.1", entry("deep.exe", sig)).substr(1));
  json u;
  // run is made on the 1 MiB stack so a parser recursing once per bracket would crash here instead
  // of passing.
  onSmallStack([&] { u = run(settings({url("/files/deep.json")})); });
  EXPECT_EQ(u["state"], "failed");
  EXPECT_EQ(u["error"], "Could not fetch a valid release JSON from the remote");
  // No download starts, since the manifest is rejected as a whole.
  EXPECT_FALSE(u["progress"]["started"]);
}

// An update server that accepts and misbehaves, at the manifest or at the installer: every
// attempt ends in its own failure, within the limits, and nothing is written.
TEST_F(UpdaterTest, HostileServerEndsTheUpdateInItsFailure) {
  const std::string sig = serve("hostile.exe", "MZ hostile", key_);
  struct Case {
    const char* fault;
    const char* downloadError;  // after "Download failed: "; null: any error
  };
  // hang and trickle must hit the timeout; endless must hit the size limit; for reset only the
  // "Download failed: " prefix is checked.
  const Case cases[] = {
      {"hang", "Timeout was reached"},
      {"trickle", "Timeout was reached"},
      {"endless", "the answer is larger than 4194304 bytes"},
      {"reset", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string faultUrl = url(std::string("/fault/") + c.fault);
    UpdateSettings s = settings({faultUrl});
    // 4 << 20 is 4194304, the limit named in the endless case's message.
    s.maxInstallerBytes = 4 << 20;
    // First the fault URL serves the manifest itself, which yields no valid release.
    json u = run(s);
    EXPECT_EQ(u["state"], "failed");
    EXPECT_EQ(u["error"], "Could not fetch a valid release JSON from the remote");

    const std::string name = std::string("hostile-") + c.fault + ".json";
    test::writeFile(served_ / name,
                    manifest("1.1.1", {{"url", faultUrl}, {"signature", base64(sig)}}));
    // Then the manifest is valid and the fault is at its installer URL, so the failure comes from
    // the download.
    s.endpoints = {url("/files/" + name)};
    u = run(s);
    EXPECT_EQ(u["state"], "failed");
    const std::string error = u["error"];
    if (c.downloadError) {
      EXPECT_EQ(error, std::string("Download failed: ") + c.downloadError);
    } else {
      EXPECT_TRUE(error.starts_with("Download failed: ")) << error;
    }
    EXPECT_FALSE(u["progress"]["finished"].get<bool>());
    EXPECT_TRUE(fs::is_empty(temp_));
  }
}

}  // namespace
}  // namespace korv
