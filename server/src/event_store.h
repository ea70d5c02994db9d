// The events table on either database: its schema and migrations, storing an event once,
// the retention, a player's deletion and the queries behind the dashboard and the export.
#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db.h"
#include "event.h"

namespace collector {

class EventStore {
 public:
  explicit EventStore(Database& db) : db_(db) {}

  /// Creates the tables or brings them to the current version.
  void migrate();
  int schemaVersion();

  enum class Stored { New, Duplicate };
  /// Stores the event durably (committed) unless the same body was stored before.
  Stored store(const Event& e, const std::string& body, int64_t receivedMs);

  /// Drops events received before the month `months` months before the month of `nowMs`
  /// (PostgreSQL: whole monthly partitions). Returns what was dropped, for the log.
  std::string prune(int months, int64_t nowMs);

  /// Forgets everything from one install. Returns the number of events deleted.
  int64_t deleteInstall(const std::string& installId);

  struct Day {
    std::string day;
    int64_t players = 0, runs = 0;
  };
  std::vector<Day> perDay();
  /// Installs by app version or by platform, most first.
  std::vector<std::pair<std::string, int64_t>> installsBy(bool byPlatform);
  struct Run {
    double elapsedMs = 0;
    int64_t score = 0, level = 0;
  };
  /// The newest `limit` runs.
  std::vector<Run> runs(size_t limit);
  struct Feedback {
    int64_t receivedMs = 0;
    std::string clientTs, callsign, appVersion, platform, text;
  };
  /// Newest first; `search` matches anywhere in the text, any case.
  std::vector<Feedback> feedback(const std::string& search, size_t limit);

  static const std::vector<std::string>& exportColumns();
  /// Up to `limit` events with an id above `afterId`, in id order, as exportColumns(); the
  /// last column is the body as received.
  std::vector<Row> exportPage(int64_t afterId, size_t limit, const std::string& installId);
  int64_t count(const std::string& installId);

 private:
  void ensurePartition(int64_t receivedMs);

  Database& db_;
  std::mutex partitionsMutex_;
  std::vector<int> partitions_;  ///< months (year * 12 + month - 1) known to exist
};

/// Hex SHA-256 of `data`.
std::string sha256Hex(const std::string& data);
/// 2025-03-01T18:04:05.123Z from ms since 1970.
std::string isoTime(int64_t ms);
/// The wall clock in ms since 1970.
int64_t nowMs();

}  // namespace collector
