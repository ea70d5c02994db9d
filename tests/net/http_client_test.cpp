// HTTPS client against a local server with its own test certificate authority.
#include "host/net/http_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>

namespace korv {
namespace {
namespace fs = std::filesystem;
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

class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::system("command -v python3 >/dev/null && command -v openssl >/dev/null") != 0) {
      setupError_ = "python3 and openssl are needed (scripts/setup.sh installs them)";
      return;
    }
    dir_ = fs::temp_directory_path() / ("korv-net-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    const std::string d = dir_.string();
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string script =
        "cd '" + d + "' && printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\n" +
        "basicConstraints=CA:FALSE\\nextendedKeyUsage=serverAuth\\n' > ext.cnf && " +
        "openssl req -x509 " + ec + " -keyout ca.key -out ca.crt -days 2 -subj '/CN=Test CA' && " +
        "openssl req " + ec + " -keyout server.key -out server.csr -subj '/CN=localhost' && " +
        "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial " +
        "-out server.crt -days 2 -extfile ext.cnf";
    if (std::system(("(" + script + ") >/dev/null 2>&1").c_str()) != 0) {
      setupError_ = "openssl could not make the test certificates";
      return;
    }
    startServer();
  }

  static void startServer() {
    int out[2];
    if (pipe(out) != 0) return;
    server_ = fork();
    if (server_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      const std::string script = std::string(KORV_TEST_DATA) + "/https_test_server.py";
      const std::string cert = (dir_ / "server.crt").string(), key = (dir_ / "server.key").string();
      execlp("python3", "python3", script.c_str(), cert.c_str(), key.c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    if (!in || std::fscanf(in, "PORT %d", &port_) != 1) setupError_ = "test server did not start";
    if (in) std::fclose(in);
  }

  static void TearDownTestSuite() {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void SetUp() override {
    if (!setupError_.empty()) GTEST_FAIL() << setupError_;
  }

  static std::string url(const char* path) {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  static HttpClient::Options trusting() { return {(dir_ / "ca.crt").string()}; }

  /// Polls until every request has called back or `limit` passes; true when all did.
  static bool drain(HttpClient& client, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (client.pending() > 0 && std::chrono::steady_clock::now() < end) {
      client.poll();
      std::this_thread::sleep_for(5ms);
    }
    return client.pending() == 0;
  }

  static inline fs::path dir_;
  static inline pid_t server_ = -1;
  static inline int port_ = 0;
  static inline std::string setupError_;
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

}  // namespace
}  // namespace korv
