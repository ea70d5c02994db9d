/*
 * Stores checked events in one events table, with a digests table of body hashes so that a
 * repeated body is stored only once. migrate() has to run before anything else: it applies the
 * append-only migration steps in one transaction and records the version reached in
 * collector_schema. On PostgreSQL, events is range-partitioned on received_ms into monthly tables
 * named events_YYYYMM; store() creates partitions on demand and caches the months it has made in
 * partitions_, while prune() drops whole old partitions and clears that cache. On the other
 * dialect, prune() deletes rows instead, and the remaining methods are read queries for the
 * dashboard and an id-paged export.
 */
#include "event_store.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace collector {
namespace {

using namespace std::chrono;

/// Months since year 0 (year * 12 + month - 1) of a time in ms.
int monthIndex(int64_t ms) {
  // The day is taken in UTC because sys_time is used; for example, 0 ms is 1970-01, giving 1970 ×
  // 12 + 0 = 23640.
  const year_month_day d{floor<days>(sys_time<milliseconds>(milliseconds(ms)))};
  return int(d.year()) * 12 + int(unsigned(d.month())) - 1;
}

int64_t monthStartMs(int index) {
  // The inverse of monthIndex for the first instant of the month: 23640 gives 1970-01-01, which is
  // 0 ms.
  const sys_days d = year(index / 12) / month(unsigned(index % 12 + 1)) / day(1);
  return duration_cast<milliseconds>(d.time_since_epoch()).count();
}

std::string partitionName(int index) {
  char buf[32];
  // For example, 23641 gives "events_197002".
  std::snprintf(buf, sizeof buf, "events_%04d%02d", index / 12, index % 12 + 1);
  return buf;
}

// Each migration is a list of statements, applied once in one transaction; the version
// reached is kept in collector_schema. Only ever append.
std::vector<std::vector<std::string>> migrations(Dialect d) {
  const bool pg = d == Dialect::Postgres;
  const std::string id = pg ? "id BIGINT GENERATED ALWAYS AS IDENTITY" : "id INTEGER PRIMARY KEY";
  // The outer list holds a single migration, so the schema version this code reaches is 1.
  return {{
      "CREATE TABLE events (" + id +
          ", received_ms BIGINT NOT NULL, day TEXT NOT NULL, client_ts TEXT NOT NULL,"
          " event TEXT NOT NULL, install_id TEXT NOT NULL, friendly_name TEXT,"
          " app_version TEXT NOT NULL, platform TEXT NOT NULL, build TEXT NOT NULL,"
          " score BIGINT, best_score BIGINT, elapsed_ms DOUBLE PRECISION, level INTEGER,"
          " combo INTEGER, feedback TEXT, body TEXT NOT NULL)" +
          (pg ? " PARTITION BY RANGE (received_ms)" : ""),
      "CREATE INDEX events_install ON events (install_id)",
      "CREATE INDEX events_kind ON events (event, received_ms)",
      "CREATE INDEX events_id ON events (id)",
      // The bodies seen, so that a retried post is stored once.
      "CREATE TABLE digests (digest TEXT PRIMARY KEY, install_id TEXT NOT NULL,"
      " received_ms BIGINT NOT NULL)",
      "CREATE INDEX digests_install ON digests (install_id)",
  }};
}

// An empty optional becomes Value(), which is what the nullable columns receive when a field is
// absent.
Value val(const std::optional<int64_t>& v) {
  return v ? Value(*v) : Value();
}
Value val(const std::optional<double>& v) {
  return v ? Value(*v) : Value();
}
Value val(const std::optional<std::string>& v) {
  return v ? Value(*v) : Value();
}

// A NULL column reads as 0; std::stoll throws on text that is not a number.
int64_t toInt(const std::optional<std::string>& s) {
  return s ? std::stoll(*s) : 0;
}

}  // namespace

std::string sha256Hex(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // n receives the digest length, 32 bytes for SHA-256, so the result is 64 hex characters.
  EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  // Each byte is written as its high nibble, then its low nibble.
  for (unsigned i = 0; i < n; ++i) out += {hex[md[i] >> 4], hex[md[i] & 15]};
  return out;
}

std::string isoTime(int64_t ms) {
  const sys_time<milliseconds> t{milliseconds(ms)};
  const sys_days d = floor<days>(t);
  const year_month_day ymd(d);
  // Takes the time since midnight; subseconds() is in milliseconds here, so %03d prints it as
  // three digits.
  const hh_mm_ss hms(t - d);
  char buf[32];
  // Gives the same 24-character shape that isIsoTimestamp accepts for years 0 to 9999; store()
  // keeps the first 10 characters as the day column.
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                int(hms.minutes().count()), int(hms.seconds().count()),
                int(hms.subseconds().count()));
  return buf;
}

int64_t nowMs() {
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void EventStore::migrate() {
  const auto steps = migrations(db_.dialect());
  db_.transaction([&](Connection& c) {
    // Two collectors starting together on one PostgreSQL migrate one after the other.
    if (db_.dialect() == Dialect::Postgres) c.exec("SELECT pg_advisory_xact_lock(7031)");
    c.exec("CREATE TABLE IF NOT EXISTS collector_schema (version INTEGER NOT NULL)");
    Result r = c.query("SELECT version FROM collector_schema");
    // A new collector_schema table gets its one row here; `r` is still the empty result, so `at`
    // starts at 0.
    if (r.rows.empty()) c.exec("INSERT INTO collector_schema (version) VALUES (0)");
    const int at = r.rows.empty() ? 0 : static_cast<int>(toInt(r.rows[0][0]));
    // A version above the number of steps known here is refused rather than run against a schema
    // this code may not match.
    if (at > static_cast<int>(steps.size()))
      throw DbError("the database has schema version " + std::to_string(at) +
                    ", newer than this collector knows");
    // Only the steps from `at` onward run: with `at` at 0 step 0 runs, and with `at` at 1 nothing
    // runs.
    for (size_t v = at; v < steps.size(); ++v)
      for (const std::string& sql : steps[v]) c.exec(sql);
    c.exec("UPDATE collector_schema SET version = $1", {int64_t(steps.size())});
  });
}

int EventStore::schemaVersion() {
  int v = 0;
  db_.with([&](Connection& c) {
    // rows.at(0) throws when collector_schema has no row, as before migrate() has run.
    v = static_cast<int>(toInt(c.query("SELECT version FROM collector_schema").rows.at(0)[0]));
  });
  return v;
}

void EventStore::ensurePartition(int64_t receivedMs) {
  if (db_.dialect() != Dialect::Postgres) return;
  const int m = monthIndex(receivedMs);
  std::lock_guard lock(partitionsMutex_);
  // The mutex is held across the DDL, so concurrent stores in a month not yet cached wait here
  // instead of racing to create the table.
  if (std::count(partitions_.begin(), partitions_.end(), m)) return;
  // Names and bounds come from numbers computed here: nothing from a request reaches DDL.
  for (int month : {m, m + 1}) {
    db_.with([&](Connection& c) {
      c.exec("CREATE TABLE IF NOT EXISTS " + partitionName(month) +
             " PARTITION OF events FOR VALUES FROM (" + std::to_string(monthStartMs(month)) +
             ") TO (" + std::to_string(monthStartMs(month + 1)) + ")");
    });
  }
  // Only m is cached, so month m + 1 runs its CREATE again when it first comes up, which IF NOT
  // EXISTS turns into a no-op.
  partitions_.push_back(m);
}

EventStore::Stored EventStore::store(const Event& e, const std::string& body, int64_t receivedMs) {
  ensurePartition(receivedMs);
  Stored result = Stored::New;
  // The hash covers the raw body bytes, so only an identical byte sequence is a duplicate; the
  // same event serialized differently is stored again.
  const std::string digest = sha256Hex(body);
  db_.transaction([&](Connection& c) {
    // RETURNING yields a row only when the insert happened, so an empty result means the digest
    // was already stored; the digest and the event are written in the same transaction.
    Result seen = c.query(
        "INSERT INTO digests (digest, install_id, received_ms) VALUES ($1, $2, $3)"
        " ON CONFLICT (digest) DO NOTHING RETURNING digest",
        {digest, e.installId, receivedMs});
    if (seen.rows.empty()) {
      result = Stored::Duplicate;
      return;
    }
    c.exec(
        "INSERT INTO events (received_ms, day, client_ts, event, install_id, friendly_name,"
        " app_version, platform, build, score, best_score, elapsed_ms, level, combo, feedback,"
        " body) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16)",
        {receivedMs, isoTime(receivedMs).substr(0, 10), e.clientTs, e.event, e.installId,
         val(e.friendlyName), e.appVersion, e.platform, e.build, val(e.score), val(e.bestScore),
         val(e.elapsedMs), val(e.level), val(e.comboMultiplier), val(e.feedback), body});
  });
  return result;
}

std::string EventStore::prune(int months, int64_t nowMs) {
  // For example, with now in 2025-03 (index 24302) and months = 2, keepFrom is 24300, which is
  // 2025-01, so everything received before 1 January 2025 is dropped.
  const int keepFrom = monthIndex(nowMs) - months;
  const int64_t cutoff = monthStartMs(keepFrom);
  std::string dropped;
  db_.transaction([&](Connection& c) {
    if (db_.dialect() == Dialect::Postgres) {
      Result parts = c.query(
          "SELECT c.relname FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid"
          " JOIN pg_class p ON p.oid = i.inhparent WHERE p.relname = 'events'");
      for (const Row& r : parts.rows) {
        int y = 0, m = 0;
        const std::string name = r[0].value_or("");
        // Only names of exactly 13 characters that scan as "events_" plus a year and a month are
        // considered; other children of events are left alone.
        if (std::sscanf(name.c_str(), "events_%4d%2d", &y, &m) != 2 || name.size() != 13) continue;
        if (y * 12 + m - 1 >= keepFrom) continue;
        // The table name dropped is rebuilt from the scanned numbers rather than taken from the
        // catalogue string.
        c.exec("DROP TABLE " + partitionName(y * 12 + m - 1));
        dropped += (dropped.empty() ? "" : " ") + name;
      }
    } else {
      const int64_t n = c.query("DELETE FROM events WHERE received_ms < $1", {cutoff}).affected;
      if (n > 0) dropped = std::to_string(n) + " events";
    }
    // Digests are pruned with the same cutoff on both dialects, so an old body posted again after
    // pruning is stored as new.
    c.exec("DELETE FROM digests WHERE received_ms < $1", {cutoff});
  });
  if (db_.dialect() == Dialect::Postgres) {
    std::lock_guard lock(partitionsMutex_);
    // Cleared after the transaction, so the next store() runs CREATE IF NOT EXISTS for its month
    // again.
    partitions_.clear();
  }
  return dropped;
}

int64_t EventStore::deleteInstall(const std::string& installId) {
  int64_t n = 0;
  db_.transaction([&](Connection& c) {
    // The install's digests go too, so bodies it sends again afterwards are accepted as new.
    n = c.query("DELETE FROM events WHERE install_id = $1", {installId}).affected;
    c.exec("DELETE FROM digests WHERE install_id = $1", {installId});
  });
  return n;
}

std::vector<EventStore::Day> EventStore::perDay() {
  std::vector<Day> out;
  db_.with([&](Connection& c) {
    Result r = c.query(
        "SELECT day, COUNT(DISTINCT install_id),"
        " SUM(CASE WHEN event = 'run_end' THEN 1 ELSE 0 END) FROM events GROUP BY day"
        " ORDER BY day");
    for (const Row& row : r.rows) out.push_back({*row[0], toInt(row[1]), toInt(row[2])});
  });
  return out;
}

std::vector<std::pair<std::string, int64_t>> EventStore::installsBy(bool byPlatform) {
  // col is one of two fixed column names, so no caller text reaches the SQL.
  const std::string col = byPlatform ? "platform" : "app_version";
  std::vector<std::pair<std::string, int64_t>> out;
  db_.with([&](Connection& c) {
    Result r = c.query("SELECT " + col + ", COUNT(DISTINCT install_id) AS n FROM events GROUP BY " +
                       col + " ORDER BY n DESC, " + col);
    for (const Row& row : r.rows) out.emplace_back(*row[0], toInt(row[1]));
  });
  return out;
}

std::vector<EventStore::Run> EventStore::runs(size_t limit) {
  std::vector<Run> out;
  db_.with([&](Connection& c) {
    Result r = c.query(
        "SELECT elapsed_ms, score, level FROM events WHERE event = 'run_end'"
        " ORDER BY received_ms DESC LIMIT $1",
        {int64_t(limit)});
    // readRun always sets elapsedMs, so run_end rows have a non-null elapsed_ms for std::stod.
    for (const Row& row : r.rows) out.push_back({std::stod(*row[0]), toInt(row[1]), toInt(row[2])});
  });
  return out;
}

std::vector<EventStore::Feedback> EventStore::feedback(const std::string& search, size_t limit) {
  std::string pattern = "%";
  for (char ch : search) {
    // Escaping %, _ and the backslash makes the search match literally: "50%" becomes "%50\%%",
    // and an empty search becomes "%%", which matches all feedback.
    if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
    pattern += ch;
  }
  pattern += "%";
  std::vector<Feedback> out;
  db_.with([&](Connection& c) {
    Result r = c.query(
        "SELECT received_ms, client_ts, friendly_name, app_version, platform, feedback"
        " FROM events WHERE event = 'feedback' AND LOWER(feedback) LIKE LOWER($1) ESCAPE '\\'"
        " ORDER BY received_ms DESC, id DESC LIMIT $2",
        {pattern, int64_t(limit)});
    for (const Row& row : r.rows)
      out.push_back({toInt(row[0]), *row[1], row[2].value_or(""), *row[3], *row[4], *row[5]});
  });
  return out;
}

const std::vector<std::string>& EventStore::exportColumns() {
  // This order is both the SELECT list of exportPage and the column order of each Row it returns.
  static const std::vector<std::string> cols = {
      "id",          "received_ms", "client_ts", "event", "install_id", "friendly_name",
      "app_version", "platform",    "build",     "score", "best_score", "elapsed_ms",
      "level",       "combo",       "feedback",  "body"};
  return cols;
}

std::vector<Row> EventStore::exportPage(int64_t afterId, size_t limit,
                                        const std::string& installId) {
  std::string cols;
  for (const std::string& c : exportColumns()) cols += (cols.empty() ? "" : ", ") + c;
  std::vector<Row> out;
  db_.with([&](Connection& c) {
    out = c.query("SELECT " + cols +
                      " FROM events WHERE id > $1 AND (CAST($2 AS TEXT) = '' OR install_id = $2)"
                      " ORDER BY id LIMIT $3",
                  {afterId, installId, int64_t(limit)})
              .rows;
  });
  return out;
}

int64_t EventStore::count(const std::string& installId) {
  int64_t n = 0;
  db_.with([&](Connection& c) {
    n = toInt(
        c.query("SELECT COUNT(*) FROM events WHERE (CAST($1 AS TEXT) = '' OR install_id = $1)",
                {installId})
            .rows.at(0)[0]);
  });
  return n;
}

}  // namespace collector
