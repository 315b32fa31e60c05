/*
 * Exercises the key-value store against real SQLite files kept in temporary directories. Good
 * values go in through Put and come back through Load after the file is reopened. Rows that break
 * the limits or the column types are written over a second, raw SQLite connection to the same
 * file, and the store must then refuse them at Open or at Load. Error texts are matched by
 * fragments, so a change of wording breaks a test just where it touches the quoted part.
 */
#include "arplatform/net/key_value_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "arplatform/net/test_support.h"

using namespace arplatform::net;
using arplatform::net::testing::TempDir;

namespace {
// The braces pick the vector's iterator-range constructor, since iterators do not convert to
// uint8_t elements. Empty text gives an empty vector.
std::vector<uint8_t> B(std::string_view s) { return {s.begin(), s.end()}; }
}  // namespace

TEST(KeyValueStore, ValuesSurviveReopeningAndStayInTheirSession) {
  TempDir dir;
  const std::string path = dir.File("values.sqlite3");
  std::string error;
  {
    // This store is destroyed at the end of the block, so the reads further down come from the
    // reopened file and not from anything held in memory.
    auto store = KeyValueStore::Open(path, error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->Put(B("room"), "Color", B("red"), error)) << error;
    ASSERT_TRUE(store->Put(B("room"), "Name", B("x"), error));
    ASSERT_TRUE(store->Put(B("room"), "Color", B("blue"), error));  // replaces, keeps the key's first place
    ASSERT_TRUE(store->Put(B("other"), "Color", B("green"), error));
    // Text that would break a spliced statement is stored as it stands.
    ASSERT_TRUE(store->Put(B("room'); DROP TABLE session_values;--"), "k'\"", B(""), error));
  }
  auto store = KeyValueStore::Open(path, error);
  ASSERT_TRUE(store) << error;
  std::vector<KeyValueStore::Entry> values;
  ASSERT_TRUE(store->Load(B("room"), values, error));
  EXPECT_EQ(values, (std::vector<KeyValueStore::Entry>{{"Color", B("blue")}, {"Name", B("x")}}));
  // `values` still holds the two entries of "room" here. The comparison below passes only if Load
  // replaces the old contents instead of appending to them.
  ASSERT_TRUE(store->Load(B("other"), values, error));
  EXPECT_EQ(values, (std::vector<KeyValueStore::Entry>{{"Color", B("green")}}));
  ASSERT_TRUE(store->Load(B("room'); DROP TABLE session_values;--"), values, error));
  EXPECT_EQ(values, (std::vector<KeyValueStore::Entry>{{"k'\"", B("")}}));
  // A session with no rows is a success with an empty result, not an error.
  ASSERT_TRUE(store->Load(B("nobody"), values, error));
  EXPECT_TRUE(values.empty());
}

TEST(KeyValueStore, FileIsKeptInWriteAheadLogMode) {
  TempDir dir;
  const std::string path = dir.File("wal.sqlite3");
  std::string error;
  // The returned store is a temporary and is closed by the end of this statement. WAL mode is
  // recorded in the database file, so the raw connection below reports it without having set it.
  ASSERT_TRUE(KeyValueStore::Open(path, error)) << error;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  // The statement has to be finalized first: sqlite3_close refuses to close a connection that
  // still has prepared statements.
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST(KeyValueStore, UnusableFilesGiveAClearError) {
  TempDir dir;
  const std::string garbage = dir.File("garbage.sqlite3");
  // The unnamed stream is flushed and closed at the end of the statement, so Open finds all 4096
  // bytes, which do not begin with an SQLite header.
  std::ofstream(garbage) << std::string(4096, 'x');
  std::string error;
  EXPECT_FALSE(KeyValueStore::Open(garbage, error));
  EXPECT_NE(error.find(garbage), std::string::npos) << error;
  EXPECT_NE(error.find("not a database"), std::string::npos) << error;

  error.clear();
  // SQLite can create a missing file but not its missing parent directories.
  EXPECT_FALSE(KeyValueStore::Open(dir.File("missing/dir/values.sqlite3"), error));
  EXPECT_NE(error.find("could not open"), std::string::npos) << error;
}

TEST(KeyValueStore, RowsBeyondTheSessionLimitsAreRefusedNamingTheRow) {
  Limits limits;
  // The three good rows fill "room" exactly. A fourth key there breaks the limit, while a row in
  // another session counts towards that session's own total.
  limits.maxKeysPerSession = 3;
  const struct {
    const char* insert;  // one row, after three good ones in session 'room'
    // Empty text marks a row that Open must accept: a value of 65536 bytes is exactly at the
    // default limit.
    const char* error;   // what Open says
  } cases[] = {
      {"(x'6f74686572', 'k', zeroblob(65536))", ""},
      {"(x'6f74686572', printf('%.*c', 70000, 'k'), x'')", "row 4 (session \"other\"): the key \"kkk"},
      {"(x'6f74686572', 'k', zeroblob(10000000))", "row 4 (session \"other\"): the value of 10000000 bytes"},
      {"(x'6f74686572', '', x'')", "the key \"\" of 0 bytes is not 1 to 256 bytes of UTF-8"},
      {"(x'6f74686572', CAST(x'ff' AS TEXT), x'')", "the key \"\\xff\" of 1 byte is not 1 to 256"},
      {"(x'6f74686572', x'6b', x'')", "the key is stored as blob (text is expected)"},
      {"(x'6f74686572', 'k', 'text')", "the value is stored as text (a blob is expected)"},
      {"(x'6f74686572', 'k', 7)", "the value is stored as integer"},
      {"('other', 'k', x'')", "the session is stored as text"},
      {"(x'', 'k', x'')", "the session identifier of 0 bytes is not 1 to 256 bytes"},
      {"(zeroblob(257), 'k', x'')", "the session identifier of 257 bytes"},
      {"(x'726f6f6d', 'd', x'')", "row 4 (session \"room\"): the session holds more than 3 keys"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.File("values.sqlite3");
    std::string error;
    {
      auto store = KeyValueStore::Open(path, limits, error);
      ASSERT_TRUE(store) << error;
      // These rows get ids 1 to 3, which is why the messages name the inserted one as row 4.
      for (const char* key : {"a", "b", "c"}) ASSERT_TRUE(store->Put(B("room"), key, B("v"), error));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string sql = std::string("INSERT INTO session_values(session, key, value) VALUES") + c.insert;
    // The insert itself must succeed: the table takes these rows, so it is the check in Open that
    // has to refuse them.
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    auto store = KeyValueStore::Open(path, limits, error);
    if (*c.error == '\0') {
      EXPECT_TRUE(store) << c.insert << ": " << error;
      continue;
    }
    EXPECT_FALSE(store) << c.insert;
    // The file and row prefix is checked apart from the case's own text, because several cases
    // quote just the reason.
    EXPECT_NE(error.find("key-value store " + path + ": row "), std::string::npos) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.insert << ": " << error;
  }
}

TEST(KeyValueStore, ARowWrittenByAnotherProcessAfterOpeningIsRefusedAtLoad) {
  TempDir dir;
  const std::string path = dir.File("values.sqlite3");
  std::string error;
  // This store stays open while the raw connection writes, so the check made by Open has already
  // passed when the bad row appears.
  auto store = KeyValueStore::Open(path, error);
  ASSERT_TRUE(store) << error;
  ASSERT_TRUE(store->Put(B("room"), "ok", B("v"), error));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db, "INSERT INTO session_values(session, key, value) VALUES(x'726f6f6d', 'big', zeroblob(70000))",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  std::vector<KeyValueStore::Entry> values;
  EXPECT_FALSE(store->Load(B("room"), values, error));
  // Row 1 is good, yet a failed Load hands out nothing, not even the rows before the bad one.
  EXPECT_TRUE(values.empty());
  EXPECT_NE(error.find("row 2 (session \"room\"): the value of 70000 bytes exceeds the limit of 65536"),
            std::string::npos)
      << error;
}
