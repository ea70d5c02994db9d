/*
 * Runs the telemetry collector: runCollector blocks the stop signals, opens and migrates the
 * database, builds the server, the Ingest handler and the Dashboard, binds, and only then starts
 * Retention and prints the port before serving. Each POST of an event goes through Ingest::handle:
 * per-address limit, content checks, parsing, per-install limit, then EventStore::store. Ingest,
 * the Dashboard and the Retention thread share one EventStore. parseOptions reports bad arguments
 * by throwing std::invalid_argument.
 */
#include "collector.h"

#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "dashboard.h"
#include "event_store.h"
#include "rate_limit.h"

#ifndef KORV_COLLECTOR_WEB_DIR
// Without a build setting the dashboard's files come from "web", relative to the working
// directory.
#define KORV_COLLECTOR_WEB_DIR "web"
#endif

namespace collector {
namespace {

using httplib::Request;
using httplib::Response;

// GET, PUT, DELETE and PATCH on this path get 405 from routeEvents; POST goes to Ingest.
constexpr const char* kEventsPath = "/korvanite/telemetry/v1/events";

// Handlers write `return answer(...)` to end early, as it returns void.
void answer(Response& res, int status, const std::string& reason) {
  res.status = status;
  res.set_content(reason + "\n", "text/plain; charset=utf-8");
}

// The end is trimmed before the start: "  a b \n" gives "a b".
std::string trimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t b = 0;
  while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  return s.substr(b);
}

/// The address a request came from: the peer, or behind our own proxy the address it saw.
std::string clientAddress(const Request& req, bool trustProxy) {
  if (trustProxy && req.has_header("X-Forwarded-For")) {
    const std::string all = req.get_header_value("X-Forwarded-For");
    return trimmed(all.substr(all.rfind(',') == std::string::npos ? 0 : all.rfind(',') + 1));
  }
  return req.remote_addr;
}

class Ingest {
 public:
  Ingest(EventStore& store, const Options& o)
      : store_(store),
        perInstall_(o.ratePerInstall),
        perAddress_(o.ratePerAddress),
        trustProxy_(o.trustProxy) {}

  void handle(const Request& req, Response& res) {
    const int64_t now = nowMs();
    // The address limit runs before any parsing, so refused floods cost no JSON work; with
    // trustProxy off, all clients behind one proxy share the proxy's budget.
    if (!perAddress_.allow(clientAddress(req, trustProxy_), now)) {
      res.set_header("Retry-After", "60");
      return answer(res, 429, "too many requests from this address");
    }
    if (!isJsonContentType(req.get_header_value("Content-Type")))
      return answer(res, 415, "Content-Type must be application/json");
    // httplib's payload limit only bounds reading; this is the events' own limit.
    if (req.body.size() > kMaxBodyBytes) return answer(res, 413, "body larger than 8 KiB");
    Parsed p = parseEvent(req.body);
    if (!p.event) return answer(res, 400, "bad event: " + p.error);
    // The per-install limit needs the parsed installId, so an event refused here was still parsed.
    if (!perInstall_.allow(p.event->installId, now)) {
      res.set_header("Retry-After", "60");
      return answer(res, 429, "too many events from this install");
    }
    try {
      // A new event gets 204 with no body, a repeated one 200 with a note; both are success to the
      // client.
      if (store_.store(*p.event, req.body, now) == EventStore::Stored::Duplicate)
        return answer(res, 200, "duplicate, stored before");
      res.status = 204;
    } catch (const DbUnavailable& e) {
      std::cerr << "collector: " << e.what() << "\n";
      res.set_header("Retry-After", "5");
      answer(res, 503, "storage unavailable, try again");
    } catch (const std::exception& e) {
      std::cerr << "collector: " << e.what() << "\n";
      answer(res, 500, "storage error");
    }
  }

 private:
  EventStore& store_;
  RateLimiter perInstall_, perAddress_;
  bool trustProxy_;
};

/// Drops old events at start and every hour, while the server runs.
class Retention {
 public:
  // With months at 0 or below no thread starts, and the destructor's joinable check skips the
  // join.
  Retention(EventStore& store, int months) : store_(store), months_(months) {
    if (months_ <= 0) return;
    thread_ = std::thread([this] {
      std::unique_lock lock(m_);
      // The first prune runs at once; wait_for then returns false after each hour, pruning again,
      // and true once stop_ is set. The lock is held while pruning, so the destructor waits for a
      // prune under way.
      do {
        try {
          const std::string dropped = store_.prune(months_, nowMs());
          if (!dropped.empty()) std::cerr << "collector: retention dropped " << dropped << "\n";
        } catch (const std::exception& e) {
          std::cerr << "collector: retention: " << e.what() << "\n";
        }
      } while (!stop_cv_.wait_for(lock, std::chrono::hours(1), [this] { return stop_; }));
    });
  }
  // stop_ is set under the mutex before the notify, so the thread cannot test the predicate and
  // then miss the wake-up.
  ~Retention() {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    stop_cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  EventStore& store_;
  int months_;
  std::mutex m_;
  std::condition_variable stop_cv_;
  bool stop_ = false;
  std::thread thread_;
};

// Serves as both post-routing and error handler: it fills only an empty body with a status of 400
// or more, such as httplib's own 413 or 404; Ingest's texts stay as they are.
void defaultReasons(const Request&, Response& res) {
  if (!res.body.empty() || res.status < 400) return;
  const char* reason = res.status == 413   ? "body too large"
                       : res.status == 404 ? "not found"
                       : res.status == 405 ? "method not allowed"
                                           : "refused";
  answer(res, res.status, reason);
}

/// From the file's first line, or the environment; at least 16 characters, or none at all.
std::string readAdminToken(const std::string& file) {
  // No file and no variable, or only whitespace, gives an empty token, which turns the dashboard
  // off rather than failing.
  std::string token;
  if (!file.empty()) {
    std::ifstream in(file);
    if (!in) throw std::invalid_argument("cannot read " + file);
    std::getline(in, token);
  } else if (const char* env = std::getenv("KORV_COLLECTOR_ADMIN_TOKEN")) {
    token = env;
  }
  token = trimmed(token);
  // Sixteen characters pass; one to fifteen throw.
  if (!token.empty() && token.size() < 16)
    throw std::invalid_argument("the admin token must have at least 16 characters");
  return token;
}

}  // namespace

// Every error, and "--help" with an empty message, is thrown as std::invalid_argument; the return
// is always empty.
std::string parseOptions(int argc, char** argv, Options& o) {
  std::string tokenFile;
  o.webDir = KORV_COLLECTOR_WEB_DIR;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
      return argv[++i];
    };
    // The whole value must parse and lie within [lo, hi]: "60" passes, "60x" and "" throw; callers
    // casting to int truncate, so "--threads 2.9" gives 2.
    auto number = [&](double lo, double hi) {
      const std::string v = next();
      char* end = nullptr;
      const double d = std::strtod(v.c_str(), &end);
      if (v.empty() || *end || d < lo || d > hi) throw std::invalid_argument(a + ": bad number");
      return d;
    };
    if (a == "--db")
      o.db = next();
    else if (a == "--listen") {
      const std::string v = next();
      const size_t colon = v.rfind(':');
      if (colon == std::string::npos) throw std::invalid_argument("--listen wants HOST:PORT");
      o.host = v.substr(0, colon);
      o.port = std::atoi(v.c_str() + colon + 1);
    } else if (a == "--cert")
      o.certFile = next();
    else if (a == "--key")
      o.keyFile = next();
    else if (a == "--retention-months")
      o.retentionMonths = static_cast<int>(number(0, 1200));
    else if (a == "--rate-install")
      o.ratePerInstall = number(0, 1e9);
    else if (a == "--rate-address")
      o.ratePerAddress = number(0, 1e9);
    else if (a == "--trust-proxy")
      o.trustProxy = true;
    else if (a == "--admin-token-file")
      tokenFile = next();
    else if (a == "--web-dir")
      o.webDir = next();
    else if (a == "--sim-csv")
      o.simCsv = next();
    else if (a == "--threads")
      o.threads = static_cast<int>(number(1, 256));
    else if (a == "--help")
      throw std::invalid_argument("");
    else
      throw std::invalid_argument("unknown option " + a);
  }
  if (o.certFile.empty() != o.keyFile.empty())
    throw std::invalid_argument("--cert and --key go together");
  // Read after all options, so "--admin-token-file" may appear anywhere on the line.
  o.adminToken = readAdminToken(tokenFile);
  return {};
}

namespace {

/// The HTTPS server, or plain HTTP without a certificate; none when the files do not serve.
std::unique_ptr<httplib::Server> makeServer(const Options& o) {
  if (o.certFile.empty()) {
    std::cerr << "korvanite-collector: plain HTTP: serve it behind a TLS reverse proxy\n";
    return std::make_unique<httplib::Server>();
  }
  auto tls = std::make_unique<httplib::SSLServer>(o.certFile.c_str(), o.keyFile.c_str());
  // Returns nullptr when the certificate or key cannot be used, which makes runCollector exit with
  // 1.
  if (tls->is_valid()) return tls;
  std::cerr << "korvanite-collector: cannot use " << o.certFile << " and " << o.keyFile << "\n";
  return nullptr;
}

bool loadSimulation(const std::string& file, Dashboard& dashboard) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream csv;
  csv << in.rdbuf();
  std::vector<double> ms;
  // A file that failed to open leaves `in` failed, so the CSV parser is not run.
  const std::string err = in ? readSimulatorCsv(csv.str(), ms) : "cannot read it";
  if (!err.empty()) {
    std::cerr << "korvanite-collector: " << file << ": " << err << "\n";
    return false;
  }
  dashboard.setSimulation(std::move(ms), file);
  return true;
}

void routeEvents(httplib::Server& server, Ingest& ingest, const Options& o) {
  // One pool of o.threads workers for all connections.
  server.new_task_queue = [n = o.threads] { return new httplib::ThreadPool(n); };
  // httplib reads a body before the handler sees it; larger ones are answered 413 and
  // skipped, so the connection stays in step. The events' own limit is checked by Ingest.
  server.set_payload_max_length(kMaxUploadBytes);
  // Ten-second read and write timeouts, so a stalled client gives up its worker.
  server.set_read_timeout(10);
  server.set_write_timeout(10);
  // Captures ingest by reference; it lives in runCollector's frame until serving ends.
  server.Post(kEventsPath, [&](const Request& req, Response& res) { ingest.handle(req, res); });
  auto refuse = [](const Request&, Response& res) { answer(res, 405, "POST events here"); };
  server.Get(kEventsPath, refuse).Put(kEventsPath, refuse).Delete(kEventsPath, refuse);
  server.Patch(kEventsPath, refuse);
  server.set_post_routing_handler(defaultReasons);
  server.set_error_handler(defaultReasons);
}

/// Serves until SIGINT or SIGTERM (blocked in every thread by `signals`); requests under way
/// finish first.
void serveUntilStopped(httplib::Server& server, const sigset_t& signals) {
  // The only thread that takes SIGINT or SIGTERM, as every thread has them blocked; it then stops
  // the server, which ends listen_after_bind.
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    server.stop();
  });
  server.listen_after_bind();
  // Ended without a signal, the waiter still sits in sigwait; this SIGTERM releases it so the join
  // returns.
  pthread_kill(waiter.native_handle(), SIGTERM);  // when listening ended on its own
  waiter.join();
}

}  // namespace

int runCollector(const Options& o) {
  // Blocked before any thread starts, so that only the waiter takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Threads inherit the mask, so the pool, Retention and waiter threads all keep these signals
  // blocked.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::unique_ptr<Database> db;
  std::unique_ptr<EventStore> store;
  try {
    // Any failure to open or migrate ends the run with exit code 1 before a port is bound.
    db = openDatabase(o.db);
    store = std::make_unique<EventStore>(*db);
    store->migrate();
  } catch (const std::exception& e) {
    std::cerr << "korvanite-collector: " << e.what() << "\n";
    return 1;
  }
  std::unique_ptr<httplib::Server> server = makeServer(o);
  Ingest ingest(*store, o);
  Dashboard dashboard(*store, {o.adminToken, o.webDir, !o.certFile.empty()});
  // A bad simulation CSV at start is fatal, unlike a bad upload through the dashboard.
  if (!server || (!o.simCsv.empty() && !loadSimulation(o.simCsv, dashboard))) return 1;
  routeEvents(*server, ingest, o);
  dashboard.route(*server);

  // Port 0 lets the system choose and returns the chosen port; otherwise success gives o.port and
  // failure -1.
  const int port = o.port == 0                            ? server->bind_to_any_port(o.host)
                   : server->bind_to_port(o.host, o.port) ? o.port
                                                          : -1;
  if (port <= 0) {
    std::cerr << "korvanite-collector: cannot listen on " << o.host << ":" << o.port << "\n";
    return 1;
  }
  // Pruning starts only once binding worked, and stops when runCollector returns.
  Retention retention(*store, o.retentionMonths);
  // std::endl flushes, so a process reading stdout sees the port at once.
  std::cout << "PORT " << port << std::endl;
  std::cerr << "korvanite-collector: schema " << store->schemaVersion() << ", "
            << (db->dialect() == Dialect::Postgres ? "PostgreSQL" : "SQLite " + o.db)
            << ", dashboard " << (o.adminToken.empty() ? "off (no admin token)" : "on") << "\n";
  serveUntilStopped(*server, stopSignals);
  return 0;
}

}  // namespace collector
