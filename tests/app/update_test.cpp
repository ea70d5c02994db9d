// Self-update end to end: the real program, started as on Windows, against a local HTTPS
// update server with releases signed by the minisign program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/options.h"
#include "support/https_collector.h"
#include "support/minisign.h"
#include "support/run_program.h"

namespace korv {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// The prefix of the updater's stderr warning; the full line is this prefix followed by the error
// text.
constexpr const char* kWarning = "[updater] update check failed: ";
// The error expected when an update reaches the launch step on a machine that is not Windows.
constexpr const char* kRefused = "Windows installers can only be run on Windows";

// Each test gets its own folder, an HTTPS server for the manifest and installer, and two minisign
// keys. Only "release" is passed as the trusted key, so releases signed by "other" must fail
// verification.
class SelfUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::freshTempDir("self-update");
    fs::create_directories(dir_ / "tmp");
    server_ = std::make_unique<test::HttpsCollector>();
    ASSERT_EQ(server_->error(), "");
    key_ = test::makeMinisignKey(dir_, "release");
    other_ = test::makeMinisignKey(dir_, "other");
    ASSERT_FALSE(key_.secretKey.empty() || other_.secretKey.empty())
        << "minisign is needed (scripts/setup.sh installs it)";
    // The program's temporary folders go here, so what it leaves behind can be seen.
    if (const char* tmp = std::getenv("TMPDIR")) oldTmp_ = tmp;
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  }
  // TMPDIR goes back to its earlier value, or is removed if it had none, so that later tests do
  // not inherit this test's folder, which is deleted next.
  void TearDown() override {
    if (oldTmp_)
      setenv("TMPDIR", oldTmp_->c_str(), 1);
    else
      unsetenv("TMPDIR");
    server_.reset();
    fs::remove_all(dir_);
  }

  /// Publishes `version` with an NSIS installer signed by `key`.
  void release(const std::string& version, const test::MinisignKey& key) {
    // Writes the installer, signs it with `key`, and publishes latest.json with `version` and a
    // single windows-x86_64-nsis entry. That entry gives the download URL and the base64
    // signature. A later call overwrites both files.
    test::writeFile(server_->filesDir() / "setup.exe", installer_);
    const std::string sig = test::minisignSign(key, server_->filesDir() / "setup.exe");
    json m = {{"version", version},
              {"platforms",
               {{"windows-x86_64-nsis",
                 {{"url", server_->url("/files/setup.exe")}, {"signature", test::base64(sig)}}}}}};
    test::writeFile(server_->filesDir() / "latest.json", m.dump());
  }

  std::string args(const std::string& platform, const std::string& endpoint) const {
    return "--platform " + platform + " --update-endpoint " + endpoint + " --update-pubkey " +
           key_.publicKeyBase64 + " --ca-file " + server_->caFile();
  }
  std::string endpoint() const { return server_->url("/files/latest.json"); }

  /// Installer folders the program left in its temp folder.
  int installerFolders() const {
    int n = 0;
    for (auto& e : fs::directory_iterator(dir_ / "tmp"))
      n += e.path().filename().string().starts_with("korvanite-update-");
    return n;
  }

  fs::path dir_;
  std::unique_ptr<test::HttpsCollector> server_;
  test::MinisignKey key_, other_;
  std::optional<std::string> oldTmp_;
  // 50002 bytes starting with "MZ", compared byte for byte with the downloaded copy.
  const std::string installer_ = "MZ" + std::string(50000, '\x5a');
};

// Release 1.1.1 is newer than the running 1.1.0. It is downloaded into a subfolder of dir_/tmp,
// its signature is checked, and the launch is reached, where it is refused off Windows. That
// refusal leaves the state "failed" with kRefused.
TEST_F(SelfUpdate, NewerReleaseReachesTheLaunch) {
  release("1.1.1", key_);
  auto r = test::runProgram("settle 20000\ndump\n", args("Win32", endpoint()));
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 1u) << r.out;
  const json& u = r.dumps[0]["update"];
  EXPECT_EQ(u["state"], "failed");
  EXPECT_EQ(u["error"], kRefused);
  EXPECT_EQ(u["currentVersion"], "1.1.0");
  EXPECT_EQ(u["version"], "1.1.1");
  EXPECT_EQ(u["installerKind"], "nsis");
  const std::string path = u["installerPath"];
  EXPECT_EQ(test::readFile(path), installer_);
  EXPECT_EQ(fs::path(path).parent_path().parent_path(), dir_ / "tmp");
  // The installer's flags, then the program's own arguments as it was started.
  const auto command = u["command"].get<std::vector<std::string>>();
  // Layout: the installer path, its four flags, then the program's own arguments: --headless,
  // --script and the script path at index 7, followed by the options passed in args().
  ASSERT_GE(command.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(command.begin(), command.begin() + 5),
            (std::vector<std::string>{path, "/P", "/R", "/UPDATE", "/ARGS"}));
  EXPECT_EQ(command[5], "--headless");
  EXPECT_EQ(command[6], "--script");
  EXPECT_EQ(std::vector<std::string>(command.begin() + 8, command.begin() + 12),
            (std::vector<std::string>{"--platform", "Win32", "--update-endpoint", endpoint()}));
  EXPECT_EQ(u["progress"]["received"], installer_.size());
  EXPECT_TRUE(u["progress"]["finished"]);
  EXPECT_NE(r.err.find(kWarning + std::string(kRefused)), std::string::npos) << r.err;
}

// Expected outcomes: the same version gives "none". A foreign key or an http endpoint gives
// "failed" with the quoted error. Linux and Mac stay "idle". In no case may an installer path or
// installer folder appear.
TEST_F(SelfUpdate, NoUpdateRefusalsAndOtherPlatforms) {
  struct Case {
    const char* name;
    std::string version;
    const test::MinisignKey* signer;
    std::string platform;
    std::string endpoint;  ///< "" for the server's manifest
    std::string state;
    std::string error;  ///< "" for none
  };
  const Case cases[] = {
      {"same version", "1.1.0", &key_, "Win32", "", "none", ""},
      {"another key", "1.1.1", &other_, "Win32", "", "failed",
       "The signature was created with a different key than the one provided"},
      {"http endpoint", "1.1.1", &key_, "Win32", "http://127.0.0.1:9/korvanite/latest.json",
       "failed", "The configured updater endpoint must use a secure protocol like `https`."},
      {"Linux", "1.1.1", &key_, "Linux_x86_64", "", "idle", ""},
      {"Mac", "1.1.1", &key_, "MacIntel", "", "idle", ""},
  };
  for (const Case& c : cases) {
    release(c.version, *c.signer);
    auto r = test::runProgram("settle 20000\ndump\n",
                              args(c.platform, c.endpoint.empty() ? endpoint() : c.endpoint));
    ASSERT_EQ(r.code, 0) << c.name << r.err;
    const json& u = r.dumps.at(0)["update"];
    EXPECT_EQ(u["state"], c.state) << c.name;
    EXPECT_EQ(u["error"], c.error.empty() ? json() : json(c.error)) << c.name;
    // The warning appears on stderr exactly when an error is expected, and then with that error's
    // text.
    EXPECT_EQ(r.err.find(kWarning) != std::string::npos, !c.error.empty()) << c.name << r.err;
    if (!c.error.empty()) {
      EXPECT_NE(r.err.find(kWarning + c.error), std::string::npos) << c.name;
    }
    EXPECT_TRUE(u["installerPath"].is_null()) << c.name;
    EXPECT_EQ(installerFolders(), 0) << c.name;
  }
}

// parseOptions rejects either update option unless --headless is given. With --headless, an empty
// endpoint is accepted and kept as empty.
TEST(UpdateOptions, OnlyForHeadlessRuns) {
  std::string error;
  EXPECT_FALSE(parseOptions({"--update-endpoint", "https://a/b"}, error));
  EXPECT_EQ(error, "--update-endpoint and --update-pubkey are for --headless runs only");
  EXPECT_FALSE(parseOptions({"--update-pubkey", "x", "--size", "800x600"}, error));
  auto o = parseOptions({"--headless", "--update-endpoint", "", "--update-pubkey", "k"}, error);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->updateEndpoint, "");
  EXPECT_EQ(o->updatePubkey, "k");
}

}  // namespace
}  // namespace korv
