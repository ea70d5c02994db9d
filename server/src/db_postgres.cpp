// PostgreSQL through libpq: a small pool of connections. A lost server turns into
// DbUnavailable; the connection is opened afresh by the next request that needs it.
#include <libpq-fe.h>

#include <condition_variable>
#include <mutex>

#include "db.h"

namespace collector {
namespace {

class PgConnection : public Connection {
 public:
  explicit PgConnection(PGconn* c) : c_(c) {}

  Result query(const std::string& sql, const std::vector<Value>& params) override {
    std::vector<std::string> texts;
    std::vector<const char*> values;
    texts.reserve(params.size());
    for (const Value& v : params) {
      texts.push_back(valueText(v));
      values.push_back(std::holds_alternative<std::monostate>(v) ? nullptr : texts.back().c_str());
    }
    PGresult* r = PQexecParams(c_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0);
    std::unique_ptr<PGresult, void (*)(PGresult*)> guard(r, PQclear);
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
      const std::string msg = PQerrorMessage(c_);
      // Class 08 (connection), 57P0x (shutting down, starting up) or no answer at all: the
      // server is away, not the statement wrong.
      const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
      const std::string code = state ? state : "";
      if (PQstatus(c_) != CONNECTION_OK || code.empty() || code.rfind("08", 0) == 0 ||
          code.rfind("57P0", 0) == 0)
        throw DbUnavailable("postgresql: " + msg);
      throw DbError("postgresql: " + msg);
    }
    Result out;
    for (int i = 0; i < PQntuples(r); ++i) {
      Row row;
      for (int k = 0; k < PQnfields(r); ++k)
        row.push_back(PQgetisnull(r, i, k) ? std::nullopt
                                           : std::optional<std::string>(PQgetvalue(r, i, k)));
      out.rows.push_back(std::move(row));
    }
    const char* n = PQcmdTuples(r);
    out.affected = n && *n ? std::stoll(n) : 0;
    return out;
  }

 private:
  PGconn* c_;
};

class PgDatabase : public Database {
 public:
  PgDatabase(std::string uri, int size) : uri_(std::move(uri)), free_(size, nullptr) {}
  ~PgDatabase() override {
    for (PGconn* c : free_)
      if (c) PQfinish(c);
  }

  Dialect dialect() const override { return Dialect::Postgres; }

  void with(const std::function<void(Connection&)>& use) override {
    PGconn* c = take();
    try {
      if (!c || PQstatus(c) != CONNECTION_OK) {
        if (c) PQfinish(c);
        c = nullptr;
        c = connect();
      }
      PgConnection conn(c);
      use(conn);
    } catch (const DbUnavailable&) {
      if (c) PQfinish(c);
      give(nullptr);  // opened afresh by the next request
      throw;
    } catch (...) {
      give(c);
      throw;
    }
    give(c);
  }

 private:
  PGconn* connect() {
    const char* keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
    const char* vals[] = {uri_.c_str(), "3", "korvanite-collector", nullptr};
    PGconn* c = PQconnectdbParams(keys, vals, 1);
    if (PQstatus(c) != CONNECTION_OK) {
      const std::string msg = c ? PQerrorMessage(c) : "out of memory";
      PQfinish(c);
      throw DbUnavailable("postgresql: " + msg);
    }
    PQclear(PQexec(c, "SET TIME ZONE 'UTC'"));
    return c;
  }
  /// A pooled connection (null when it must be opened), waiting while all are in use.
  PGconn* take() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return !free_.empty(); });
    PGconn* c = free_.back();
    free_.pop_back();
    return c;
  }
  void give(PGconn* c) {
    // A broken connection goes back as none, so the next user opens a new one.
    if (c && PQstatus(c) != CONNECTION_OK) {
      PQfinish(c);
      c = nullptr;
    }
    {
      std::lock_guard lock(mutex_);
      free_.push_back(c);
    }
    freed_.notify_one();
  }

  std::string uri_;
  std::vector<PGconn*> free_;
  std::mutex mutex_;
  std::condition_variable freed_;
};

}  // namespace

std::unique_ptr<Database> openPostgres(const std::string& uri, int connections) {
  return std::make_unique<PgDatabase>(uri, connections);
}

}  // namespace collector
