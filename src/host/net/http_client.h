// HTTPS POST for telemetry and GET for the updater: requests run on one worker thread; results
// and download progress come back on the game thread through poll(), which never blocks.
//
// Only https URLs are sent, redirects are followed only to https, and the server's certificate
// and host name are always checked. A request may outlive the scene that sent it.
// post, get, abort, poll and shutdown belong to one thread (the game thread).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

struct HttpGet {
  std::string url;                                           ///< must start with https://
  std::vector<std::pair<std::string, std::string>> headers;  ///< name, value
  std::size_t maxBytes = 1 << 20;  ///< a longer body abandons the request, bytes
  int timeoutMs = 0;               ///< whole request in ms; 0: no limit
  int connectTimeoutMs = 10000;    ///< connection and TLS handshake, ms
  int stallMs = 30000;  ///< abandoned when slower than minBytesPerSecond this long, ms (whole s)
  long minBytesPerSecond = 1;  ///< the slowest transfer kept, bytes/s averaged over stallMs
};

struct HttpResponse {
  bool ok = false;    ///< 2xx and the whole body arrived
  long status = 0;    ///< HTTP status; 0 when no answer came
  std::string body;   ///< GET only: the body of a 2xx answer
  std::string error;  ///< why it failed ("" when ok), for logs
};

/// Download progress of a GET, in order: Started once the answer is a success, then Progress
/// with the bytes that arrived since the last event, then Finished when the body is complete.
struct HttpProgress {
  enum class Kind { Started, Progress, Finished } kind = Kind::Started;
  std::optional<std::uint64_t> contentLength;  ///< Started: from Content-Length, when sent
  std::uint64_t chunkLength = 0;               ///< Progress: bytes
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

  /// Sends a GET. `progress` (may be empty) and then `done` run inside later poll()s; `done`
  /// runs once, with ok only for a 2xx answer whose body fits `maxBytes`.
  RequestId get(HttpGet req, std::function<void(const HttpProgress&)> progress,
                std::function<void(HttpResponse)> done);

  /// Stops a request that has not finished yet; its `done` gets false. Unknown ids are ignored.
  void abort(RequestId id);

  /// Runs the progress events and `done`s that are due, on the calling thread. Never waits.
  void poll();

  /// Number of requests whose `done` has not run yet.
  std::size_t pending() const;

  /// Lets requests in flight finish for up to `graceMs` (Options value when negative), then
  /// abandons the rest (their `done` gets false at the next poll()). Later posts fail.
  void shutdown(int graceMs = -1);

  struct Shared;
  struct Transfer;

 private:
  RequestId submit(std::unique_ptr<Transfer> t, bool valid);

  Options options_;
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
  std::size_t pending_ = 0;
  bool stopped_ = false;
};

}  // namespace korv
