/*
 * Checks that prepared statements are kept one per text, start afresh when used again, and do not
 * keep the database from closing. The first test drives a cache directly on an in-memory database
 * and counts the statements the handle still knows; the second works through a store, running the
 * same texts again with other arguments.
 */
#include "internal/store/statement_cache.h"

#include <gtest/gtest.h>

#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"

namespace qb::store {
namespace {

// The statements the handle has not finalized.
int OpenStatements(sqlite3* db) {
  int count = 0;
  for (sqlite3_stmt* stmt = sqlite3_next_stmt(db, nullptr); stmt; stmt = sqlite3_next_stmt(db, stmt)) ++count;
  return count;
}

TEST(StatementCacheTest, KeepsOneIdleStatementPerText) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  auto prepare = [&] {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT ?", -1, &stmt, nullptr), SQLITE_OK);
    return stmt;
  };
  {
    detail::StatementCache cache;
    sqlite3_stmt* first = prepare();
    sqlite3_stmt* second = prepare();
    cache.Give("SELECT ?", first);
    cache.Give("SELECT ?", second);  // one is kept already: finalized
    EXPECT_EQ(OpenStatements(db), 1);
    EXPECT_EQ(cache.Take("SELECT 1"), nullptr);
    EXPECT_EQ(cache.Take("SELECT ?"), first);
    EXPECT_EQ(cache.Take("SELECT ?"), nullptr);
    // Back in the cache, the statement is finalized by the cache's destructor when the block ends.
    cache.Give("SELECT ?", first);
  }
  EXPECT_EQ(OpenStatements(db), 0);
  // sqlite3_close refuses with SQLITE_BUSY while a statement is left unfinalized.
  EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

TEST(StatementCacheTest, ReusedStatementsReadAfreshAndLetTheStoreClose) {
  testsupport::TempDir dir;
  auto opened = Open((dir.path() / "cache.db").string(), logging::Discard());
  ASSERT_TRUE(opened) << opened.error().Message();
  auto& db = **opened;
  const Context ctx = Context::Background();
  ASSERT_TRUE(db.Exec(ctx, "CREATE TABLE t (id INTEGER, name TEXT)"));
  // The text is the same for all three rows; only the arguments differ.
  for (int id = 1; id <= 3; ++id) ASSERT_TRUE(db.Exec(ctx, "INSERT INTO t (id, name) VALUES (?, ?)", id, "n"));

  const std::string_view select = "SELECT id FROM t WHERE id >= ? ORDER BY id";
  {
    auto rows = db.Query(ctx, select, 2);
    ASSERT_TRUE(rows && rows->Next());
    EXPECT_EQ(rows->Get<std::int64_t>(0), 2);
  }  // closed half read
  // The first run stopped after id 2. Starting at 1 again shows that neither its position nor its
  // argument carried over.
  auto rows = db.Query(ctx, select, 1);
  ASSERT_TRUE(rows);
  std::vector<std::int64_t> ids;
  while (rows->Next()) ids.push_back(*rows->Get<std::int64_t>(0));
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 3}));

  // A kept statement follows a change of the table it reads.
  std::int64_t id = 0;
  std::string name, extra;
  ASSERT_TRUE(db.QueryRow(ctx, "SELECT * FROM t WHERE id = ?", 3).Scan(id, name));
  ASSERT_TRUE(db.Exec(ctx, "ALTER TABLE t ADD COLUMN extra TEXT DEFAULT 'x'"));
  // SQLite prepares a statement again when the schema has changed, so * now yields three columns.
  ASSERT_TRUE(db.QueryRow(ctx, "SELECT * FROM t WHERE id = ?", 3).Scan(id, name, extra));
  EXPECT_EQ(extra, "x");

  // A wrong argument count on a kept statement fails and leaves it usable.
  EXPECT_FALSE(db.Query(ctx, select));
  EXPECT_TRUE(db.Query(ctx, select, 3));
  EXPECT_TRUE(db.Close());
}

}  // namespace
}  // namespace qb::store
