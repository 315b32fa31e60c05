/*
 * Keeps byte values per session and text key in an SQLite table. Open configures the connection,
 * creates the table and prepares two statements, which Put and Load then reuse for the life of the
 * object. Both bind parameters, step, and copy any error text before StatementScope resets the
 * statement. Whatever Open obtained before a failure is released by the destructor.
 */
#include "arplatform/net/key_value_store.h"

#include <sqlite3.h>

namespace arplatform::net {

namespace {

// Resets and clears a statement's bindings when the scope ends, whatever path it takes.
struct StatementScope {
  sqlite3_stmt* statement;
  ~StatementScope() {
    // A statement that has been stepped refuses new bindings until it is reset, and an unfinished
    // read would keep its transaction open.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

// Steps the statement once and copies the first column of the first row, if there is one. Setup
// SQL that returns no row, such as CREATE TABLE, leaves `result` unchanged.
bool ExecPragma(sqlite3* db, const char* sql, std::string& result) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return false;
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(st, 0);
    result = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  }
  sqlite3_finalize(st);
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

const void* Blob(std::span<const uint8_t> bytes) {
  // SQLite reads a null pointer as SQL NULL; an empty value must stay an empty blob.
  static const uint8_t kEmpty = 0;
  return bytes.empty() ? &kEmpty : bytes.data();
}

}  // namespace

std::unique_ptr<KeyValueStore> KeyValueStore::Open(const std::string& path, std::string& error) {
  std::unique_ptr<KeyValueStore> store(new KeyValueStore());
  store->_path = path;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &store->_db, flags, nullptr) != SQLITE_OK) {
    error = store->LastError("open");
    return nullptr;
  }
  sqlite3_busy_timeout(store->_db, 2000);
  const bool inMemory = path == ":memory:";
  std::string mode;
  if (!ExecPragma(store->_db, "PRAGMA journal_mode=WAL", mode)) {
    error = store->LastError("set the journal mode of");
    return nullptr;
  }
  if (!inMemory && mode != "wal") {
    error = "key-value store " + path + ": could not switch to write-ahead logging (journal mode is \"" + mode + "\")";
    return nullptr;
  }
  std::string ignored;
  static const char* const kSetup[] = {
      "PRAGMA synchronous=FULL",
      "CREATE TABLE IF NOT EXISTS session_values ("
      " id INTEGER PRIMARY KEY, session BLOB NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL,"
      " UNIQUE(session, key))",
  };
  for (const char* sql : kSetup) {
    if (!ExecPragma(store->_db, sql, ignored)) {
      error = store->LastError("prepare");
      return nullptr;
    }
  }
  // The table must exist before these compile. Updating on conflict keeps the row's id, so a
  // replaced key holds its place in Load's order; a delete and insert would move it to the end.
  if (sqlite3_prepare_v2(store->_db,
                         "INSERT INTO session_values(session, key, value) VALUES(?1, ?2, ?3)"
                         " ON CONFLICT(session, key) DO UPDATE SET value = excluded.value",
                         -1, &store->_put, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(store->_db, "SELECT key, value FROM session_values WHERE session = ?1 ORDER BY id", -1,
                         &store->_load, nullptr) != SQLITE_OK) {
    error = store->LastError("prepare statements for");
    return nullptr;
  }
  return store;
}

KeyValueStore::~KeyValueStore() {
  sqlite3_finalize(_put);
  sqlite3_finalize(_load);
  if (_db != nullptr) sqlite3_close_v2(_db);
}

std::string KeyValueStore::LastError(const char* action) const {
  const char* why = _db != nullptr ? sqlite3_errmsg(_db) : "out of memory";
  return "key-value store " + _path + ": could not " + action + " the database: " + why;
}

bool KeyValueStore::Put(std::span<const uint8_t> session, const std::string& key, std::span<const uint8_t> value,
                        std::string& error) {
  StatementScope scope{_put};
  if (sqlite3_bind_blob(_put, 1, Blob(session), static_cast<int>(session.size()), SQLITE_TRANSIENT) != SQLITE_OK ||
      sqlite3_bind_text(_put, 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT) != SQLITE_OK ||
      sqlite3_bind_blob(_put, 3, Blob(value), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    error = LastError("bind a value for");
    return false;
  }
  // An insert returns no rows, so SQLITE_DONE is the success, and outside an explicit transaction
  // the write has been committed by then.
  if (sqlite3_step(_put) != SQLITE_DONE) {
    error = LastError("write to");
    return false;
  }
  return true;
}

bool KeyValueStore::Load(std::span<const uint8_t> session, std::vector<Entry>& out, std::string& error) {
  out.clear();
  StatementScope scope{_load};
  if (sqlite3_bind_blob(_load, 1, Blob(session), static_cast<int>(session.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    error = LastError("bind a session for");
    return false;
  }
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(_load)) == SQLITE_ROW) {
    Entry e;
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(_load, 0));
    e.key.assign(key != nullptr ? key : "", static_cast<size_t>(sqlite3_column_bytes(_load, 0)));
    const auto* value = static_cast<const uint8_t*>(sqlite3_column_blob(_load, 1));
    // An empty blob comes back as a null pointer with length 0, which makes an empty range.
    e.value.assign(value, value + sqlite3_column_bytes(_load, 1));
    out.push_back(std::move(e));
  }
  // Rows read before a failure are discarded, so a caller cannot take part of a session for the
  // whole.
  if (rc != SQLITE_DONE) {
    error = LastError("read from");
    out.clear();
    return false;
  }
  return true;
}

}  // namespace arplatform::net
