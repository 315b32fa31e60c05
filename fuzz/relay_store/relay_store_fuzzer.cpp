// libFuzzer target for the relay's stored-values file as it is read at start and at each join:
// the input becomes a SQLite database (one of a few table layouts, then rows whose session, key
// and value each have a type and bytes of the input's choosing, large blobs included), which
// KeyValueStore opens with small limits and loads session by session. The checks: a file that
// is refused gets an error naming the file (and the row, when a row is at fault); from a file
// that opens, every loaded value is one a client could have stored and fits in a frame that
// decodes back to it, and a session that loads holds at most the limit of keys.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "arplatform/net/frame_codec.h"
#include "arplatform/net/key_value_store.h"
#include "arplatform/net/text_util.h"

using namespace arplatform::net;

namespace {

[[noreturn]] void Fail(const char* rule, const std::string& detail) {
  std::fprintf(stderr, "broken rule: %s (%s)\n", rule, detail.c_str());
  std::abort();
}

// Table layouts a crafted file may have; the first is the relay's own.
const char* const kLayouts[] = {
    "CREATE TABLE session_values (id INTEGER PRIMARY KEY, session BLOB NOT NULL, key TEXT NOT NULL,"
    " value BLOB NOT NULL, UNIQUE(session, key))",
    "CREATE TABLE session_values (id INTEGER PRIMARY KEY, session, key, value, UNIQUE(session, key))",
    "CREATE TABLE session_values (id INTEGER PRIMARY KEY, session BLOB, key TEXT, value BLOB)",
    "CREATE TABLE session_values (id, session, key, value, extra, UNIQUE(session, key))",
    "CREATE TABLE session_values (session BLOB, key TEXT, value BLOB, UNIQUE(session, key))",
    "CREATE TABLE other (x)",
};

class Input {
 public:
  Input(const uint8_t* data, size_t size) : _data(data), _size(size) {}
  bool Empty() const { return _at >= _size; }
  uint8_t Byte() { return _at < _size ? _data[_at++] : 0; }
  std::vector<uint8_t> Bytes(size_t n) {
    n = std::min(n, _size - std::min(_at, _size));
    std::vector<uint8_t> out(_data + _at, _data + _at + n);
    _at += n;
    return out;
  }

 private:
  const uint8_t* _data;
  size_t _size;
  size_t _at = 0;
};

// Binds one column of a crafted row: a type chosen by the input, then its bytes.
void BindColumn(sqlite3_stmt* st, int column, Input& in) {
  const uint8_t type = in.Byte();
  const uint8_t length = in.Byte();
  switch (type % 6) {
    case 0: {
      const auto bytes = in.Bytes(length);
      sqlite3_bind_blob(st, column, bytes.empty() ? static_cast<const void*>("") : bytes.data(),
                        static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
      break;
    }
    case 1: {
      const auto bytes = in.Bytes(length);
      sqlite3_bind_text(st, column, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                        SQLITE_TRANSIENT);
      break;
    }
    case 2:
      sqlite3_bind_int64(st, column, static_cast<int8_t>(length));
      break;
    case 3:
      sqlite3_bind_double(st, column, length / 3.0);
      break;
    case 4:
      sqlite3_bind_null(st, column);
      break;
    default:
      sqlite3_bind_zeroblob(st, column, length * 97);  // up to about 24 KiB without the input holding it
      break;
  }
}

// Writes the crafted database and collects the sessions it names.
void Craft(const std::string& path, Input& in, std::set<std::vector<uint8_t>>& sessions) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Fail("a fresh file opens", sqlite3_errmsg(db));
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  const uint8_t layout = in.Byte();
  sqlite3_exec(db, kLayouts[layout % std::size(kLayouts)], nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO session_values(session, key, value) VALUES(?1, ?2, ?3)", -1, &st, nullptr) ==
      SQLITE_OK) {
    for (int row = 0; row < 24 && !in.Empty(); ++row) {
      for (int column = 1; column <= 3; ++column) BindColumn(st, column, in);
      sqlite3_step(st);  // a row the layout refuses (a duplicate, a NULL) is simply not there
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
    }
    sqlite3_finalize(st);
  }
  // Every session named in the file, as the bytes a Join would carry.
  if (sqlite3_prepare_v2(db, "SELECT DISTINCT CAST(session AS BLOB) FROM session_values", -1, &st, nullptr) ==
      SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
      const auto size = static_cast<size_t>(sqlite3_column_bytes(st, 0));
      sessions.insert(data != nullptr ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>());
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
}

void CheckLoaded(const Limits& limits, const std::vector<KeyValueStore::Entry>& values) {
  if (values.size() > limits.maxKeysPerSession) Fail("a session holds at most the key limit", "");
  for (const auto& e : values) {
    if (e.key.empty() || e.key.size() > limits.maxKeyBytes || !IsValidUtf8(e.key)) Fail("keys keep the limits", e.key);
    if (e.value.size() > limits.maxValueBytes) Fail("values keep the limit", e.key);
    const ServerMessage update = ValueUpdated{1, e.key, e.value};
    if (const std::string why = FrameLimitError(update); !why.empty()) Fail("the value fits in a frame", why);
    auto decoded = DecodeServerFrame(EncodeFrame(update));
    if (!decoded || !(*decoded.message == update)) Fail("the frame decodes back to the value", decoded.error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    return std::string(base) + "/relay-store-fuzz-" + std::to_string(getpid());
  }();
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/values.sqlite3";
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((path + suffix).c_str());

  Input in(data, size);
  std::set<std::vector<uint8_t>> sessions;
  Craft(path, in, sessions);

  Limits limits;
  limits.maxIdentifierBytes = 8;
  limits.maxKeyBytes = 8;
  limits.maxValueBytes = 16 * 1024;
  limits.maxKeysPerSession = 3;
  std::string error;
  auto store = KeyValueStore::Open(path, limits, error);
  if (!store) {
    if (error.rfind("key-value store " + path + ": ", 0) != 0) Fail("a refusal names the file", error);
    return 0;
  }
  for (const auto& session : sessions) {
    std::vector<KeyValueStore::Entry> values;
    error.clear();
    if (store->Load(session, values, error)) {
      CheckLoaded(limits, values);
    } else if (error.find(": row ") == std::string::npos && error.find("could not") == std::string::npos) {
      Fail("a refused load names the row", error);
    }
  }
  // The store still takes a write and gives it back.
  const std::vector<uint8_t> session = {'S'};
  const std::vector<uint8_t> value = {1, 2, 3};
  std::vector<KeyValueStore::Entry> values;
  if (store->Put(session, "k", value, error) && store->Load(session, values, error)) CheckLoaded(limits, values);
  return 0;
}
