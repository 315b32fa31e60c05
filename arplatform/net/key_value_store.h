// The persistent key-value store of every session, kept in one SQLite database.
//
// Table session_values(session BLOB, key TEXT, value BLOB), unique per (session, key); a session
// is named by its identifier bytes, so no value can cross sessions. The file is opened in WAL
// mode with synchronous FULL: when Put returns true the value is on disk, and only then does the
// backend acknowledge it, so a crash or restart loses no acknowledged value. Statements are
// prepared once and values are bound as parameters, never spliced into SQL text. The path
// ":memory:" gives a store that lives as long as the object (the in-process hub's default).
// Every row is checked against the session limits when the file is opened and again as it is
// loaded (another process may write to the file meanwhile), so no value that a client could not
// have stored, or that no frame can carry, is ever handed out: a session of 1 to
// maxIdentifierBytes bytes stored as a blob, a key of 1 to maxKeyBytes of UTF-8 stored as text,
// a value of at most maxValueBytes stored as a blob, at most maxKeysPerSession keys a session.
// Not thread-safe: used by one thread, the one that owns the session registry.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "arplatform/net/protocol.h"

struct sqlite3;
struct sqlite3_stmt;

namespace arplatform::net {

class KeyValueStore {
 public:
  struct Entry {
    std::string key;
    std::vector<uint8_t> value;
    bool operator==(const Entry&) const = default;
  };

  // nullptr with `error` naming the file and the reason when it cannot be opened as a store, or
  // naming the first row that breaks `limits` (its id and session) and what is wrong with it.
  static std::unique_ptr<KeyValueStore> Open(const std::string& path, const Limits& limits, std::string& error);
  static std::unique_ptr<KeyValueStore> Open(const std::string& path, std::string& error) {
    return Open(path, Limits{}, error);
  }
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  // Inserts or replaces one value; false with `error` set when it is not durably stored.
  bool Put(std::span<const uint8_t> session, const std::string& key, std::span<const uint8_t> value,
           std::string& error);
  // Every value of the session, in the order the keys were first stored; false with `error`
  // naming the row when one breaks the limits.
  bool Load(std::span<const uint8_t> session, std::vector<Entry>& out, std::string& error);

  const std::string& Path() const { return _path; }

 private:
  KeyValueStore() = default;
  std::string LastError(const char* action) const;
  // Checks every row of the file; false with `error` naming the first bad one.
  bool CheckRows(std::string& error);
  std::string RowError(sqlite3_stmt* row, int first) const;

  std::string _path;
  Limits _limits;
  sqlite3* _db = nullptr;
  sqlite3_stmt* _put = nullptr;
  sqlite3_stmt* _load = nullptr;
};

}  // namespace arplatform::net
