// SQLite behind the key-value store: WAL journal so two instances can write at once, one
// prepared statement per operation with bound parameters, recovery from a damaged file, and a
// read-once memory store when the file can be read but not written.
#include "host/store/key_value_store.h"

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <thread>

#include "engine/core/utf8_path.h"

namespace korv {
namespace fs = std::filesystem;

namespace {

/// How many 1 ms waits a call makes for another instance's write before it gives up.
constexpr int kBusyRetries = 1500;

/// Short, even waits: SQLite's own busy timeout backs off to 100 ms sleeps, which lets a
/// steadily writing instance starve this one.
int onBusy(void*, int retries) {
  if (retries >= kBusyRetries) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 1;
}

enum class OpenResult { ok, corrupt, busy, unusable };

void warn(const std::string& what, sqlite3* db = nullptr) {
  if (db) {
    std::fprintf(stderr, "[store] warning: %s: %s\n", what.c_str(), sqlite3_errmsg(db));
  } else {
    std::fprintf(stderr, "[store] warning: %s\n", what.c_str());
  }
}

bool isCorruption(int rc) {
  rc &= 0xff;
  return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

/// Runs `sql` and keeps the first column of its first row in `firstValue`.
int runQuery(sqlite3* db, const char* sql, std::string* firstValue = nullptr) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    if (firstValue && text) {
      *firstValue = reinterpret_cast<const char*>(text);
      firstValue = nullptr;
    }
  }
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string describe(const std::string& what, sqlite3* db) {
  return what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

/// Opens the file, switches it to WAL, makes the table and checks the file is sound. On failure
/// `why` says what went wrong.
OpenResult openDatabase(const fs::path& file, sqlite3** out, std::string* why) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(utf8FromPath(file).c_str(), &db, flags, nullptr) != SQLITE_OK) {
    *why = describe("cannot open " + utf8FromPath(file), db);
    sqlite3_close(db);
    return OpenResult::unusable;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_handler(db, onBusy, nullptr);
  auto fail = [&](const char* what, int rc) {
    *why = describe(std::string(what) + " " + utf8FromPath(file), db);
    sqlite3_close(db);
    if (isCorruption(rc)) return OpenResult::corrupt;
    return (rc & 0xff) == SQLITE_BUSY ? OpenResult::busy : OpenResult::unusable;
  };
  std::string mode;
  int rc = runQuery(db, "PRAGMA journal_mode=WAL", &mode);
  if (rc != SQLITE_OK) return fail("cannot set up", rc);
  if (mode != "wal") return fail("no write-ahead log for", SQLITE_CANTOPEN);
  // FULL: a commit that returned is on disk even after a power cut.
  if ((rc = runQuery(db, "PRAGMA synchronous=FULL")) != SQLITE_OK) return fail("cannot set up", rc);
  rc = runQuery(db,
                "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT "
                "NULL) WITHOUT ROWID");
  if (rc != SQLITE_OK) return fail("cannot create the table in", rc);
  std::string check;
  rc = runQuery(db, "PRAGMA quick_check", &check);
  if (rc != SQLITE_OK) return fail("cannot check", rc);
  if (check != "ok") {
    sqlite3_close(db);
    *why = "damaged " + utf8FromPath(file) + ": " + check;
    return OpenResult::corrupt;
  }
  if (sqlite3_db_readonly(db, "main") != 0) return fail("read-only", SQLITE_READONLY);
  *out = db;
  return OpenResult::ok;
}

/// Switching a new file to WAL can meet another instance doing the same; SQLite then reports
/// busy without waiting, so the whole setup is tried again for a short while.
OpenResult openDatabaseWhenFree(const fs::path& file, sqlite3** out, std::string* why) {
  OpenResult result = OpenResult::busy;
  for (int attempt = 0; attempt < 100 && result == OpenResult::busy; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    result = openDatabase(file, out, why);
  }
  return result;
}

std::string timestamp() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
#if defined(_WIN32)
  gmtime_s(&tm, &now);
#else
  gmtime_r(&now, &tm);
#endif
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

/// Renames a damaged file (and its log) aside so it is kept; false when that is not possible.
bool moveAside(const fs::path& file, const std::string& why) {
  std::error_code ec;
  fs::path aside = file;
  aside += ".corrupt-" + timestamp();
  for (int n = 1; fs::exists(aside, ec); ++n) {
    aside = file;
    aside += ".corrupt-" + timestamp() + "-" + std::to_string(n);
  }
  fs::rename(file, aside, ec);
  if (ec) {
    warn(why + "; cannot move it aside (" + ec.message() + "); running without a store");
    return false;
  }
  fs::path wal = file, shm = file, walAside = aside;
  wal += "-wal";
  shm += "-shm";
  walAside += "-wal";
  if (fs::exists(wal, ec)) fs::rename(wal, walAside, ec);
  fs::remove(shm, ec);
  warn(why + "; moved it to " + utf8FromPath(aside) + " and started a fresh store");
  return true;
}

/// Reads every value of a store that cannot be opened for writing. First as a reader that
/// still sees the write-ahead log; when even that needs a write (the log's index on a full or
/// read-only disk), as an unchanging file. False when the file cannot be read either way.
bool readSnapshot(const fs::path& file, std::map<std::string, std::string>& out) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  for (const char* mode : {"?mode=ro", "?immutable=1"}) {
    sqlite3* db = nullptr;
    std::string uri = "file:";
    for (unsigned char c :
         utf8FromPath(file)) {  // a path is not a URI: escape what a URI would read
      static const char* hex = "0123456789ABCDEF";
      if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c >= 0x80)
        uri += static_cast<char>(c);
      else
        uri += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
    uri += mode;
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX;
    bool ok = sqlite3_open_v2(uri.c_str(), &db, flags, nullptr) == SQLITE_OK;
    sqlite3_stmt* stmt = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "SELECT key, value FROM kv", -1, &stmt, nullptr) == SQLITE_OK;
    std::map<std::string, std::string> values;
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
      if (k && v) values[k] = v;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (ok && rc == SQLITE_DONE) {
      out = std::move(values);
      return true;
    }
  }
  return false;
}

}  // namespace

std::unique_ptr<KeyValueStore> KeyValueStore::open(const fs::path& dir) {
  if (dir.empty()) {
    warn("no data folder; running without a store");
    return nullptr;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    warn("cannot create " + utf8FromPath(dir) + ": " + ec.message() + "; running without a store");
    return nullptr;
  }
  const fs::path file = dir / kFileName;
  sqlite3* db = nullptr;
  std::string why;
  OpenResult result = openDatabaseWhenFree(file, &db, &why);
  if (result == OpenResult::corrupt) {
    if (!moveAside(file, why)) return nullptr;
    result = openDatabaseWhenFree(file, &db, &why);
  }
  if (result != OpenResult::ok) {
    std::map<std::string, std::string> values;
    if (result != OpenResult::corrupt && readSnapshot(file, values)) {
      warn(why + "; read " + std::to_string(values.size()) +
           " value(s), changes last until the game closes");
      return std::unique_ptr<KeyValueStore>(new KeyValueStore(std::move(values)));
    }
    warn(why + "; running without a store");
    return nullptr;
  }
  std::unique_ptr<KeyValueStore> store(new KeyValueStore(db));
  if (!store->prepare()) return nullptr;
  return store;
}

KeyValueStore::KeyValueStore(sqlite3* db) : db_(db) {}

KeyValueStore::KeyValueStore(std::map<std::string, std::string> values)
    : unsaved_(std::move(values)), warnedUnsaved_(true) {}

KeyValueStore::~KeyValueStore() {
  for (sqlite3_stmt* s : {get_, set_, clear_, all_}) sqlite3_finalize(s);
  sqlite3_close(db_);
}

bool KeyValueStore::keepUnsaved(const std::string& key, const std::string& value,
                                const std::string& why) {
  unsaved_[key] = value;
  if (!warnedUnsaved_) warn(why + "; this and later unsaved changes last until the game closes");
  warnedUnsaved_ = true;
  return false;
}

bool KeyValueStore::prepare() {
  struct Entry {
    sqlite3_stmt** stmt;
    const char* sql;
  };
  const Entry entries[] = {
      {&get_, "SELECT value FROM kv WHERE key = ?1"},
      {&set_, "INSERT OR REPLACE INTO kv (key, value) VALUES (?1, ?2)"},
      {&clear_, "DELETE FROM kv"},
      {&all_, "SELECT key, value FROM kv ORDER BY key"},
  };
  for (const Entry& e : entries) {
    if (sqlite3_prepare_v3(db_, e.sql, -1, SQLITE_PREPARE_PERSISTENT, e.stmt, nullptr) !=
        SQLITE_OK) {
      warn("cannot prepare the store; running without it", db_);
      return false;
    }
  }
  return true;
}

namespace {

std::string columnText(sqlite3_stmt* stmt, int col) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, col)))
              : std::string();
}

void bindText(sqlite3_stmt* stmt, int index, const std::string& s) {
  sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
}

/// Leaves a statement ready for its next use.
struct ResetOnExit {
  sqlite3_stmt* stmt;
  ~ResetOnExit() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
};

}  // namespace

std::optional<std::string> KeyValueStore::get(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (auto it = unsaved_.find(key); it != unsaved_.end()) return it->second;
  if (!db_) return std::nullopt;
  ResetOnExit reset{get_};
  bindText(get_, 1, key);
  int rc = sqlite3_step(get_);
  if (rc == SQLITE_ROW) return columnText(get_, 0);
  if (rc != SQLITE_DONE) warn("cannot read " + key, db_);
  return std::nullopt;
}

bool KeyValueStore::set(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  if (!db_) return keepUnsaved(key, value, "cannot save " + key);
  ResetOnExit reset{set_};
  bindText(set_, 1, key);
  bindText(set_, 2, value);
  if (sqlite3_step(set_) == SQLITE_DONE) {
    unsaved_.erase(key);
    return true;
  }
  return keepUnsaved(key, value, describe("cannot write " + key, db_));
}

bool KeyValueStore::clear() {
  std::lock_guard lock(mutex_);
  if (!db_) {
    unsaved_.clear();
    return false;
  }
  ResetOnExit reset{clear_};
  if (sqlite3_step(clear_) == SQLITE_DONE) {
    unsaved_.clear();
    return true;
  }
  warn("cannot clear", db_);
  return false;
}

std::vector<std::pair<std::string, std::string>> KeyValueStore::all() {
  std::lock_guard lock(mutex_);
  std::map<std::string, std::string> merged;
  if (db_) {
    ResetOnExit reset{all_};
    int rc;
    while ((rc = sqlite3_step(all_)) == SQLITE_ROW)
      merged.emplace(columnText(all_, 0), columnText(all_, 1));
    if (rc != SQLITE_DONE) {
      warn("cannot list the store", db_);
      merged.clear();
    }
  }
  for (const auto& [k, v] : unsaved_) merged[k] = v;
  return {merged.begin(), merged.end()};
}

}  // namespace korv
