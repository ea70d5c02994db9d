// HTTPS client against a local server with its own test certificate authority.
#include "host/net/http_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "support/https_collector.h"

namespace korv {
namespace {
using namespace std::chrono_literals;

/// A TCP socket listening on 127.0.0.1 at a free port; nobody answers it.
struct Listener {
  int fd = -1;
  int port = 0;
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    listen(fd, 4);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  ~Listener() { close(fd); }
  bool hadConnection() const {
    int c = accept(fd, nullptr, nullptr);
    if (c >= 0) close(c);
    return c >= 0;
  }
};

class HttpClientTest : public test::CollectorTest {
 protected:
  static std::string url(const char* path) { return collector_->url(path); }
  static HttpClient::Options trusting() { return {collector_->caFile()}; }

  /// Polls until every request has called back or `limit` passes; true when all did.
  static bool drain(HttpClient& client, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (client.pending() > 0 && std::chrono::steady_clock::now() < end) {
      client.poll();
      std::this_thread::sleep_for(5ms);
    }
    return client.pending() == 0;
  }
};

TEST_F(HttpClientTest, OutcomesRunOnThePollingThread) {
  Listener plain;                      // the plain-http case aims here: no connection may arrive
  const int closed = Listener().port;  // free again once the listener is gone
  struct Case {
    const char* name;
    std::string url;
    bool trustCa;
    bool expected;
    int timeoutMs = 10000;
    std::vector<std::pair<std::string, std::string>> headers = {};
  };
  const Case cases[] = {
      {"2xx", url("/ok"), true, true, 10000, {{"Content-Type", "application/json"}}},
      {"500", url("/fail"), true, false},
      {"redirect to https", url("/redirect-https"), true, true},
      {"redirect to http", url("/redirect-http"), true, false},
      {"untrusted certificate", url("/ok"), false, false},
      {"refused connection", "https://127.0.0.1:" + std::to_string(closed) + "/ok", true, false},
      {"timeout", url("/slow"), true, false, 300},
      {"plain http", "http://127.0.0.1:" + std::to_string(plain.port) + "/ok", true, false},
      {"header with a line break", url("/ok"), true, false, 10000, {{"X-A", "1\r\nX-B: 2"}}},
  };
  HttpClient trusted(trusting()), untrusted;
  const auto gameThread = std::this_thread::get_id();
  std::vector<std::optional<bool>> results(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    HttpRequest req{cases[i].url, cases[i].headers, "{\"event\":\"test\"}", cases[i].timeoutMs};
    (cases[i].trustCa ? trusted : untrusted).post(req, [&, i](bool ok) {
      EXPECT_EQ(std::this_thread::get_id(), gameThread) << cases[i].name;
      results[i] = ok;
    });
  }
  // Nothing calls back until the game thread polls.
  std::this_thread::sleep_for(200ms);
  for (const auto& r : results) EXPECT_FALSE(r.has_value());
  ASSERT_TRUE(drain(trusted));
  ASSERT_TRUE(drain(untrusted));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(results[i], cases[i].expected) << cases[i].name;
  }
  EXPECT_FALSE(plain.hadConnection());
}

TEST_F(HttpClientTest, AbortEndsARequestAtOnce) {
  HttpClient client(trusting());
  std::optional<bool> result;
  const auto id = client.post({url("/slow"), {}, "", 10000}, [&](bool ok) { result = ok; });
  std::this_thread::sleep_for(100ms);
  client.abort(id);
  client.abort(id + 100);              // unknown ids are ignored
  ASSERT_TRUE(drain(client, 3000ms));  // the server would answer only after 5 s
  EXPECT_EQ(result, false);
}

TEST_F(HttpClientTest, ShutdownAbandonsSlowRequestsAfterTheGrace) {
  HttpClient client(trusting());
  std::optional<bool> slow, quick, late;
  client.post({url("/slow"), {}, "", 10000}, [&](bool ok) { slow = ok; });
  client.post({url("/ok"), {}, "", 10000}, [&](bool ok) { quick = ok; });
  client.shutdown(800);  // /ok finishes inside the grace, /slow does not
  client.post({url("/ok"), {}, "", 10000}, [&](bool ok) { late = ok; });
  client.poll();
  EXPECT_EQ(quick, true);
  EXPECT_EQ(slow, false);
  EXPECT_EQ(late, false);
  EXPECT_EQ(client.pending(), 0u);

  // A client destroyed with a request in flight neither hangs nor calls back.
  bool called = false;
  {
    HttpClient gone({trusting().caFile, 100});
    gone.post({url("/slow"), {}, "", 10000}, [&](bool) { called = true; });
  }
  EXPECT_FALSE(called);
}

TEST_F(HttpClientTest, GetKeepsTheBodyWithinItsLimits) {
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  std::ofstream(collector_->filesDir() / "big.bin", std::ios::binary) << big;
  std::ofstream(collector_->filesDir() / "empty.bin", std::ios::binary);
  struct Case {
    const char* name;
    std::string path;
    bool ok;
    long status;
    std::size_t maxBytes = 1 << 20;
    int timeoutMs = 0;
  };
  const Case cases[] = {
      {"whole body", "/files/big.bin", true, 200},
      {"empty body", "/files/empty.bin", true, 200},
      {"over the cap", "/files/big.bin", false, 200, 1000},
      {"error status", "/status/404", false, 404},
      {"stall mid-body", "/stall-body/big.bin", false, 200},
      {"no answer", "/stall-headers/big.bin", false, 0, 1 << 20, 1500},
  };
  HttpClient client(trusting());
  struct Seen {
    std::optional<HttpResponse> response;
    std::vector<HttpProgress> events;
  };
  std::vector<Seen> seen(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    HttpGet req{url(cases[i].path.c_str()), {}, cases[i].maxBytes, cases[i].timeoutMs, 5000, 1000};
    client.get(
        req, [&, i](const HttpProgress& p) { seen[i].events.push_back(p); },
        [&, i](HttpResponse r) { seen[i].response = std::move(r); });
  }
  // The server would hold the stalled requests for 60 s.
  ASSERT_TRUE(drain(client, 10000ms));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const HttpResponse& r = *seen[i].response;
    EXPECT_EQ(r.ok, c.ok) << c.name << ": " << r.error;
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.ok, r.error.empty()) << c.name;
    if (!c.ok) {
      EXPECT_TRUE(r.body.empty()) << c.name;
    }
  }
  // Progress of the whole download: Started with the length, chunks adding up, Finished.
  const auto& events = seen[0].events;
  EXPECT_EQ(seen[0].response->body, big);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, HttpProgress::Kind::Started);
  EXPECT_EQ(events.front().contentLength, big.size());
  EXPECT_EQ(events.back().kind, HttpProgress::Kind::Finished);
  std::uint64_t received = 0;
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, HttpProgress::Kind::Progress);
    received += events[i].chunkLength;
  }
  EXPECT_EQ(received, big.size());
  // An empty body still starts and finishes.
  ASSERT_EQ(seen[1].events.size(), 2u);
  EXPECT_EQ(seen[1].events[0].contentLength, 0u);
  EXPECT_EQ(seen[1].events[1].kind, HttpProgress::Kind::Finished);
  // A failed download never reports Finished; an error status reports nothing at all.
  for (size_t i = 2; i < std::size(cases); ++i)
    for (const auto& e : seen[i].events)
      EXPECT_NE(e.kind, HttpProgress::Kind::Finished) << cases[i].name;
  EXPECT_TRUE(seen[3].events.empty());
}

// Peers that accept and then misbehave: every request ends, in its own failure, within its
// limits; and no redirect leads off https.
TEST_F(HttpClientTest, HostilePeersEndEveryRequestInTime) {
  Listener plain;  // redirects to http aim here: no connection may arrive
  const std::string plainPort = std::to_string(plain.port);
  struct Case {
    const char* name;
    std::string path;
    const char* getError;  // the GET's error; the POST only fails
  };
  const Case cases[] = {
      {"never answers", "/fault/hang", "Timeout was reached"},
      {"a byte a second", "/fault/trickle", "Timeout was reached"},
      {"endless body", "/fault/endless", "the answer is larger than 1048576 bytes"},
      {"connection reset", "/fault/reset", nullptr},
      {"redirect to http", "/redirect/http/" + plainPort, "Unsupported protocol"},
      {"redirect to ftp", "/redirect/ftp/" + plainPort, "Unsupported protocol"},
      {"redirect to file", "/redirect/file", "Unsupported protocol"},
      {"redirect to dict", "/redirect/dict/" + plainPort, "Unsupported protocol"},
  };
  HttpClient client(trusting());
  std::vector<std::optional<bool>> posted(std::size(cases));
  std::vector<std::optional<HttpResponse>> got(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    client.post({url(cases[i].path.c_str()), {}, "{}", 1500}, [&, i](bool ok) { posted[i] = ok; });
    // As the installer download: no overall limit, only the floor on its speed.
    HttpGet req{url(cases[i].path.c_str()), {}, 1 << 20, 0, 2000, 2000, 1024};
    client.get(req, nullptr, [&, i](HttpResponse r) { got[i] = std::move(r); });
  }
  // The slowest limit is 2 s of trickle counted in whole seconds, then a poll interval.
  ASSERT_TRUE(drain(client, 10000ms));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(posted[i], false) << c.name;
    ASSERT_TRUE(got[i].has_value()) << c.name;
    EXPECT_FALSE(got[i]->ok) << c.name;
    EXPECT_TRUE(got[i]->body.empty()) << c.name;
    if (c.getError) {
      EXPECT_EQ(got[i]->error, c.getError) << c.name;
    } else {
      EXPECT_FALSE(got[i]->error.empty()) << c.name;
    }
  }
  EXPECT_FALSE(plain.hadConnection());
}

}  // namespace
}  // namespace korv
