// The game's persistent key-value store: a small SQLite file kept in the user's data folder.
//
// open() returns nullptr only when there is no store at all (no folder, nothing to read). Once
// open, calls never throw: a failing get gives none, a failing set or clear gives false, and
// failures write warning lines to stderr. A file that is not a sound database is renamed aside
// (kept for inspection) and a fresh store is started. A store that can be read but not written
// (read-only folder, full disk) is read once and then lives in memory: the game keeps the
// player's values, and changes last until the program ends. A write that fails on an open store
// is kept the same way.
// Several program instances may share one folder; every set is its own committed transaction.
// Calls are small and synchronous; while another instance holds the write lock a call waits
// for it, for about 1.5 s at most.
#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace korv {

class KeyValueStore {
 public:
  /// Name of the database file inside the folder given to open().
  static constexpr const char* kFileName = "store.sqlite3";

  /// Opens (creating when needed) `dir`/store.sqlite3; nullptr when the store is missing.
  static std::unique_ptr<KeyValueStore> open(const std::filesystem::path& dir);

  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  /// The value under `key`; none when missing or on failure.
  std::optional<std::string> get(const std::string& key);
  /// Stores `value` under `key`; false on failure.
  bool set(const std::string& key, const std::string& value);
  /// Removes every key; false on failure.
  bool clear();
  /// Every key and value, sorted by key; empty on failure.
  std::vector<std::pair<std::string, std::string>> all();

  /// True when values can be saved (not only kept in memory).
  bool writable() const { return db_ != nullptr; }

 private:
  explicit KeyValueStore(sqlite3* db);
  explicit KeyValueStore(std::map<std::string, std::string> values);
  bool prepare();
  /// Keeps a value that could not be saved; false, as the set failed.
  bool keepUnsaved(const std::string& key, const std::string& value, const std::string& why);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* set_ = nullptr;
  sqlite3_stmt* clear_ = nullptr;
  sqlite3_stmt* all_ = nullptr;
  /// Values set but not saved, by key; they win over the file's.
  std::map<std::string, std::string> unsaved_;
  bool warnedUnsaved_ = false;
};

}  // namespace korv
