// libcurl multi handle on one worker thread; finished requests wait in a queue that poll()
// drains on the game thread.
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

struct Transfer {
  HttpClient::RequestId id = 0;
  HttpRequest req;
  std::function<void(bool)> done;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
};

struct Finished {
  std::function<void(bool)> done;
  bool ok = false;
};

/// A header that could smuggle in another header line or request is refused.
bool headersAreClean(const HttpRequest& req) {
  auto hasBreak = [](const std::string& s) {
    return s.find_first_of("\r\n", 0) != s.npos || s.find('\0') != s.npos;
  };
  for (const auto& [name, value] : req.headers) {
    if (name.empty() || hasBreak(name) || hasBreak(value)) return false;
    if (name.find_first_of(": \t") != std::string::npos) return false;
  }
  return true;
}

size_t discardBody(char*, size_t size, size_t count, void*) {
  return size * count;
}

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

struct HttpClient::Shared {
  std::mutex mutex;
  std::vector<std::unique_ptr<Transfer>> incoming;
  std::vector<RequestId> aborts;
  std::vector<Finished> finished;
  bool stopping = false;
  Clock::time_point deadline;
  std::atomic<RequestId> nextId{0};
  std::string caFile;
  CURLM* multi = nullptr;
  std::promise<void> exited;
  std::future<void> exitedFuture = exited.get_future();

  // Worker-only state.
  std::unordered_map<RequestId, std::unique_ptr<Transfer>> active;

  void run();
  void start(std::unique_ptr<Transfer> t);
  void finish(RequestId id, bool ok);
  void collect();
};

void HttpClient::Shared::start(std::unique_ptr<Transfer> t) {
  CURL* easy = curl_easy_init();
  if (!easy) {
    std::lock_guard lock(mutex);
    finished.push_back({std::move(t->done), false});
    return;
  }
  t->easy = easy;
  for (const auto& [name, value] : t->req.headers) {
    // "Name;" is curl's way to send a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    t->headers = curl_slist_append(t->headers, line.c_str());
  }
  curl_easy_setopt(easy, CURLOPT_URL, t->req.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->req.body.size()));
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->req.body.data());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(1, t->req.timeoutMs)));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discardBody);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
  const RequestId id = t->id;
  active.emplace(id, std::move(t));
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) finish(id, false);
}

void HttpClient::Shared::finish(RequestId id, bool ok) {
  auto it = active.find(id);
  if (it == active.end()) return;
  std::unique_ptr<Transfer> t = std::move(it->second);
  active.erase(it);
  curl_multi_remove_handle(multi, t->easy);
  curl_easy_cleanup(t->easy);
  curl_slist_free_all(t->headers);
  std::lock_guard lock(mutex);
  finished.push_back({std::move(t->done), ok});
}

/// Hands every transfer curl reports as done to finish().
void HttpClient::Shared::collect() {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    Transfer* t = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
    if (!t) continue;
    long status = 0;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
    const CURLcode result = msg->data.result;
    const bool ok = result == CURLE_OK && status >= 200 && status < 300;
    if (!ok) {
      std::fprintf(stderr, "[net] warning: POST %s failed: %s (status %ld)\n", t->req.url.c_str(),
                   curl_easy_strerror(result), status);
    }
    finish(t->id, ok);
  }
}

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
    for (auto& t : starting) start(std::move(t));
    for (RequestId id : aborting) finish(id, false);
    int running = 0;
    curl_multi_perform(multi, &running);
    collect();
    if (stop && (active.empty() || Clock::now() >= stopAt)) break;
    curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  if (!active.empty()) {
    std::fprintf(stderr, "[net] warning: abandoning %zu request(s) at exit\n", active.size());
  }
  while (!active.empty()) finish(active.begin()->first, false);
  curl_multi_cleanup(multi);
  multi = nullptr;
  exited.set_value();
}

HttpClient::HttpClient(Options options) : options_(std::move(options)) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  shared_ = std::make_shared<Shared>();
  shared_->caFile = options_.caFile;
  shared_->multi = curl_multi_init();
  if (!shared_->multi) {
    std::fprintf(stderr, "[net] warning: cannot start the HTTP client; requests will fail\n");
    stopped_ = true;
    return;
  }
  // The worker owns a reference so that, if it must be left behind at exit, it stays valid.
  worker_ = std::thread([shared = shared_] { shared->run(); });
}

HttpClient::~HttpClient() {
  shutdown();
}

HttpClient::RequestId HttpClient::post(HttpRequest req, std::function<void(bool ok)> done) {
  const RequestId id = ++shared_->nextId;
  ++pending_;
  const bool valid = isHttpsUrl(req.url) && headersAreClean(req);
  if (!valid) {
    std::fprintf(stderr, "[net] warning: refused to send to %s\n", req.url.c_str());
  }
  auto t = std::make_unique<Transfer>();
  t->id = id;
  t->req = std::move(req);
  t->done = std::move(done);
  std::lock_guard lock(shared_->mutex);
  if (!valid || stopped_) {
    shared_->finished.push_back({std::move(t->done), false});
  } else {
    shared_->incoming.push_back(std::move(t));
    curl_multi_wakeup(shared_->multi);
  }
  return id;
}

void HttpClient::abort(RequestId id) {
  if (stopped_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->aborts.push_back(id);
  curl_multi_wakeup(shared_->multi);
}

void HttpClient::poll() {
  std::vector<Finished> ready;
  {
    std::lock_guard lock(shared_->mutex);
    ready.swap(shared_->finished);
  }
  pending_ -= std::min(pending_, ready.size());
  for (Finished& f : ready) {
    if (f.done) f.done(f.ok);
  }
}

std::size_t HttpClient::pending() const {
  return pending_;
}

void HttpClient::shutdown(int graceMs) {
  if (!worker_.joinable()) {
    stopped_ = true;
    return;
  }
  if (graceMs < 0) graceMs = options_.shutdownGraceMs;
  {
    std::lock_guard lock(shared_->mutex);
    stopped_ = true;
    shared_->stopping = true;
    shared_->deadline = Clock::now() + std::chrono::milliseconds(graceMs);
    curl_multi_wakeup(shared_->multi);
  }
  // A transfer stuck where curl cannot interrupt it (name lookup) must not hang the exit.
  const auto limit = std::chrono::milliseconds(graceMs + 500);
  if (shared_->exitedFuture.wait_for(limit) == std::future_status::ready) {
    worker_.join();
  } else {
    std::fprintf(stderr, "[net] warning: HTTP worker did not stop in time; leaving it\n");
    worker_.detach();
  }
}

}  // namespace korv
