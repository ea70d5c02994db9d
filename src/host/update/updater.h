// Updater: the self-update's state machine. check() asks the update server for a newer
// release; downloadAndInstall() fetches the installer, verifies its minisign signature, writes
// it into a private folder and starts it, then asks the program to exit. Network and file work
// run off the game thread; every callback and state change happens inside poll() or the
// HttpClient's poll(), on the game thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/update/installer.h"
#include "host/update/manifest.h"

namespace korv {

class HttpClient;
class StateDump;
struct HttpProgress;
struct HttpResponse;

struct UpdateSettings {
  std::vector<std::string> endpoints;  ///< release manifest URLs, https only
  std::string publicKey;               ///< Base64 of the minisign public-key file
  UpdateTarget target;
  std::vector<std::string> programArgs;   ///< passed on to the installed program
  std::filesystem::path tempRoot;         ///< where private installer folders go
  std::optional<std::string> systemRoot;  ///< %SYSTEMROOT%, for msiexec.exe
  int checkTimeoutMs = 30000;             ///< whole manifest request, ms
  int connectTimeoutMs = 10000;           ///< ms
  int stallMs = 30000;                    ///< a download this slow this long is abandoned, ms
  long minBytesPerSecond = 1024;          ///< the slowest download kept, bytes/s over stallMs
  std::size_t maxManifestBytes = 256 << 10;
  std::size_t maxInstallerBytes = std::size_t{512} << 20;
  ZipLimits zip;
};

/// The build's settings: endpoint and public key from the build, this program's target, the
/// system's temp folder and SYSTEMROOT.
UpdateSettings defaultUpdateSettings(std::vector<std::string> programArgs);

enum class UpdateState { Idle, Checking, None, Downloading, Verifying, Installing, Failed };

/// "idle", "checking", ...
const char* updateStateName(UpdateState state);

/// A newer release, as check() reports it.
struct UpdateRecord {
  std::string currentVersion;
  std::string version;
  std::optional<std::string> date;                ///< `pub_date`
  std::optional<std::string> body;                ///< `notes`
  std::shared_ptr<const nlohmann::json> rawJson;  ///< the whole manifest, never null
};

/// Download progress as the dump shows it.
struct UpdateProgress {
  bool started = false;
  std::optional<std::uint64_t> contentLength;  ///< bytes, when the server said
  std::uint64_t received = 0;                  ///< bytes
  bool finished = false;
};

class Updater {
 public:
  using CheckDone =
      std::function<void(const std::optional<UpdateRecord>& update, const std::string& error)>;
  using InstallDone = std::function<void(const std::string& error)>;

  /// `exitProgram` runs after the installer started: the program's before-exit work and exit 0.
  Updater(HttpClient& http, UpdateSettings settings, std::function<void()> exitProgram);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  /// Asks the endpoints in order. `done` gets the release when it is newer than ours, none
  /// when it is not, or an error.
  void check(CheckDone done);

  /// Installs the release the last check() found. `done` runs only when installing failed;
  /// on success the program is asked to exit instead.
  void downloadAndInstall(InstallDone done);

  /// Takes up the result of the verify-and-write work. Call once a frame.
  void poll();

  /// True while a request or the verify-and-write work is under way.
  bool busy() const;

  UpdateState state() const { return state_; }
  const std::string& error() const { return error_; }

  /// The `update` section of the state dump.
  nlohmann::json toJson() const;
  void addDump(StateDump& dump);

 private:
  struct Written {
    std::string error;
    std::optional<InstallerFile> file;
  };

  std::pair<std::string, std::string> userAgent() const;
  void askEndpoint(size_t index);
  void onManifest(size_t index, HttpResponse response);
  void onDownload(HttpResponse response);
  void onProgress(const HttpProgress& p);
  /// Runs on a worker; of this object it reads only the settings, which never change.
  Written verifyAndWrite(const std::string& bytes, const std::string& signature);
  void install(const InstallerFile& file);
  void fail(const std::string& error);

  HttpClient& http_;
  UpdateSettings settings_;
  std::function<void()> exitProgram_;
  UpdateState state_ = UpdateState::Idle;
  std::string error_;
  CheckDone checkDone_;
  InstallDone installDone_;
  std::optional<ReleaseManifest> release_;
  std::optional<InstallerEntry> entry_;
  UpdateProgress progress_;
  std::optional<InstallerFile> installer_;
  std::vector<std::string> command_;
  int requests_ = 0;  ///< requests in flight
  std::future<Written> job_;
  std::atomic<bool> verified_{false};
};

}  // namespace korv
