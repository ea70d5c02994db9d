// libcurl multi handle on one worker thread; finished requests and download progress wait in
// a queue that poll() drains on the game thread.
#include "host/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <unordered_map>

namespace korv {
namespace {

using Clock = std::chrono::steady_clock;

/// Progress is handed on at most this often, so a big download does not flood the queue.
constexpr auto kProgressEvery = std::chrono::milliseconds(50);

}  // namespace

// One request from submit to its final event: the unique_ptr moves from submit into
// Shared::incoming, then into Shared::active while curl runs it, and finish hands it to complete,
// which moves `done` into a queued Event before the Transfer is freed.
struct HttpClient::Transfer {
  HttpClient::RequestId id = 0;
  // Set by submit so that collectBody, which gets only the Transfer from curl, can reach
  // Shared::onBody.
  HttpClient::Shared* shared = nullptr;
  std::string url;
  std::string postBody;
  bool isGet = false;
  HttpGet req;  ///< a POST uses its headers and timeoutMs
  std::function<void(const HttpProgress&)> progress;
  std::function<void(HttpResponse)> done;
  // Created in start and freed in finish; its CURLOPT_PRIVATE points back at this Transfer.
  CURL* easy = nullptr;
  // Built in start; finish frees it only after the easy handle is cleaned up, because curl reads
  // the list during the transfer.
  curl_slist* headers = nullptr;
  // Worker-only state of a GET's body.
  bool answered = false;  ///< the first body bytes came
  bool success = false;   ///< the answer is a 2xx
  // Set by onBody when the body passes req.maxBytes; collect then reports the size instead of
  // curl's write error.
  bool tooLarge = false;
  std::string body;
  // Body bytes appended since the last Progress event; flushProgress sends them as one event and
  // zeroes this.
  std::uint64_t unreported = 0;
  // Time of the Started event or of the last flush; onBody compares it with kProgressEvery.
  Clock::time_point reportedAt;
};

namespace {

using Transfer = HttpClient::Transfer;

/// A queued call for the game thread; `completes` marks a request's final `done`.
struct Event {
  // Holds copies of the callbacks and their arguments, so it can run in poll after the Transfer is
  // gone.
  std::function<void()> run;
  // poll lowers pending_ only for these events, so progress events never change pending().
  bool completes = false;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

/// A header that could smuggle in another header line or request is refused.
bool headersAreClean(const Headers& headers) {
  // Rejects CR, LF or NUL anywhere in the string.
  auto hasBreak = [](const std::string& s) {
    return s.find_first_of("\r\n", 0) != s.npos || s.find('\0') != s.npos;
  };
  for (const auto& [name, value] : headers) {
    if (name.empty() || hasBreak(name) || hasBreak(value)) return false;
    // curl sends the line as "name: value", so a colon, space or tab in the name would change
    // which header the server reads.
    if (name.find_first_of(": \t") != std::string::npos) return false;
  }
  return true;
}

// Write callback for a POST: the answer body is dropped, and returning the full count lets curl go
// on with the transfer.
size_t discardBody(char*, size_t size, size_t count, void*) {
  return size * count;
}

// Declared here because its body calls Shared::onBody, which is only declared further down.
size_t collectBody(char* data, size_t size, size_t count, void* user);

}  // namespace

bool isHttpsUrl(const std::string& url) {
  static constexpr char kScheme[] = "https://";
  if (url.size() <= sizeof kScheme - 1) return false;
  for (size_t i = 0; i < sizeof kScheme - 1; ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  return url[sizeof kScheme - 1] != '/';
}

// State shared by the game thread and the worker: incoming, aborts, events, stopping and deadline
// are read and written only under mutex. The worker holds its own shared_ptr to this, so the
// object outlives a detached worker.
struct HttpClient::Shared {
  std::mutex mutex;
  std::vector<std::unique_ptr<Transfer>> incoming;
  std::vector<RequestId> aborts;
  std::vector<Event> events;
  bool stopping = false;
  Clock::time_point deadline;
  // submit pre-increments it, so the first id is 1 and 0 is never a request's id.
  std::atomic<RequestId> nextId{0};
  std::string caFile;
  CURLM* multi = nullptr;
  // run sets this as its last step; shutdown waits on exitedFuture with a time limit, since a
  // thread join cannot time out.
  std::promise<void> exited;
  std::future<void> exitedFuture = exited.get_future();

  // Worker-only state.
  std::unordered_map<RequestId, std::unique_ptr<Transfer>> active;

  void run();
  void start(std::unique_ptr<Transfer> t);
  void setGetOptions(Transfer& t);
  void finish(RequestId id, HttpResponse response);
  void collect();
  bool onBody(Transfer& t, const char* data, size_t n);
  void report(Transfer& t, HttpProgress event);
  void flushProgress(Transfer& t);
  void complete(std::unique_ptr<Transfer> t, HttpResponse response);
};

namespace {

// curl's write callback for a GET; any return other than size*count makes curl end the transfer
// with a write error, which is how onBody stops an oversized body.
size_t collectBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  return t->shared->onBody(*t, data, size * count) ? size * count : 0;
}

// A response with ok false and status 0, carrying only the reason.
HttpResponse failure(std::string error) {
  HttpResponse r;
  r.error = std::move(error);
  return r;
}

}  // namespace

// Does nothing for a GET without a progress callback; the lock is needed because poll swaps out
// events on the game thread.
void HttpClient::Shared::report(Transfer& t, HttpProgress event) {
  if (!t.progress) return;
  std::lock_guard lock(mutex);
  events.push_back({[fn = t.progress, event] { fn(event); }, false});
}

// Sends the bytes counted since the last event as one Progress event: e.g. ten 16384-byte chunks
// within 50 ms become one event with chunkLength 163840.
void HttpClient::Shared::flushProgress(Transfer& t) {
  if (t.unreported == 0) return;
  report(t, {HttpProgress::Kind::Progress, std::nullopt, t.unreported});
  t.unreported = 0;
  t.reportedAt = Clock::now();
}

/// The first bytes decide whether the body is kept: only a success's, and only within the cap.
bool HttpClient::Shared::onBody(Transfer& t, const char* data, size_t n) {
  // The first call: by now the status code is known, so it decides once whether the body is kept.
  if (!t.answered) {
    t.answered = true;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    t.success = status >= 200 && status < 300;
    // A non-2xx body is accepted but not stored, so curl finishes normally and collect reports
    // "status N".
    if (!t.success) return true;
    curl_off_t length = -1;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // A Content-Length above the cap ends the transfer before any byte is stored: maxBytes 1048576
    // and Content-Length 2000000 sets tooLarge. An unknown length (-1) or 0 skips this, and the
    // check below catches an oversized body as it arrives.
    if (length > 0 && static_cast<std::uint64_t>(length) > t.req.maxBytes) {
      t.tooLarge = true;
      return false;
    }
    // Kind defaults to Started; contentLength stays empty when the server sent no length.
    HttpProgress started;
    if (length >= 0) started.contentLength = static_cast<std::uint64_t>(length);
    report(t, started);
    t.reportedAt = Clock::now();
  }
  if (!t.success) return true;
  // Written as a subtraction so it cannot overflow; body.size() never exceeds maxBytes, so it
  // cannot wrap. With maxBytes 100, 90 bytes stored and a 20-byte chunk: 20 > 10, so tooLarge.
  if (n > t.req.maxBytes - t.body.size()) {
    t.tooLarge = true;
    return false;
  }
  t.body.append(data, n);
  t.unreported += n;
  // At most one Progress event per 50 ms; complete flushes whatever is left.
  if (Clock::now() - t.reportedAt >= kProgressEvery) flushProgress(t);
  return true;
}

void HttpClient::Shared::setGetOptions(Transfer& t) {
  CURL* easy = t.easy;
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  // A zero or negative setting becomes 1 ms rather than reaching curl.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::max(1, t.req.connectTimeoutMs)));
  // timeoutMs of 0 or less sets no overall limit.
  if (t.req.timeoutMs > 0)
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(t.req.timeoutMs));
  // curl counts a stall in whole seconds: slower than the floor for that long. A floor above
  // 1 byte/s also ends a server that trickles a byte now and then to look alive.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, t.req.minBytesPerSecond));
  // Rounds up to whole seconds, at least 1: stallMs 30000 gives 30 s, 1500 gives 2 s, 0 gives 1 s.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(std::max(1, (t.req.stallMs + 999) / 1000)));
}

// Runs on the worker: it sets the options both kinds share, then the GET or POST ones, and
// registers the handle.
void HttpClient::Shared::start(std::unique_ptr<Transfer> t) {
  CURL* easy = curl_easy_init();
  if (!easy) {
    // The Transfer is not in active yet, so complete queues its failure directly.
    complete(std::move(t), failure("cannot start a transfer"));
    return;
  }
  t->easy = easy;
  for (const auto& [name, value] : t->req.headers) {
    // "Name;" is curl's way to send a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    t->headers = curl_slist_append(t->headers, line.c_str());
  }
  curl_easy_setopt(easy, CURLOPT_URL, t->url.c_str());
  // The first request and every redirect are limited to https, matching what isHttpsUrl lets in.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  // Checks the server's certificate chain and that its name matches the host.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // An empty caFile leaves curl's default CA bundle.
  if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
  // curl must not use signals on this worker thread.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // collect reads this back to find the Transfer of a finished easy handle.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
  if (t->isGet) {
    setGetOptions(*t);
  } else {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(t->postBody.size()));
    // curl reads the body straight from postBody, which the Transfer owns until finish frees it.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->postBody.data());
    // A POST always has an overall timeout of at least 1 ms.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(1, t->req.timeoutMs)));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discardBody);
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
  const RequestId id = t->id;
  // Put into active before add_handle, so finish can find and clean it up if adding fails.
  active.emplace(id, std::move(t));
  if (curl_multi_add_handle(multi, easy) != CURLM_OK)
    finish(id, failure("cannot start a transfer"));
}

// Only a successful GET gets Started (if not sent), the remaining Progress and Finished events,
// then its body; a POST or a failure queues only `done`.
void HttpClient::Shared::complete(std::unique_ptr<Transfer> t, HttpResponse response) {
  if (t->isGet && response.ok) {
    // With an empty body onBody never ran, so Started is sent here to keep the
    // Started-then-Finished order.
    if (!t->answered) report(*t, {HttpProgress::Kind::Started, 0, 0});  // an empty body
    flushProgress(*t);
    report(*t, {HttpProgress::Kind::Finished, std::nullopt, 0});
    response.body = std::move(t->body);
  }
  std::lock_guard lock(mutex);
  // mutable lets the response be moved into fn; the event is marked as completing so poll lowers
  // pending_.
  events.push_back({[fn = std::move(t->done), r = std::move(response)]() mutable {
                      if (fn) fn(std::move(r));
                    },
                    true});
}

// The one exit for a transfer in active, used by abort, collect, a failed add_handle and shutdown;
// an id already finished or never seen is ignored.
void HttpClient::Shared::finish(RequestId id, HttpResponse response) {
  auto it = active.find(id);
  if (it == active.end()) return;
  std::unique_ptr<Transfer> t = std::move(it->second);
  active.erase(it);
  // The easy handle is taken out of the multi handle before it is cleaned up.
  curl_multi_remove_handle(multi, t->easy);
  curl_easy_cleanup(t->easy);
  t->easy = nullptr;
  curl_slist_free_all(t->headers);
  complete(std::move(t), std::move(response));
}

/// Hands every transfer curl reports as done to finish().
void HttpClient::Shared::collect() {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    // Only CURLMSG_DONE messages carry a transfer's result.
    if (msg->msg != CURLMSG_DONE) continue;
    Transfer* t = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
    if (!t) continue;
    HttpResponse r;
    // Read even on failure; it stays 0 when no answer came.
    curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &r.status);
    const CURLcode result = msg->data.result;
    // tooLarge goes first because curl reports it only as a write error; then a curl error; then a
    // non-2xx status.
    if (t->tooLarge)
      r.error = "the answer is larger than " + std::to_string(t->req.maxBytes) + " bytes";
    else if (result != CURLE_OK)
      r.error = curl_easy_strerror(result);
    else if (r.status < 200 || r.status >= 300)
      r.error = "status " + std::to_string(r.status);
    r.ok = r.error.empty();
    if (!r.ok) {
      std::fprintf(stderr, "[net] warning: %s %s failed: %s\n", t->isGet ? "GET" : "POST",
                   t->url.c_str(), r.error.c_str());
    }
    finish(t->id, std::move(r));
  }
}

// Each pass takes the queued work under the lock and does all curl work outside it, so submit,
// abort and poll never wait on the network.
void HttpClient::Shared::run() {
  for (;;) {
    std::vector<std::unique_ptr<Transfer>> starting;
    std::vector<RequestId> aborting;
    bool stop;
    Clock::time_point stopAt;
    {
      std::lock_guard lock(mutex);
      starting.swap(incoming);
      aborting.swap(aborts);
      stop = stopping;
      stopAt = deadline;
    }
    // Starts come before aborts, so an abort queued in the same pass as its request finds it in
    // active.
    for (auto& t : starting) start(std::move(t));
    for (RequestId id : aborting) finish(id, failure("aborted"));
    int running = 0;
    curl_multi_perform(multi, &running);
    collect();
    // After shutdown the loop goes on until no transfer is left or the deadline has passed; it is
    // checked after collect so transfers done in this pass complete normally.
    if (stop && (active.empty() || Clock::now() >= stopAt)) break;
    // Sleeps up to 100 ms, or less when curl_multi_wakeup is called from submit, abort or
    // shutdown.
    curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  if (!active.empty()) {
    std::fprintf(stderr, "[net] warning: abandoning %zu request(s) at exit\n", active.size());
  }
  while (!active.empty()) finish(active.begin()->first, failure("abandoned at exit"));
  curl_multi_cleanup(multi);
  multi = nullptr;
  // Releases shutdown's wait.
  exited.set_value();
}

HttpClient::HttpClient(Options options) : options_(std::move(options)) {
  static std::once_flag once;
  // curl_global_init is not thread-safe, so it runs once per process under call_once.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  shared_ = std::make_shared<Shared>();
  shared_->caFile = options_.caFile;
  shared_->multi = curl_multi_init();
  if (!shared_->multi) {
    std::fprintf(stderr, "[net] warning: cannot start the HTTP client; requests will fail\n");
    // No worker: with stopped_ set, submit queues a "refused" failure for every request.
    stopped_ = true;
    return;
  }
  // The worker owns a reference so that, if it must be left behind at exit, it stays valid.
  worker_ = std::thread([shared = shared_] { shared->run(); });
}

HttpClient::~HttpClient() {
  shutdown();
}

// Counts the request as pending even when refused, since a refusal still queues a completing event
// that poll counts down.
HttpClient::RequestId HttpClient::submit(std::unique_ptr<Transfer> t, bool valid) {
  const RequestId id = t->id = ++shared_->nextId;
  t->shared = shared_.get();
  ++pending_;
  if (!valid) std::fprintf(stderr, "[net] warning: refused to send to %s\n", t->url.c_str());
  std::lock_guard lock(shared_->mutex);
  // A refused request, or one after shutdown, never reaches curl; its `done` gets "refused" at the
  // next poll.
  if (!valid || stopped_) {
    auto done = std::move(t->done);
    shared_->events.push_back({[done] {
                                 if (done) done(failure("refused"));
                               },
                               true});
  } else {
    shared_->incoming.push_back(std::move(t));
    // Wakes the worker from curl_multi_poll so the request starts without waiting out its 100 ms.
    curl_multi_wakeup(shared_->multi);
  }
  return id;
}

HttpClient::RequestId HttpClient::post(HttpRequest req, std::function<void(bool ok)> done) {
  auto t = std::make_unique<Transfer>();
  // Validated before the fields are moved out of req.
  const bool valid = isHttpsUrl(req.url) && headersAreClean(req.headers);
  t->url = std::move(req.url);
  t->postBody = std::move(req.body);
  t->req.headers = std::move(req.headers);
  t->req.timeoutMs = req.timeoutMs;
  // Reduces the full response to the bool the POST caller asked for.
  t->done = [done = std::move(done)](HttpResponse r) {
    if (done) done(r.ok);
  };
  return submit(std::move(t), valid);
}

HttpClient::RequestId HttpClient::get(HttpGet req,
                                      std::function<void(const HttpProgress&)> progress,
                                      std::function<void(HttpResponse)> done) {
  auto t = std::make_unique<Transfer>();
  const bool valid = isHttpsUrl(req.url) && headersAreClean(req.headers);
  t->isGet = true;
  // The URL is copied before req is moved, so start and collect use t->url for both GET and POST.
  t->url = req.url;
  t->req = std::move(req);
  t->progress = std::move(progress);
  t->done = std::move(done);
  return submit(std::move(t), valid);
}

// Any id is queued, known or not; the worker's finish ignores ids not in active. After shutdown
// nothing is queued.
void HttpClient::abort(RequestId id) {
  if (stopped_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->aborts.push_back(id);
  curl_multi_wakeup(shared_->multi);
}

void HttpClient::poll() {
  std::vector<Event> ready;
  {
    std::lock_guard lock(shared_->mutex);
    // Swapped out so callbacks run without the lock, and a `done` that calls post or get can take
    // it again.
    ready.swap(shared_->events);
  }
  for (Event& e : ready) {
    if (e.completes && pending_ > 0) --pending_;
    e.run();
  }
}

std::size_t HttpClient::pending() const {
  return pending_;
}

void HttpClient::shutdown(int graceMs) {
  // No worker, because the constructor failed or an earlier shutdown joined or detached it: only
  // marks the client stopped.
  if (!worker_.joinable()) {
    stopped_ = true;
    return;
  }
  if (graceMs < 0) graceMs = options_.shutdownGraceMs;
  {
    std::lock_guard lock(shared_->mutex);
    stopped_ = true;
    shared_->stopping = true;
    // run reads this deadline on its next pass.
    shared_->deadline = Clock::now() + std::chrono::milliseconds(graceMs);
    curl_multi_wakeup(shared_->multi);
  }
  // A transfer stuck where curl cannot interrupt it (name lookup) must not hang the exit.
  const auto limit = std::chrono::milliseconds(graceMs + 500);
  if (shared_->exitedFuture.wait_for(limit) == std::future_status::ready) {
    worker_.join();
  } else {
    std::fprintf(stderr, "[net] warning: HTTP worker did not stop in time; leaving it\n");
    // The worker's own shared_ptr keeps Shared alive after this client is destroyed.
    worker_.detach();
  }
}

}  // namespace korv
