// The self-update flow: check → download → verify → write → launch, each step reporting back
// on the game thread; the first failure ends the attempt with its reason.
#include "host/update/updater.h"

#include <chrono>
#include <cstdlib>
#include <utility>

#include "engine/core/utf8_path.h"
#include "host/net/http_client.h"
#include "host/product.h"
#include "host/state_dump.h"
#include "host/update/launcher.h"
#include "host/update/minisign.h"

#ifndef KORV_UPDATE_ENDPOINT
// An undefined endpoint becomes an empty string, which defaultUpdateSettings detects by its first
// character.
#define KORV_UPDATE_ENDPOINT ""
#endif
#ifndef KORV_UPDATE_PUBKEY
#define KORV_UPDATE_PUBKEY ""
#endif

namespace korv {
namespace {

// Reported once every endpoint has failed or returned no manifest.
constexpr const char* kNoManifest = "Could not fetch a valid release JSON from the remote";

// Turns an absent optional into JSON null for the dump.
template <class T>
nlohmann::json orNull(const std::optional<T>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

// An empty string shows as null, so a cleared error_ dumps as null.
nlohmann::json orNull(const std::string& s) {
  return s.empty() ? nlohmann::json(nullptr) : nlohmann::json(s);
}

}  // namespace

UpdateSettings defaultUpdateSettings(std::vector<std::string> programArgs) {
  UpdateSettings s;
  // With no endpoint built in, endpoints stays empty and check() hands that list to
  // checkEndpoints.
  if (*KORV_UPDATE_ENDPOINT) s.endpoints = {KORV_UPDATE_ENDPOINT};
  s.publicKey = KORV_UPDATE_PUBKEY;
  s.target.currentVersion = std::string(product::version());
  s.target.bundleType = product::kInstallerKind;
  s.programArgs = std::move(programArgs);
  // The error_code overload keeps a missing temp folder from throwing; tempRoot then stays empty
  // and verifyAndWrite reports it.
  std::error_code ec;
  s.tempRoot = std::filesystem::temp_directory_path(ec);
  // Set only when the variable exists and is non-empty.
  if (const char* root = std::getenv("SYSTEMROOT"); root && *root) s.systemRoot = root;
  return s;
}

const char* updateStateName(UpdateState state) {
  switch (state) {
    case UpdateState::Idle:
      return "idle";
    case UpdateState::Checking:
      return "checking";
    case UpdateState::None:
      return "none";
    case UpdateState::Downloading:
      return "downloading";
    case UpdateState::Verifying:
      return "verifying";
    case UpdateState::Installing:
      return "installing";
    case UpdateState::Failed:
      return "failed";
  }
  // Reached only for a value outside the enumerators.
  return "idle";
}

Updater::Updater(HttpClient& http, UpdateSettings settings, std::function<void()> exitProgram)
    : http_(http), settings_(std::move(settings)), exitProgram_(std::move(exitProgram)) {}

// A verify-and-write still running is waited for: it writes into this object.
Updater::~Updater() {
  // The worker writes verified_ and reads settings_, so destruction blocks until verifyAndWrite
  // returns.
  if (job_.valid()) job_.wait();
}

// A new check clears the previous release and entry, so downloadAndInstall refuses until this
// check has found a release.
void Updater::check(CheckDone done) {
  checkDone_ = std::move(done);
  state_ = UpdateState::Checking;
  error_.clear();
  release_.reset();
  entry_.reset();
  if (std::string error = checkEndpoints(settings_.endpoints); !error.empty()) return fail(error);
  askEndpoint(0);
}

std::pair<std::string, std::string> Updater::userAgent() const {
  return {"User-Agent", std::string(product::kName) + "/" + settings_.target.currentVersion};
}

void Updater::askEndpoint(size_t index) {
  // Past the last endpoint the check fails; with two endpoints, index 2 ends it.
  if (index >= settings_.endpoints.size()) return fail(kNoManifest);
  HttpGet req;
  req.url = expandEndpoint(settings_.endpoints[index], settings_.target);
  req.headers = {{"Accept", "application/json"}, userAgent()};
  req.maxBytes = settings_.maxManifestBytes;
  req.timeoutMs = settings_.checkTimeoutMs;
  req.connectTimeoutMs = settings_.connectTimeoutMs;
  req.stallMs = settings_.stallMs;
  req.minBytesPerSecond = settings_.minBytesPerSecond;
  // Counts requests in flight for busy(); each callback decrements it first.
  ++requests_;
  http_.get(std::move(req), nullptr,
            [this, index](HttpResponse r) { onManifest(index, std::move(r)); });
}

void Updater::onManifest(size_t index, HttpResponse response) {
  --requests_;
  // A failed response moves on to the next endpoint instead of ending the check.
  if (!response.ok) return askEndpoint(index + 1);
  std::string error;
  auto manifest = parseManifest(response.body, error);
  // A parse error ends the whole check, while no manifest and no error tries the next endpoint.
  if (!error.empty()) return fail(error);
  if (!manifest) return askEndpoint(index + 1);
  // If our own version does not parse, the comparison is skipped and any release counts as newer.
  const auto current = SemVer::parse(settings_.target.currentVersion);
  if (current && manifest->version <= *current) {
    state_ = UpdateState::None;
    // std::exchange empties checkDone_ before the call, so done runs once and a later fail()
    // cannot call it again.
    if (auto done = std::exchange(checkDone_, nullptr)) done(std::nullopt, "");
    return;
  }
  auto entry = selectInstaller(*manifest->raw, settings_.target, error);
  if (!entry) return fail(error);
  release_ = std::move(manifest);
  entry_ = std::move(entry);
  // release_ and entry_ are set before done runs, so the callback may call downloadAndInstall at
  // once.
  if (auto done = std::exchange(checkDone_, nullptr))
    done(UpdateRecord{settings_.target.currentVersion, release_->versionText, release_->pubDate,
                      release_->notes, release_->raw},
         "");
}

void Updater::downloadAndInstall(InstallDone done) {
  // Stored first so that the failures below reach the caller.
  installDone_ = std::move(done);
  if (!entry_) return fail("there is no update to install");
  state_ = UpdateState::Downloading;
  progress_ = {};
  if (!isHttpsUrl(entry_->url)) return fail("the installer URL must use https: " + entry_->url);
  HttpGet req;
  req.url = entry_->url;
  req.headers = {{"Accept", "application/octet-stream"}, userAgent()};
  // Unlike the manifest request, no timeoutMs is set here; the size cap and the stall rule bound
  // the download.
  req.maxBytes = settings_.maxInstallerBytes;
  req.connectTimeoutMs = settings_.connectTimeoutMs;
  req.stallMs = settings_.stallMs;
  req.minBytesPerSecond = settings_.minBytesPerSecond;
  ++requests_;
  http_.get(
      std::move(req), [this](const HttpProgress& p) { onProgress(p); },
      [this](HttpResponse r) { onDownload(std::move(r)); });
}

void Updater::onProgress(const HttpProgress& p) {
  switch (p.kind) {
    // Started records the length the server gave; Progress adds up chunk lengths into received.
    case HttpProgress::Kind::Started:
      progress_.started = true;
      progress_.contentLength = p.contentLength;
      break;
    case HttpProgress::Kind::Progress:
      progress_.received += p.chunkLength;
      break;
    case HttpProgress::Kind::Finished:
      progress_.finished = true;
      break;
  }
}

void Updater::onDownload(HttpResponse response) {
  --requests_;
  if (!response.ok) {
    // A nonzero status outside 2xx is reported as an HTTP status; status 0 means no HTTP answer,
    // so the transport error text is used.
    if (response.status != 0 && (response.status < 200 || response.status >= 300))
      return fail("Download request failed with status: " + std::to_string(response.status));
    return fail("Download failed: " + response.error);
  }
  state_ = UpdateState::Verifying;
  verified_ = false;
  // The body is moved and the signature copied into the task, so the worker touches neither the
  // response nor entry_.
  job_ = std::async(std::launch::async,
                    [this, bytes = std::move(response.body), signature = entry_->signature] {
                      return verifyAndWrite(bytes, signature);
                    });
}

// Verification comes first; nothing touches the disk unless it passed.
Updater::Written Updater::verifyAndWrite(const std::string& bytes, const std::string& signature) {
  // out.file stays empty on every error, which poll() treats as failure.
  Written out;
  out.error = verifyMinisign(bytes, signature, settings_.publicKey);
  if (!out.error.empty()) return out;
  // Atomic because poll() reads it on the game thread while the write still runs, to show
  // Installing early.
  verified_ = true;
  if (settings_.tempRoot.empty()) {
    out.error = "there is no temporary folder to write the installer to";
    return out;
  }
  out.file = writeInstaller(bytes, settings_.tempRoot, out.error, settings_.zip);
  return out;
}

void Updater::poll() {
  if (!job_.valid()) return;
  if (verified_ && state_ == UpdateState::Verifying) state_ = UpdateState::Installing;
  // A zero wait makes poll() return at once while the work runs.
  if (job_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  // get() leaves job_ invalid, so busy() turns false and later polls return at the first check.
  Written done = job_.get();
  if (!done.file) return fail(done.error);
  state_ = UpdateState::Installing;
  install(*done.file);
}

void Updater::install(const InstallerFile& file) {
  installer_ = file;
  // Kept in command_ so the dump shows what was launched.
  command_ = installCommand(file, settings_.programArgs, settings_.systemRoot);
  if (std::string error = launchInstaller(command_); !error.empty()) return fail(error);
  // The program is asked to exit only after a successful launch; installDone_ is never called on
  // success.
  if (exitProgram_) exitProgram_();
}

void Updater::fail(const std::string& error) {
  state_ = UpdateState::Failed;
  error_ = error;
  // Whoever asked hears of it once.
  if (auto done = std::exchange(installDone_, nullptr)) return done(error);
  if (auto done = std::exchange(checkDone_, nullptr)) done(std::nullopt, error);
}

bool Updater::busy() const {
  return requests_ > 0 || job_.valid();
}

nlohmann::json Updater::toJson() const {
  nlohmann::json command = nullptr;
  if (!command_.empty()) command = command_;
  nlohmann::json j = {
      {"state", updateStateName(state_)},
      {"currentVersion", settings_.target.currentVersion},
      {"version", release_ ? nlohmann::json(release_->versionText) : nlohmann::json(nullptr)},
      {"date", release_ ? orNull(release_->pubDate) : nullptr},
      {"body", release_ ? orNull(release_->notes) : nullptr},
      {"error", orNull(error_)},
      {"installerKind", installer_ ? nlohmann::json(installerKindName(installer_->kind)) : nullptr},
      {"installerPath", installer_ ? nlohmann::json(utf8FromPath(installer_->path)) : nullptr},
      {"command", command},
      {"progress",
       {{"started", progress_.started},
        {"contentLength", orNull(progress_.contentLength)},
        {"received", progress_.received},
        {"finished", progress_.finished}}}};
  return j;
}

void Updater::addDump(StateDump& dump) {
  // The registered function reads this object each time the dump runs.
  dump.add([this](nlohmann::json& root) { root["update"] = toJson(); });
}

}  // namespace korv
