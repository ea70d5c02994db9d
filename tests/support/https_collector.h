// A local HTTPS server for network tests (tests/data/https_test_server.py) with a throw-away
// CA, and the telemetry collector it runs: every request's headers and body are recorded, and
// the answer (a status, or none at all) can be chosen between requests. It serves files too,
// as the update server.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace korv::test {

struct CollectedRequest {
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  /// Values of the headers called `name` (any case).
  std::vector<std::string> header(const std::string& name) const {
    auto lower = [](std::string s) {
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    std::vector<std::string> out;
    for (const auto& [k, v] : headers)
      if (lower(k) == lower(name)) out.push_back(v);
    return out;
  }
};

class HttpsCollector {
 public:
  HttpsCollector() {
    namespace fs = std::filesystem;
    if (std::system("command -v python3 >/dev/null && command -v openssl >/dev/null") != 0) {
      error_ = "python3 and openssl are needed (scripts/setup.sh installs them)";
      return;
    }
    dir_ = fs::temp_directory_path() / ("korv-https-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_ / "collector");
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
      error_ = "openssl could not make the test certificates";
      return;
    }
    start();
  }

  ~HttpsCollector() {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  HttpsCollector(const HttpsCollector&) = delete;
  HttpsCollector& operator=(const HttpsCollector&) = delete;

  /// Why the server is not running; empty when it is.
  const std::string& error() const { return error_; }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string eventsUrl() const { return url("/korvanite/telemetry/v1/events"); }
  /// Files put here are served as GET /files/NAME.
  std::filesystem::path filesDir() const { return dir_ / "collector"; }
  /// The CA that signed the server's certificate.
  std::string caFile() const { return (dir_ / "ca.crt").string(); }

  /// The collector's answer from now on: an HTTP status, or "hang" for none at all.
  void answerWith(const std::string& answer) const {
    std::ofstream(dir_ / "collector" / "answer") << answer;
  }
  /// What the collector received so far, in order of arrival.
  std::vector<CollectedRequest> requests() const {
    std::vector<CollectedRequest> out;
    std::ifstream in(dir_ / "collector" / "requests.jsonl");
    for (std::string line; std::getline(in, line);) {
      nlohmann::json j = nlohmann::json::parse(line);
      out.push_back({j["path"],
                     j["headers"].get<std::vector<std::pair<std::string, std::string>>>(),
                     j["body"]});
    }
    return out;
  }
  /// Forgets the requests received so far.
  void clear() const { std::filesystem::remove(dir_ / "collector" / "requests.jsonl"); }

 private:
  void start() {
    int out[2];
    if (pipe(out) != 0) return;
    server_ = fork();
    if (server_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      const std::string script = std::string(KORV_TEST_DATA) + "/https_test_server.py";
      const std::string cert = (dir_ / "server.crt").string(), key = (dir_ / "server.key").string();
      const std::string record = (dir_ / "collector").string();
      execlp("python3", "python3", script.c_str(), cert.c_str(), key.c_str(), record.c_str(),
             nullptr);
      _exit(127);
    }
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    if (!in || std::fscanf(in, "PORT %d", &port_) != 1) error_ = "test server did not start";
    if (in) std::fclose(in);
  }

  std::filesystem::path dir_;
  pid_t server_ = -1;
  int port_ = 0;
  std::string error_;
};

/// Tests sharing one server for their suite; each starts with no requests and answers of 204.
class CollectorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { collector_ = new HttpsCollector(); }
  static void TearDownTestSuite() {
    delete collector_;
    collector_ = nullptr;
  }
  void SetUp() override {
    if (!collector_->error().empty()) GTEST_FAIL() << collector_->error();
    collector_->clear();
    collector_->answerWith("204");
  }

  static inline HttpsCollector* collector_ = nullptr;
};

}  // namespace korv::test
