// The dashboard: pages behind a login with the admin token, the charts' data, the feedback
// texts, the export of raw events and a player's deletion.
#pragma once
#include <httplib.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "event_store.h"
#include "rate_limit.h"

namespace collector {

/// The largest body the server reads (an upload of the simulator's runs.csv).
inline constexpr size_t kMaxUploadBytes = 1 << 20;

/// Share of runs still alive over run time: (seconds, share) from (0, 1) down to (last, 0),
/// at most `maxPoints` points.
std::vector<std::pair<double, double>> survivalCurve(std::vector<double> elapsedMs,
                                                     size_t maxPoints = 300);
/// The run times (ms) of the bot simulator's runs.csv; an error text when it is not one.
std::string readSimulatorCsv(const std::string& csv, std::vector<double>& elapsedMs);
/// Text safe inside HTML elements and attribute values.
std::string escapeHtml(const std::string& s);

struct DashboardSettings {
  std::string adminToken;
  std::string webDir;
  bool secureCookie = false;  ///< served over HTTPS
};

class Dashboard {
 public:
  Dashboard(EventStore& store, DashboardSettings settings);
  void route(httplib::Server& server);
  /// Runs from the simulator to lay over the real survival curve.
  void setSimulation(std::vector<double> elapsedMs, std::string label);

 private:
  struct Session {
    int64_t expiresMs;
    std::string csrf;
  };
  bool loggedIn(const httplib::Request& req, Session* out = nullptr);
  bool csrfOk(const httplib::Request& req);
  void login(const httplib::Request& req, httplib::Response& res);
  void logout(const httplib::Request& req, httplib::Response& res);
  void overview(const httplib::Request& req, httplib::Response& res);
  void feedbackPage(const httplib::Request& req, httplib::Response& res);
  void dataPage(const httplib::Request& req, httplib::Response& res, const std::string& note);
  void exportEvents(const httplib::Request& req, httplib::Response& res, bool csv);
  void deleteInstall(const httplib::Request& req, httplib::Response& res);
  void uploadSimulation(const httplib::Request& req, httplib::Response& res);
  void staticFile(const std::string& name, httplib::Response& res);
  std::string page(const std::string& title, const std::string& body, const std::string& csrf,
                   bool charts) const;
  std::string overviewData();
  /// Wraps a handler: refused (401, the login form) without a session.
  httplib::Server::Handler guarded(httplib::Server::Handler handler);

  EventStore& store_;
  DashboardSettings settings_;
  std::mutex mutex_;
  std::map<std::string, Session> sessions_;  ///< by the SHA-256 of the cookie
  RateLimiter logins_{10};                   ///< login attempts a minute per address
  std::vector<double> simulation_;
  std::string simulationLabel_;
};

}  // namespace collector
