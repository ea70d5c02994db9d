// Pages are built here with every piece of stored text escaped; the charts' numbers go to the
// page as JSON in a data block that the page's own script (no inline script) hands to
// Chart.js.
#include "dashboard.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace collector {
namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

// The session cookie; its value is 32 random bytes as 64 hex characters.
constexpr const char* kCookie = "korv_session";
// 12 hours = 43,200,000 ms; sent to the browser as Max-Age 43200.
constexpr int64_t kSessionMs = 12LL * 3600 * 1000;
// At most this many runs feed the overview charts.
constexpr size_t kRunsShown = 100000;

// Two lowercase hex characters per byte, from OpenSSL's RAND_bytes; randomHex(32) gives 64
// characters. A failing generator throws rather than yielding a weak value.
std::string randomHex(size_t bytes) {
  std::vector<unsigned char> b(bytes);
  if (RAND_bytes(b.data(), static_cast<int>(bytes)) != 1) throw std::runtime_error("no random");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : b) out += {hex[c >> 4], hex[c & 15]};
  return out;
}

/// Equal texts, in time that does not depend on where they differ.
bool sameSecret(const std::string& a, const std::string& b) {
  // Both texts are hashed first, so the compared buffers always have equal length and
  // CRYPTO_memcmp's time depends on neither content nor length.
  const std::string da = sha256Hex(a), db = sha256Hex(b);
  return CRYPTO_memcmp(da.data(), db.data(), da.size()) == 0;
}

// The Cookie header split at ';', leading spaces dropped, first part starting "name=" wins; no
// match gives "".
std::string cookieValue(const Request& req, const std::string& name) {
  const std::string all = req.get_header_value("Cookie");
  std::istringstream in(all);
  for (std::string part; std::getline(in, part, ';');) {
    const size_t start = part.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    part = part.substr(start);
    if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
  }
  return {};
}

void securityHeaders(Response& res) {
  // Only same-origin scripts, styles and form targets, no framing and no base URL; inline scripts
  // are refused, which is why chart data sits in a JSON data block.
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:;"
                 " form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Cache-Control", "no-store");
}

/// JSON that cannot close the element it sits in.
std::string jsonForHtml(const json& j) {
  std::string out;
  for (char c : j.dump(-1, ' ', false, json::error_handler_t::replace)) {
    if (c == '<')
      out += "\\u003c";
    else if (c == '>')
      out += "\\u003e";
    else if (c == '&')
      out += "\\u0026";
    else
      out += c;
  }
  return out;
}

/// Counts of `values` in about 20 bins of a round width.
json histogram(const std::vector<double>& values, const std::string& unit) {
  json labels = json::array(), counts = json::array();
  // No values give empty labels and counts, not a single empty bin.
  if (values.empty()) return {{"labels", labels}, {"counts", counts}};
  const double top = *std::max_element(values.begin(), values.end());
  // A round width: 1, 2 or 5 times a power of ten, whole units at least.
  const double raw = std::max(1.0, top / 20);
  // Width is the smallest of 1, 2 or 5 times mag that covers raw, else 10 times. With top 50: raw
  // 2.5, mag 1, width 5, 11 bins. With top 137: raw 6.85, width 10, 14 bins.
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  double width = 10 * mag;
  for (double step : {5.0, 2.0, 1.0})
    if (step * mag >= raw) width = step * mag;
  const size_t bins = static_cast<size_t>(top / width) + 1;
  std::vector<int64_t> n(bins);
  // Negative values fall in the first bin and the top value lands in the last, clamped by bins -
  // 1.
  for (double v : values) ++n[std::min(bins - 1, static_cast<size_t>(std::max(0.0, v) / width))];
  for (size_t i = 0; i < bins; ++i) {
    std::ostringstream l;
    // Labels such as "0–5 s"; the score histogram has no unit.
    l << i * width << "–" << (i + 1) * width << unit;
    labels.push_back(l.str());
    counts.push_back(n[i]);
  }
  return {{"labels", labels}, {"counts", counts}};
}

json curveJson(const std::vector<std::pair<double, double>>& c) {
  json out = json::array();
  // Times are rounded to one decimal for the chart: 12.345 becomes 12.3.
  for (auto [t, s] : c) out.push_back({{"x", std::round(t * 10) / 10}, {"y", s}});
  return out;
}

std::string csvField(const std::optional<std::string>& v, bool text) {
  std::string s = v.value_or("");
  // A spreadsheet must not take a player's text for a formula.
  if (text && !s.empty() && std::string("=+-@\t\r").find(s[0]) != std::string::npos) s = "'" + s;
  // A text column starting with =, +, -, @, tab or CR gets a leading quote mark; a field holding a
  // comma, quote, CR or LF is quoted with inner quotes doubled: a,b"c becomes "a,b""c". A missing
  // value is empty.
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// The note is escaped; the form posts the token to the login route.
std::string loginForm(const std::string& note) {
  return "<h1>Korvanite collector</h1><form method=\"post\" action=\"/dashboard/login\">"
         "<label>Admin token <input type=\"password\" name=\"token\" autocomplete=\"off\" "
         "autofocus></label> <button type=\"submit\">Log in</button></form>" +
         (note.empty() ? "" : "<p class=\"note\">" + escapeHtml(note) + "</p>");
}

}  // namespace

// Escapes all five characters that matter in text and quoted attributes, so stored text can
// neither open a tag nor leave an attribute value.
std::string escapeHtml(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Starts at (0 s, 1.0) and steps down by one run per death, times in seconds. With 1000, 2000,
// 2000 and 3000 ms and a step of 1: (1, 0.75), (2, 0.25), (3, 0); the first 2000 is skipped as a
// tie.
std::vector<std::pair<double, double>> survivalCurve(std::vector<double> ms, size_t maxPoints) {
  std::vector<std::pair<double, double>> out;
  if (ms.empty()) return out;
  std::sort(ms.begin(), ms.end());
  const double n = static_cast<double>(ms.size());
  out.emplace_back(0.0, 1.0);
  // With more runs than maxPoints only every step-th death becomes a point, plus the last, so the
  // curve always ends at share 0.
  const size_t step = std::max<size_t>(1, ms.size() / maxPoints);
  for (size_t i = 0; i < ms.size(); ++i) {
    // The share drops at each death; keep the last point of a run of equal times.
    const bool last = i + 1 == ms.size();
    if (!last && (ms[i + 1] == ms[i] || (i + 1) % step != 0)) continue;
    out.emplace_back(ms[i] / 1000.0, (n - static_cast<double>(i + 1)) / n);
  }
  return out;
}

// Finds the run_time_ms column in the header and reads that cell of every later row. elapsedMs is
// replaced only on success; any error leaves it as it was and returns the reason.
std::string readSimulatorCsv(const std::string& csv, std::vector<double>& elapsedMs) {
  std::istringstream in(csv);
  std::string line;
  if (!std::getline(in, line)) return "the file is empty";
  // Lines in CRLF form: the header's CR is cut here; a row's trailing CR is accepted after the
  // number below.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::istringstream head(line);
  int column = -1, at = 0;
  // If the name appears twice the last column wins; "seed,run_time_ms" gives column 1.
  for (std::string name; std::getline(head, name, ','); ++at)
    if (name == "run_time_ms") column = at;
  if (column < 0) return "no run_time_ms column: not the simulator's runs.csv";
  std::vector<double> out;
  for (int row = 2; std::getline(in, line); ++row) {
    if (line.empty() || line == "\r") continue;
    std::istringstream cells(line);
    std::string cell;
    for (int i = 0; i <= column && std::getline(cells, cell, ','); ++i) {
    }
    char* end = nullptr;
    const double v = std::strtod(cell.c_str(), &end);
    // The number must fill the cell, save a trailing CR, and be finite and not negative: "12.5"
    // passes, "12ms", "nan" and "-1" are refused.
    if (cell.empty() || (*end && *end != '\r') || !std::isfinite(v) || v < 0)
      return "line " + std::to_string(row) + ": run_time_ms is not a number";
    out.push_back(v);
  }
  if (out.empty()) return "the file holds no runs";
  elapsedMs = std::move(out);
  return {};
}

Dashboard::Dashboard(EventStore& store, DashboardSettings settings)
    : store_(store), settings_(std::move(settings)) {}

// Under the mutex, as uploads and page renders read these from other threads.
void Dashboard::setSimulation(std::vector<double> elapsedMs, std::string label) {
  std::lock_guard lock(mutex_);
  simulation_ = std::move(elapsedMs);
  simulationLabel_ = std::move(label);
}

// The cookie is checked by its SHA-256 hash; an expired session is erased on the spot. `out`, if
// given, receives a copy of the session.
bool Dashboard::loggedIn(const Request& req, Session* out) {
  const std::string cookie = cookieValue(req, kCookie);
  // Anything but 64 characters cannot be a cookie from randomHex(32), so it is refused without a
  // hash or a lock.
  if (cookie.size() != 64) return false;
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sha256Hex(cookie));
  if (it == sessions_.end()) return false;
  if (it->second.expiresMs < nowMs()) {
    sessions_.erase(it);
    return false;
  }
  if (out) *out = it->second;
  return true;
}

// The form's csrf field must equal this session's token; no session or no field fails.
bool Dashboard::csrfOk(const Request& req) {
  Session s;
  return loggedIn(req, &s) && req.has_param("csrf") &&
         sameSecret(req.get_param_value("csrf"), s.csrf);
}

// Wraps a handler in the same gate for every dashboard page: security headers, 404 when no admin
// token was set, 401 with the login form when not logged in, and 503 on DbUnavailable. Other
// exceptions pass through to httplib.
httplib::Server::Handler Dashboard::guarded(httplib::Server::Handler handler) {
  return [this, handler = std::move(handler)](const Request& req, Response& res) {
    securityHeaders(res);
    if (settings_.adminToken.empty()) {
      res.status = 404;
      res.set_content("no dashboard: the collector was started without an admin token\n",
                      "text/plain");
      return;
    }
    if (!loggedIn(req)) {
      res.status = 401;
      res.set_content(page("Log in", loginForm(""), "", false), "text/html; charset=utf-8");
      return;
    }
    try {
      handler(req, res);
    } catch (const DbUnavailable&) {
      res.status = 503;
      res.set_content("storage unavailable, try again\n", "text/plain");
    }
  };
}

void Dashboard::route(httplib::Server& s) {
  // Turns a member function into a guarded handler bound to this dashboard.
  auto bind = [this](void (Dashboard::*f)(const Request&, Response&)) {
    return guarded([this, f](const Request& q, Response& r) { (this->*f)(q, r); });
  };
  // Left unguarded, as the login page shown before login links this stylesheet.
  s.Get("/dashboard/static/style.css",
        [this](const Request&, Response& res) { staticFile("style.css", res); });
  // The pattern admits only these two names, so a request cannot name any other file.
  s.Get("/dashboard/static/(dashboard\\.js|chart\\.umd\\.js)",
        guarded([this](const Request& q, Response& r) {
          // The chart library is fetched by the set-up into vendor/, never committed.
          const std::string name = q.matches[1];
          staticFile(name == "chart.umd.js" ? "vendor/" + name : name, r);
        }));
  // The login form itself needs no session.
  s.Get("/dashboard/login", [this](const Request&, Response& res) {
    securityHeaders(res);
    res.set_content(page("Log in", loginForm(""), "", false), "text/html; charset=utf-8");
  });
  // Not guarded: it is how a session comes to exist.
  s.Post("/dashboard/login", [this](const Request& req, Response& res) { login(req, res); });
  s.Post("/dashboard/logout", bind(&Dashboard::logout));
  s.Get("/dashboard", bind(&Dashboard::overview));
  s.Get("/dashboard/feedback", bind(&Dashboard::feedbackPage));
  s.Get("/dashboard/data", guarded([this](const Request& q, Response& r) { dataPage(q, r, ""); }));
  s.Get("/dashboard/export.csv",
        guarded([this](const Request& q, Response& r) { exportEvents(q, r, true); }));
  s.Get("/dashboard/export.json",
        guarded([this](const Request& q, Response& r) { exportEvents(q, r, false); }));
  s.Post("/dashboard/delete", bind(&Dashboard::deleteInstall));
  s.Post("/dashboard/simulation", bind(&Dashboard::uploadSimulation));
}

// Read whole on each request; a missing file gives 404 with a hint, and the type follows the
// extension.
void Dashboard::staticFile(const std::string& name, Response& res) {
  securityHeaders(res);
  std::ifstream in(settings_.webDir + "/" + name, std::ios::binary);
  if (!in) {
    res.status = 404;
    res.set_content(name + " is missing: run server/scripts/setup.sh\n", "text/plain");
    return;
  }
  std::ostringstream data;
  data << in.rdbuf();
  const bool css = name.ends_with(".css");
  res.set_content(data.str(), css ? "text/css; charset=utf-8" : "text/javascript; charset=utf-8");
}

void Dashboard::login(const Request& req, Response& res) {
  securityHeaders(res);
  if (settings_.adminToken.empty()) {
    res.status = 404;
    return;
  }
  // Attempts are limited per peer address, before the token is compared.
  if (!logins_.allow(req.remote_addr, nowMs())) {
    res.status = 429;
    res.set_header("Retry-After", "60");
    res.set_content(page("Log in", loginForm("Too many attempts; wait a minute."), "", false),
                    "text/html; charset=utf-8");
    return;
  }
  // A missing token field fails like a wrong one.
  if (!req.has_param("token") || !sameSecret(req.get_param_value("token"), settings_.adminToken)) {
    res.status = 401;
    res.set_content(page("Log in", loginForm("Wrong token."), "", false),
                    "text/html; charset=utf-8");
    return;
  }
  const std::string cookie = randomHex(32);
  {
    std::lock_guard lock(mutex_);
    // Expired sessions are swept on each login as well, not just when their cookie shows up.
    std::erase_if(sessions_, [](const auto& kv) { return kv.second.expiresMs < nowMs(); });
    // Only the cookie's hash is kept as the key, beside the expiry and a CSRF token of 16 random
    // bytes as 32 hex characters.
    sessions_[sha256Hex(cookie)] = {nowMs() + kSessionMs, randomHex(16)};
  }
  // Scoped to /dashboard, hidden from scripts, never sent from other sites, and marked Secure only
  // when the collector itself serves TLS.
  res.set_header("Set-Cookie", std::string(kCookie) + "=" + cookie +
                                   "; Path=/dashboard; HttpOnly; SameSite=Strict; Max-Age=" +
                                   std::to_string(kSessionMs / 1000) +
                                   (settings_.secureCookie ? "; Secure" : ""));
  // 303 makes the browser fetch /dashboard with GET after the POST.
  res.status = 303;
  res.set_header("Location", "/dashboard");
}

void Dashboard::logout(const Request& req, Response& res) {
  // The session is dropped only with a valid CSRF token, but the browser's cookie is cleared
  // either way.
  if (csrfOk(req)) {
    std::lock_guard lock(mutex_);
    sessions_.erase(sha256Hex(cookieValue(req, kCookie)));
  }
  res.set_header("Set-Cookie", std::string(kCookie) + "=; Path=/dashboard; Max-Age=0");
  res.status = 303;
  res.set_header("Location", "/dashboard/login");
}

// Only the title is escaped here; callers escape any stored text in body. csrf is the session's
// hex token, so it needs no escaping.
std::string Dashboard::page(const std::string& title, const std::string& body,
                            const std::string& csrf, bool charts) const {
  std::string nav;
  // Navigation and the logout form appear only when a CSRF token is given, i.e. for a logged-in
  // session.
  if (!csrf.empty())
    nav =
        "<nav><a href=\"/dashboard\">Overview</a> <a href=\"/dashboard/feedback\">Feedback</a> "
        "<a href=\"/dashboard/data\">Data</a><form method=\"post\" action=\"/dashboard/logout\">"
        "<input type=\"hidden\" name=\"csrf\" value=\"" +
        csrf + "\"><button type=\"submit\">Log out</button></form></nav>";
  std::string scripts;
  // The chart scripts come only on pages with charts.
  if (charts)
    scripts =
        "<script src=\"/dashboard/static/chart.umd.js\"></script>"
        "<script src=\"/dashboard/static/dashboard.js\"></script>";
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" +
         escapeHtml(title) +
         " · Korvanite collector</title><link rel=\"stylesheet\" "
         "href=\"/dashboard/static/style.css\"></head><body>" +
         nav + "<main>" + body + "</main>" + scripts + "</body></html>";
}

// Builds the overview's chart data, escaped for the page by jsonForHtml. Run times are in seconds
// for the histogram; the survival curve takes milliseconds, hence the factor of 1000 below.
std::string Dashboard::overviewData() {
  json days = json::array(), versions = json::array(), platforms = json::array();
  for (const auto& d : store_.perDay())
    days.push_back({{"day", d.day}, {"players", d.players}, {"runs", d.runs}});
  for (const auto& [v, n] : store_.installsBy(false)) versions.push_back({v, n});
  for (const auto& [p, n] : store_.installsBy(true)) platforms.push_back({p, n});
  std::vector<double> time, score;
  std::map<int64_t, int64_t> levels;
  for (const auto& r : store_.runs(kRunsShown)) {
    time.push_back(r.elapsedMs / 1000.0);
    score.push_back(static_cast<double>(r.score));
    ++levels[r.level];
  }
  json levelJson = {{"labels", json::array()}, {"counts", json::array()}};
  // A std::map keeps levels in ascending order, so the chart's labels come sorted.
  for (auto [level, n] : levels) {
    levelJson["labels"].push_back(std::to_string(level));
    levelJson["counts"].push_back(n);
  }
  std::vector<double> ms;
  for (double t : time) ms.push_back(t * 1000);
  json out = {{"perDay", days},
              {"versions", versions},
              {"platforms", platforms},
              {"runCount", time.size()},
              {"runTime", histogram(time, " s")},
              {"score", histogram(score, "")},
              {"level", levelJson},
              {"survival", curveJson(survivalCurve(ms))}};
  // The lock is taken only for the simulation, after the database queries.
  std::lock_guard lock(mutex_);
  out["simulation"] = curveJson(survivalCurve(simulation_));
  out["simulationLabel"] = simulationLabel_;
  return jsonForHtml(out);
}

void Dashboard::overview(const Request& req, Response& res) {
  Session s;
  loggedIn(req, &s);
  // Each section's canvas id equals a key of the overview's data, and %T gets the escaped title.
  const std::string chart = "<section><h2>%T</h2><canvas id=\"%I\"></canvas></section>";
  // The application/json type keeps the browser from running the block; the page's script reads
  // it.
  std::string body = "<h1>Overview</h1><script type=\"application/json\" id=\"data\">" +
                     overviewData() + "</script><div class=\"grid\">";
  for (auto [id, title] : std::vector<std::pair<std::string, std::string>>{
           {"perDay", "Players and runs per day"},
           {"versions", "Installs by version"},
           {"platforms", "Installs by platform"},
           {"runTime", "Run time"},
           {"score", "Score"},
           {"level", "Level reached"},
           {"survival", "Survival: share of runs still alive"}}) {
    std::string c = chart;
    c.replace(c.find("%T"), 2, escapeHtml(title));
    c.replace(c.find("%I"), 2, id);
    body += c;
  }
  body += "</div><p id=\"runCount\"></p>";
  res.set_content(page("Overview", body, s.csrf, true), "text/html; charset=utf-8");
}

void Dashboard::feedbackPage(const Request& req, Response& res) {
  Session s;
  loggedIn(req, &s);
  // The search text is echoed back escaped, quotes included, so it cannot leave the value
  // attribute.
  const std::string q = req.has_param("q") ? req.get_param_value("q") : "";
  std::string body =
      "<h1>Feedback</h1><form method=\"get\" action=\"/dashboard/feedback\"><input type=\"search\" "
      "name=\"q\" value=\"" +
      escapeHtml(q) + "\" placeholder=\"Search\"> <button type=\"submit\">Search</button></form>";
  const auto rows = store_.feedback(q, 500);
  // At most 500 rows are fetched; exactly 500 shows "500+", as more may exist.
  body += "<p>" + std::to_string(rows.size()) + (rows.size() == 500 ? "+" : "") +
          " texts, newest first</p><ol class=\"feedback\">";
  for (const auto& f : rows)
    body += "<li><blockquote>" + escapeHtml(f.text) + "</blockquote><small>" +
            escapeHtml(isoTime(f.receivedMs)) + " · " +
            escapeHtml(f.callsign.empty() ? "(no callsign)" : f.callsign) + " · " +
            escapeHtml(f.appVersion) + " · " + escapeHtml(f.platform) + "</small></li>";
  body += "</ol>";
  res.set_content(page("Feedback", body, s.csrf, false), "text/html; charset=utf-8");
}

// The data page, with an optional escaped note on top; both forms carry the session's CSRF token.
void Dashboard::dataPage(const Request& req, Response& res, const std::string& note) {
  Session s;
  loggedIn(req, &s);
  const std::string csrf = "<input type=\"hidden\" name=\"csrf\" value=\"" + s.csrf + "\">";
  std::string sim;
  {
    std::lock_guard lock(mutex_);
    // The uploaded file's name is stored text, so it is escaped.
    sim = simulation_.empty()
              ? "none"
              : escapeHtml(simulationLabel_) + " (" + std::to_string(simulation_.size()) + " runs)";
  }
  std::string body = "<h1>Data</h1>" +
                     (note.empty() ? "" : "<p class=\"note\">" + escapeHtml(note) + "</p>") +
                     "<h2>Export</h2><p>" + std::to_string(store_.count("")) +
                     " events: <a href=\"/dashboard/export.csv\">CSV</a> · "
                     "<a href=\"/dashboard/export.json\">JSON</a></p>"
                     "<h2>Delete a player's data</h2><form method=\"post\" "
                     "action=\"/dashboard/delete\">" +
                     csrf +
                     "<input name=\"installId\" size=\"40\" placeholder=\"installId\"> "
                     "<button type=\"submit\">Delete every event</button></form>"
                     "<h2>Simulated runs</h2><p>Laid over the survival curve: " +
                     sim +
                     "</p><form method=\"post\" action=\"/dashboard/simulation\" "
                     "enctype=\"multipart/form-data\">" +
                     csrf +
                     "<input type=\"file\" name=\"runs\" accept=\".csv\"> "
                     "<button type=\"submit\">Upload runs.csv</button></form>";
  res.set_content(page("Data", body, s.csrf, false), "text/html; charset=utf-8");
}

void Dashboard::exportEvents(const Request& req, Response& res, bool csv) {
  // An empty installId exports every install's events.
  const std::string install = req.has_param("installId") ? req.get_param_value("installId") : "";
  struct Cursor {
    int64_t after = 0;
    bool first = true;
  };
  // Shared, as the content provider is called once per chunk and must keep the cursor between
  // calls.
  auto cursor = std::make_shared<Cursor>();
  res.set_header("Content-Disposition",
                 std::string("attachment; filename=\"events.") + (csv ? "csv" : "json") + "\"");
  res.set_chunked_content_provider(
      csv ? "text/csv; charset=utf-8" : "application/json",
      [this, cursor, csv, install](size_t, httplib::DataSink& sink) {
        const auto& cols = EventStore::exportColumns();
        std::string out;
        // The first chunk opens the JSON array or, for CSV, writes the header of export columns.
        if (cursor->first) out = csv ? "" : "[";
        if (cursor->first && csv)
          for (size_t i = 0; i < cols.size(); ++i)
            out += (i ? "," : "") + cols[i] + (i + 1 == cols.size() ? "\n" : "");
        std::vector<Row> rows;
        try {
          // Pages of 500 rows after the last id sent, so every call picks up where the previous
          // one stopped.
          rows = store_.exportPage(cursor->after, 500, install);
        } catch (const std::exception&) {
          return false;  // the client sees a cut transfer, never a short file taken as whole
        }
        for (const Row& r : rows) {
          // Row layout used here: id first, received time in ms second, stored event body last.
          cursor->after = std::stoll(*r[0]);
          if (csv) {
            // Only columns from index 2 on get the formula guard; id and time are numbers.
            for (size_t i = 0; i < r.size(); ++i) out += (i ? "," : "") + csvField(r[i], i >= 2);
            out += "\n";
          } else {
            // The body was checked as JSON when it came in: it goes out as received.
            out += std::string(cursor->first ? "" : ",") + "{\"id\":" + *r[0] +
                   ",\"receivedAt\":\"" + isoTime(std::stoll(*r[1])) + "\",\"event\":" + *r.back() +
                   "}";
            cursor->first = false;
          }
        }
        cursor->first = false;
        // A page shorter than 500 is the last: the array is closed and the transfer ends. A final
        // page of exactly 500 rows leads to one more call that fetches none and closes it.
        if (rows.size() < 500 && !csv) out += "]";
        sink.write(out.data(), out.size());
        if (rows.size() < 500) sink.done();
        return true;
      });
}

// Deletes every event of one install after a CSRF check, then shows the data page with the count.
void Dashboard::deleteInstall(const Request& req, Response& res) {
  if (!csrfOk(req)) {
    res.status = 403;
    res.set_content("refused: the form is stale, reload the page\n", "text/plain");
    return;
  }
  std::string id = req.get_param_value("installId");
  // Lowercased first, so the check and the delete both see the lowercased id.
  std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!isUuidV4(id)) {
    res.status = 400;
    return dataPage(req, res, "Not an installId (a UUID version 4).");
  }
  const int64_t n = store_.deleteInstall(id);
  dataPage(req, res, "Deleted " + std::to_string(n) + " events of " + id + ".");
}

void Dashboard::uploadSimulation(const Request& req, Response& res) {
  // The upload form is multipart, where httplib keeps every field, the token included, among its
  // files; without the field the session is not even looked up.
  const bool csrf = req.has_file("csrf") && [&] {
    Session s;
    return loggedIn(req, &s) && sameSecret(req.get_file_value("csrf").content, s.csrf);
  }();
  if (!csrf) {
    res.status = 403;
    res.set_content("refused: the form is stale, reload the page\n", "text/plain");
    return;
  }
  std::vector<double> ms;
  const auto file = req.get_file_value("runs");
  const std::string error = readSimulatorCsv(file.content, ms);
  if (!error.empty()) {
    res.status = 400;
    return dataPage(req, res, "Not taken: " + error + ".");
  }
  const size_t n = ms.size();
  // The label is the uploaded file's name, or "runs.csv" when the browser sent none.
  setSimulation(std::move(ms), file.filename.empty() ? "runs.csv" : file.filename);
  dataPage(req, res, "Took " + std::to_string(n) + " simulated runs.");
}

}  // namespace collector
