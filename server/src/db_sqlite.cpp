// The embedded database: one SQLite file in WAL mode, synced at every commit, one connection
// shared under a lock (a small studio's load fits one writer).
#include <sqlite3.h>

#include <mutex>

#include "db.h"

namespace collector {
namespace {

// Wraps the shared handle without owning it; SqliteDatabase closes it.
class SqliteConnection : public Connection {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}

  Result query(const std::string& sql, const std::vector<Value>& params) override {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) fail();
    // Finalizes the statement on every exit, including the throws from bind() and fail().
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
    for (size_t i = 0; i < params.size(); ++i) bind(st, i, params[i]);
    Result out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      Row row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_NULL) {
          row.emplace_back();
        } else {
          // sqlite3_column_text converts integers and reals to text, so every non-null column
          // comes back as a string, as in the PostgreSQL back end.
          const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
          row.emplace_back(std::string(t, sqlite3_column_bytes(st, c)));
        }
      }
      out.rows.push_back(std::move(row));
    }
    // Any step result other than SQLITE_DONE, such as BUSY after the timeout, ends in fail().
    if (rc != SQLITE_DONE) fail();
    out.affected = sqlite3_changes(db_);
    return out;
  }

 private:
  void bind(sqlite3_stmt* st, size_t i, const Value& v) {
    // Parameter i binds to the name $(i+1), e.g. params[0] to $1; a value whose name the statement
    // lacks is skipped.
    const int at = sqlite3_bind_parameter_index(st, ("$" + std::to_string(i + 1)).c_str());
    if (at == 0) return;
    int rc = SQLITE_OK;
    if (const auto* n = std::get_if<int64_t>(&v))
      rc = sqlite3_bind_int64(st, at, *n);
    else if (const auto* d = std::get_if<double>(&v))
      rc = sqlite3_bind_double(st, at, *d);
    else if (const auto* s = std::get_if<std::string>(&v))
      rc = sqlite3_bind_text(st, at, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    else
      rc = sqlite3_bind_null(st, at);
    if (rc != SQLITE_OK) fail();
  }
  [[noreturn]] void fail() {
    const int code = sqlite3_errcode(db_);
    const std::string msg = sqlite3_errmsg(db_);
    // Lock contention, disk errors, a full disk or a file that cannot be opened count as the
    // database being unreachable; other codes mean the statement failed.
    if (code == SQLITE_BUSY || code == SQLITE_IOERR || code == SQLITE_FULL ||
        code == SQLITE_CANTOPEN)
      throw DbUnavailable("sqlite: " + msg);
    throw DbError("sqlite: " + msg);
  }

  sqlite3* db_;
};

class SqliteDatabase : public Database {
 public:
  explicit SqliteDatabase(const std::string& file) {
    // NOMUTEX drops SQLite's own locking of the handle; mutex_ in with() serializes all use
    // instead.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw DbError("cannot open " + file + ": " + msg);
    }
    // A locked database is retried for up to 5000 ms before the call gives SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 5000);
    SqliteConnection c(db_);
    // An acknowledged event must survive a crash or a power cut: sync the log at every commit.
    c.query("PRAGMA journal_mode=WAL", {});
    c.exec("PRAGMA synchronous=FULL");
  }
  ~SqliteDatabase() override { sqlite3_close(db_); }

  Dialect dialect() const override { return Dialect::Sqlite; }
  void with(const std::function<void(Connection&)>& use) override {
    // The lock is held for the whole callback, so a transaction() runs alone on the one
    // connection.
    std::lock_guard lock(mutex_);
    SqliteConnection c(db_);
    use(c);
  }

 private:
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Database> openSqlite(const std::string& file) {
  return std::make_unique<SqliteDatabase>(file);
}

}  // namespace collector
