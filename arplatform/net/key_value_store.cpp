/*
 * Keeps the values of each session in one SQLite table, with one row per session and key. Open
 * sets up the connection, journal, table and two prepared statements in that order, then checks
 * every row before it hands the store out. Put and Load reuse those statements, so each call has
 * to leave its statement reset for the next. Open and Load share one row check, and failures come
 * back as text that names the store and, for a bad row, its id and session.
 */
#include "arplatform/net/key_value_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <string_view>

#include "arplatform/net/text_util.h"

namespace arplatform::net {

namespace {

// Resets and clears a statement's bindings when the scope ends, whatever path it takes.
struct StatementScope {
  // LastError is called before this destructor runs, so its text still describes the failed call.
  // A SELECT that stopped early would keep its read transaction open without the reset.
  sqlite3_stmt* statement;
  ~StatementScope() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

// Runs one statement and takes the first column of its first row. A statement without rows, such
// as CREATE TABLE, also succeeds and leaves `result` as it was.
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

std::string_view ColumnType(sqlite3_stmt* st, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
  return text != nullptr ? std::string_view(text) : std::string_view("null");
}

// The pointer is fetched before the size, the order SQLite advises. SQLite gives null for an empty
// blob, which becomes an empty span. The view is valid only until the statement steps, resets or
// is finalized.
std::span<const uint8_t> ColumnBytes(sqlite3_stmt* st, int column) {
  const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(st, column));
  const auto size = static_cast<size_t>(sqlite3_column_bytes(st, column));
  return data != nullptr ? std::span(data, size) : std::span<const uint8_t>();
}

std::string Plural(size_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

// The columns a row check reads, from `first` on: id, typeof(key), key, typeof(value),
// length(value). The value itself is not needed, so checking a file reads no value.
constexpr const char* kRowColumns = "id, typeof(key), key, typeof(value), length(value)";

const void* Blob(std::span<const uint8_t> bytes) {
  // SQLite reads a null pointer as SQL NULL; an empty value must stay an empty blob.
  static const uint8_t kEmpty = 0;
  return bytes.empty() ? &kEmpty : bytes.data();
}

}  // namespace

// On failure returns null with `error` set, and the destructor closes whatever was opened.
std::unique_ptr<KeyValueStore> KeyValueStore::Open(const std::string& path, const Limits& limits, std::string& error) {
  std::unique_ptr<KeyValueStore> store(new KeyValueStore());
  store->_path = path;
  store->_limits = limits;
  // NOMUTEX leaves out SQLite's own lock on the connection, so two threads must not use one store
  // at the same time.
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
  // The table has to exist before the statements below are prepared, because preparing looks it
  // up.
  for (const char* sql : kSetup) {
    if (!ExecPragma(store->_db, sql, ignored)) {
      error = store->LastError("prepare");
      return nullptr;
    }
  }
  // On a conflict only the value changes, so the row keeps its id and an overwritten key keeps its
  // place when loaded in id order.
  if (sqlite3_prepare_v2(store->_db,
                         "INSERT INTO session_values(session, key, value) VALUES(?1, ?2, ?3)"
                         " ON CONFLICT(session, key) DO UPDATE SET value = excluded.value",
                         -1, &store->_put, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(
          store->_db,
          (std::string("SELECT ") + kRowColumns + ", value FROM session_values WHERE session = ?1 ORDER BY id").c_str(),
          -1, &store->_load, nullptr) != SQLITE_OK) {
    error = store->LastError("prepare statements for");
    return nullptr;
  }
  if (!store->CheckRows(error)) return nullptr;
  return store;
}

// `first` is the column of the id: 0 in Load, 2 in CheckRows, where the session's type and bytes
// come first. Returns an empty text for a good row.
std::string KeyValueStore::RowError(sqlite3_stmt* row, int first) const {
  const std::string_view keyType = ColumnType(row, first + 1);
  const auto keyBytes = ColumnBytes(row, first + 2);
  const std::string_view key(reinterpret_cast<const char*>(keyBytes.data()), keyBytes.size());
  const std::string_view valueType = ColumnType(row, first + 3);
  const auto valueSize = static_cast<size_t>(sqlite3_column_int64(row, first + 4));
  // A declared column type does not bind SQLite, so a TEXT column can hold a blob and the stored
  // type is checked first. The size test relies on this too, as length() counts bytes for a blob
  // but characters for text.
  if (keyType != "text") return "the key is stored as " + std::string(keyType) + " (text is expected)";
  if (key.empty() || key.size() > _limits.maxKeyBytes || !IsValidUtf8(key))
    return "the key " + Printable(key) + " of " + Plural(key.size(), "byte") + " is not 1 to " +
           std::to_string(_limits.maxKeyBytes) + " bytes of UTF-8";
  if (valueType != "blob") return "the value is stored as " + std::string(valueType) + " (a blob is expected)";
  if (valueSize > _limits.maxValueBytes)
    return "the value of " + Plural(valueSize, "byte") + " exceeds the limit of " +
           std::to_string(_limits.maxValueBytes);
  return {};
}

bool KeyValueStore::CheckRows(std::string& error) {
  sqlite3_stmt* st = nullptr;
  // Sorting by session puts the rows of one session together, so a single counter and one
  // remembered identifier are enough.
  const std::string sql =
      std::string("SELECT typeof(session), session, ") + kRowColumns + " FROM session_values ORDER BY session";
  if (sqlite3_prepare_v2(_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    error = LastError("check the rows of");
    return false;
  }
  std::vector<uint8_t> session;
  size_t keys = 0;
  int rc = SQLITE_ROW;
  std::string why;
  // `why` is tested before stepping, so the loop ends without moving past a bad row.
  while (why.empty() && (rc = sqlite3_step(st)) == SQLITE_ROW) {
    const std::string_view sessionType = ColumnType(st, 0);
    const auto bytes = ColumnBytes(st, 1);
    if (sessionType != "blob") {
      why = "the session is stored as " + std::string(sessionType) + " (a blob is expected)";
    } else if (bytes.empty() || bytes.size() > _limits.maxIdentifierBytes) {
      why = "the session identifier of " + Plural(bytes.size(), "byte") + " is not 1 to " +
            std::to_string(_limits.maxIdentifierBytes) + " bytes";
    } else {
      // Also true on the first row, because `session` starts empty and an empty identifier was
      // refused above. The bytes are copied since the view ends with the next step.
      if (!std::equal(bytes.begin(), bytes.end(), session.begin(), session.end())) {
        session.assign(bytes.begin(), bytes.end());
        keys = 0;
      }
      if (++keys > _limits.maxKeysPerSession) {
        why = "the session holds more than " + std::to_string(_limits.maxKeysPerSession) + " keys";
      } else {
        why = RowError(st, 2);
      }
    }
    if (!why.empty())
      why = "key-value store " + _path + ": row " + std::to_string(sqlite3_column_int64(st, 2)) + " (session " +
            Printable(bytes) + "): " + why;
  }
  // Any other code than DONE means that reading failed, not that the table ended. The message is
  // taken before the statement is finalized.
  if (why.empty() && rc != SQLITE_DONE) why = LastError("check the rows of");
  sqlite3_finalize(st);
  error = why;
  return why.empty();
}

// The statements go before the connection they belong to; sqlite3_finalize does nothing on null.
KeyValueStore::~KeyValueStore() {
  sqlite3_finalize(_put);
  sqlite3_finalize(_load);
  if (_db != nullptr) sqlite3_close_v2(_db);
}

// Reports the connection's latest error, so it has to run before another SQLite call replaces it.
// A null handle means that SQLite could not allocate one.
std::string KeyValueStore::LastError(const char* action) const {
  const char* why = _db != nullptr ? sqlite3_errmsg(_db) : "out of memory";
  return "key-value store " + _path + ": could not " + action + " the database: " + why;
}

// Applies no limits itself. A row beyond them would make Load of that session and the next Open
// fail, so callers must keep to the limits.
bool KeyValueStore::Put(std::span<const uint8_t> session, const std::string& key, std::span<const uint8_t> value,
                        std::string& error) {
  StatementScope scope{_put};
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the bindings do not depend on the caller's
  // buffers.
  if (sqlite3_bind_blob(_put, 1, Blob(session), static_cast<int>(session.size()), SQLITE_TRANSIENT) != SQLITE_OK ||
      sqlite3_bind_text(_put, 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT) != SQLITE_OK ||
      sqlite3_bind_blob(_put, 3, Blob(value), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    error = LastError("bind a value for");
    return false;
  }
  if (sqlite3_step(_put) != SQLITE_DONE) {
    error = LastError("write to");
    return false;
  }
  return true;
}

// All or nothing: `out` is emptied first and again on failure. A session without rows succeeds
// with an empty list.
bool KeyValueStore::Load(std::span<const uint8_t> session, std::vector<Entry>& out, std::string& error) {
  out.clear();
  StatementScope scope{_load};
  if (sqlite3_bind_blob(_load, 1, Blob(session), static_cast<int>(session.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    error = LastError("bind a session for");
    return false;
  }
  int rc = SQLITE_ROW;
  std::string why;
  while (why.empty() && (rc = sqlite3_step(_load)) == SQLITE_ROW) {
    // `out` holds the rows accepted so far: with a limit of 3, the fourth row finds 3 entries and
    // fails, the same bound as in CheckRows.
    why = out.size() < _limits.maxKeysPerSession
              ? RowError(_load, 0)
              : "the session holds more than " + std::to_string(_limits.maxKeysPerSession) + " keys";
    if (!why.empty()) {
      why = "key-value store " + _path + ": row " + std::to_string(sqlite3_column_int64(_load, 0)) + " (session " +
            Printable(session) + "): " + why;
      break;
    }
    Entry e;
    const auto key = ColumnBytes(_load, 2);
    e.key.assign(reinterpret_cast<const char*>(key.data()), key.size());
    // The value is column 5, right after the five of kRowColumns, so a change to that list moves
    // it.
    const auto value = ColumnBytes(_load, 5);
    e.value.assign(value.begin(), value.end());
    out.push_back(std::move(e));
  }
  if (why.empty() && rc != SQLITE_DONE) why = LastError("read from");
  if (!why.empty()) {
    error = why;
    out.clear();
    return false;
  }
  return true;
}

}  // namespace arplatform::net
