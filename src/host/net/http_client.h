// HTTPS POST for telemetry and the updater: requests run on one worker thread; results come
// back on the game thread through poll(), which never blocks.
//
// Only https URLs are sent, redirects are followed only to https, and the server's certificate
// and host name are always checked. A request may outlive the scene that sent it.
// post, abort, poll and shutdown belong to one thread (the game thread).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace korv {

/// True for an absolute https URL with a host (the scheme in any case).
bool isHttpsUrl(const std::string& url);

struct HttpRequest {
  std::string url;                                           ///< must start with https://
  std::vector<std::pair<std::string, std::string>> headers;  ///< name, value
  std::string body;
  int timeoutMs = 10000;  ///< whole request, connect included, in ms
};

struct HttpClientOptions {
  /// CA bundle file (PEM) to verify servers with, in place of the system's; for tests.
  std::string caFile;
  /// How long requests still in flight at shutdown may take to finish, in ms.
  int shutdownGraceMs = 1500;
};

class HttpClient {
 public:
  using RequestId = std::uint64_t;

  using Options = HttpClientOptions;

  explicit HttpClient(Options options = {});
  /// shutdown(), then drops results no poll() has delivered yet.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// Sends `req` as a POST. `done` runs once, inside a later poll(): true for a 2xx answer;
  /// false for anything else (bad URL, network error, timeout, abort, non-2xx).
  RequestId post(HttpRequest req, std::function<void(bool ok)> done);

  /// Stops a request that has not finished yet; its `done` gets false. Unknown ids are ignored.
  void abort(RequestId id);

  /// Runs the `done` of every finished request on the calling thread. Never waits.
  void poll();

  /// Number of posted requests whose `done` has not run yet.
  std::size_t pending() const;

  /// Lets requests in flight finish for up to `graceMs` (Options value when negative), then
  /// abandons the rest (their `done` gets false at the next poll()). Later posts fail.
  void shutdown(int graceMs = -1);

  struct Shared;

 private:
  Options options_;
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
  std::size_t pending_ = 0;
  bool stopped_ = false;
};

}  // namespace korv
