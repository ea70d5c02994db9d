/*
 * Helpers shared by both back ends: transactions built on each back end's with(), the choice of
 * back end by the target's prefix, and the text form of bound values.
 */
#include "db.h"

#include <cstdio>

namespace collector {

void Database::transaction(const std::function<void(Connection&)>& work) {
  with([&](Connection& c) {
    // IMMEDIATE takes SQLite's write lock at once, so a conflict shows at BEGIN, under the busy
    // timeout, and not midway through the work.
    c.exec(dialect() == Dialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
    try {
      work(c);
      c.exec("COMMIT");
    } catch (...) {
      try {
        c.exec("ROLLBACK");
      } catch (...) {
        // The connection is gone; the server rolled back for us.
      }
      throw;
    }
  });
}

std::unique_ptr<Database> openDatabase(const std::string& target) {
  if (target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0)
    return openPostgres(target, 4);
  return openSqlite(target);
}

std::string valueText(const Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) {
    char buf[40];
    // 17 significant digits bring every double back unchanged, e.g. 0.1 prints as
    // 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", *d);
    return buf;
  }
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return {};
}

}  // namespace collector
