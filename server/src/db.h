// One small interface over the two databases: SQLite, embedded, and PostgreSQL. Statements are
// always parameterised ($1, $2, ... in both), values go as text and come back as text.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace collector {

/// The database cannot be reached now (answered as 503; the next request tries again).
struct DbUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};
/// A statement failed.
struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Value = std::variant<std::monostate, int64_t, double, std::string>;
using Row = std::vector<std::optional<std::string>>;

struct Result {
  std::vector<Row> rows;
  int64_t affected = 0;  ///< rows changed by INSERT, UPDATE or DELETE
};

enum class Dialect { Sqlite, Postgres };

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Result query(const std::string& sql, const std::vector<Value>& params = {}) = 0;
  void exec(const std::string& sql, const std::vector<Value>& params = {}) { query(sql, params); }
};

class Database {
 public:
  virtual ~Database() = default;
  virtual Dialect dialect() const = 0;
  /// Runs `use` with a connection of its own for the call.
  virtual void with(const std::function<void(Connection&)>& use) = 0;
  /// Runs `work` inside one transaction: committed when it returns, rolled back when it throws.
  void transaction(const std::function<void(Connection&)>& work);
};

/// `postgresql://...` or `postgres://...` opens PostgreSQL; anything else is a SQLite file.
std::unique_ptr<Database> openDatabase(const std::string& target);
std::unique_ptr<Database> openSqlite(const std::string& file);
std::unique_ptr<Database> openPostgres(const std::string& uri, int connections);

/// The text of a value as both databases take it.
std::string valueText(const Value& v);

}  // namespace collector
