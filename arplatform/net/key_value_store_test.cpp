/*
 * Checks the store against real files in a temporary directory. The cases cover values read back
 * after reopening, the journal mode seen through a separate SQLite connection, and the error text
 * for files that cannot be opened. Each test makes its own directory, so no database is shared
 * between them.
 */
#include "arplatform/net/key_value_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "arplatform/net/test_support.h"

using namespace arplatform::net;
using arplatform::net::testing::TempDir;

namespace {
std::vector<uint8_t> B(std::string_view s) { return {s.begin(), s.end()}; }
}  // namespace

TEST(KeyValueStore, ValuesSurviveReopeningAndStayInTheirSession) {
  TempDir dir;
  const std::string path = dir.File("values.sqlite3");
  std::string error;
  {
    auto store = KeyValueStore::Open(path, error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->Put(B("room"), "Color", B("red"), error)) << error;
    ASSERT_TRUE(store->Put(B("room"), "Name", B("x"), error));
    ASSERT_TRUE(store->Put(B("room"), "Color", B("blue"), error));  // replaces, keeps the key's first place
    ASSERT_TRUE(store->Put(B("other"), "Color", B("green"), error));
    // Text that would break a spliced statement is stored as it stands.
    ASSERT_TRUE(store->Put(B("room'); DROP TABLE session_values;--"), "k'\"", B(""), error));
  }
  // The first store was closed at the end of the block above, so these values come from the file.
  auto store = KeyValueStore::Open(path, error);
  ASSERT_TRUE(store) << error;
  std::vector<KeyValueStore::Entry> values;
  ASSERT_TRUE(store->Load(B("room"), values, error));
  EXPECT_EQ(values, (std::vector<KeyValueStore::Entry>{{"Color", B("blue")}, {"Name", B("x")}}));
  ASSERT_TRUE(store->Load(B("other"), values, error));
  EXPECT_EQ(values, (std::vector<KeyValueStore::Entry>{{"Color", B("green")}}));
  ASSERT_TRUE(store->Load(B("room'); DROP TABLE session_values;--"), values, error));
  EXPECT_EQ(values, (std::vector<KeyValueStore::Entry>{{"k'\"", B("")}}));
  // An unknown session is a success with no entries; `values` still holds the previous result, so
  // this also shows that Load clears it.
  ASSERT_TRUE(store->Load(B("nobody"), values, error));
  EXPECT_TRUE(values.empty());
}

TEST(KeyValueStore, FileIsKeptInWriteAheadLogMode) {
  TempDir dir;
  const std::string path = dir.File("wal.sqlite3");
  std::string error;
  // The temporary store is destroyed within this statement; WAL mode is recorded in the file and
  // persists for the next connection.
  ASSERT_TRUE(KeyValueStore::Open(path, error)) << error;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST(KeyValueStore, UnusableFilesGiveAClearError) {
  TempDir dir;
  const std::string garbage = dir.File("garbage.sqlite3");
  std::ofstream(garbage) << std::string(4096, 'x');
  std::string error;
  EXPECT_FALSE(KeyValueStore::Open(garbage, error));
  EXPECT_NE(error.find(garbage), std::string::npos) << error;
  EXPECT_NE(error.find("not a database"), std::string::npos) << error;

  error.clear();
  EXPECT_FALSE(KeyValueStore::Open(dir.File("missing/dir/values.sqlite3"), error));
  EXPECT_NE(error.find("could not open"), std::string::npos) << error;
}
