/*
 * Exercises the database through a real SQLite file: binding and reading values, error texts,
 * scripts, interruption, transactions and closing. Much of it rests on the rule that one holder
 * has the connection at a time, so the tests use open rows or an open transaction to keep it busy
 * and other threads to wait for it. Several tests end with a further statement, which shows that
 * the connection was given back in working order.
 */
#include "internal/store/database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "internal/store/errors.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"

namespace qb::store {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test gets its own directory and database with an empty items table, so row ids start at 1.
// A failed assertion in SetUp keeps the test body from running with a null store.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Open(dir_.File("brenk.db"), logging::Discard());
    ASSERT_TRUE(opened) << opened.error().Message();
    store_ = std::move(*opened);
    ASSERT_TRUE(db().Exec(ctx_, "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, weight REAL, data BLOB)"));
  }

  Database& db() { return store_->DB(); }

  // Declared before the store, so it is destroyed after it: the database is closed while its
  // directory is still there.
  testsupport::TempDir dir_;
  Context ctx_ = Context::Background();
  std::unique_ptr<SQLiteStore> store_;
};

TEST_F(DatabaseTest, BindsAndReadsBackEveryValueType) {
  // The explicit length 3 keeps the NUL and the "b"; built from the literal alone, the string
  // would end after "a".
  const std::string with_nul("a\0b", 3);
  auto inserted = db().Exec(ctx_, "INSERT INTO items (name, weight, data) VALUES (?, ?, ?)", with_nul, 1.25,
                            Blob{0, 255});
  ASSERT_TRUE(inserted) << inserted.error().Message();
  EXPECT_EQ(inserted->rows_affected, 1);
  EXPECT_EQ(inserted->last_insert_id, 1);
  // An empty optional and nullptr both bind NULL, and the second row must read them back as
  // std::nullopt.
  ASSERT_TRUE(db().Exec(ctx_, "INSERT INTO items (name, weight, data) VALUES (?, ?, ?)", std::optional<std::string>(),
                        nullptr, Blob{}));

  auto rows = db().Query(ctx_, "SELECT id, name, weight, data FROM items ORDER BY id");
  ASSERT_TRUE(rows) << rows.error().Message();
  EXPECT_THAT(rows->Columns(), ElementsAre("id", "name", "weight", "data"));
  std::vector<std::optional<std::string>> names;
  while (rows->Next()) {
    std::int64_t id;
    std::optional<std::string> name;
    std::optional<double> weight;
    Blob data;
    ASSERT_TRUE(rows->Scan(id, name, weight, data));
    names.push_back(name);
    if (id == 1) {
      EXPECT_EQ(weight, 1.25);
      EXPECT_EQ(data, (Blob{0, 255}));
    } else {
      EXPECT_EQ(weight, std::nullopt);
      EXPECT_TRUE(data.empty());
    }
  }
  EXPECT_TRUE(rows->Err());
  EXPECT_THAT(names, ElementsAre(with_nul, std::nullopt));
  EXPECT_FALSE(rows->Scan());  // closed after the last row

  // An integer is bound for a REAL column, and with no WHERE clause both rows count as affected.
  auto updated = db().Exec(ctx_, "UPDATE items SET weight = ?", 2);
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->rows_affected, 2);
}

// A scan reads the row straight from the statement: the row stays whole for
// any later read of it.
TEST_F(DatabaseTest, TheCurrentRowReadsAlikeHoweverOftenItIsRead) {
  // A scan that moved the text out of the row would leave nothing for the second one, so the
  // repeated reads below would differ.
  ASSERT_TRUE(db().Exec(ctx_, "INSERT INTO items (name) VALUES ('a long enough name to live on the heap')"));
  auto rows = db().Query(ctx_, "SELECT name FROM items");
  ASSERT_TRUE(rows && rows->Next());
  std::string scanned, again;
  ASSERT_TRUE(rows->Scan(scanned));
  ASSERT_TRUE(rows->Scan(again));
  EXPECT_EQ(again, scanned);
  EXPECT_EQ(rows->Get<std::string>(0), scanned);
  EXPECT_EQ(rows->Current().Get<std::string>(0), scanned);
  EXPECT_EQ(rows->Scan(scanned, again).error().Message(), "scan: 2 destinations for 1 columns");
  EXPECT_FALSE(rows->Next());
}

// QueryRow itself returns no result to check: a missing row and a statement that does not compile
// both wait in the Row until it is read.
TEST_F(DatabaseTest, QueryRowReportsItsFailureWhenRead) {
  std::string name;
  Status none = db().QueryRow(ctx_, "SELECT name FROM items WHERE id = ?", 99).Scan(name);
  ASSERT_FALSE(none);
  EXPECT_TRUE(Is(none.error(), ErrNoRows));
  EXPECT_EQ(none.error().Message(), "sql: no rows in result set");

  // The column name is misspelt on purpose, so that preparing the statement fails.
  Row broken = db().QueryRow(ctx_, "SELECT nme FROM items");
  EXPECT_EQ(broken.Scan(name).error().Message(), "no such column: nme");

  ASSERT_TRUE(db().Exec(ctx_, "INSERT INTO items (name) VALUES ('a'), ('b')"));
  EXPECT_EQ(db().QueryRow(ctx_, "SELECT count(*) FROM items").Get<int>(0), 2);
  // The row released the connection: the next statement runs.
  EXPECT_TRUE(db().Exec(ctx_, "DELETE FROM items"));
}

// The argument count must match the placeholders exactly, and a text with arguments may hold just
// one statement. The count of 0 after the loop proves that not even the valid first INSERT of the
// third case ran.
TEST_F(DatabaseTest, ArgumentsAreCheckedBeforeAnythingRuns) {
  struct Case {
    const char* sql;
    std::vector<Value> args;
    const char* error;
  } cases[] = {
      {"INSERT INTO items (name) VALUES (?)", {}, "sql: expected 1 arguments, got 0"},
      {"INSERT INTO items (name) VALUES (?)", {"a", "b"}, "sql: expected 1 arguments, got 2"},
      {"INSERT INTO items (name) VALUES (?); DELETE FROM items", {"a"}, "sql: text holds more than one statement"},
  };
  for (const auto& c : cases) {
    auto ran = db().Exec(ctx_, c.sql, c.args);
    ASSERT_FALSE(ran) << c.sql;
    EXPECT_EQ(ran.error().Message(), c.error) << c.sql;
  }
  EXPECT_EQ(db().QueryRow(ctx_, "SELECT count(*) FROM items").Get<int>(0), 0);

  // A value that looks like SQL stays a value.
  const std::string hostile = "x'); DROP TABLE items; --";
  // Had the text been pasted into the statement, its quote would have ended the literal and the
  // DROP would have followed.
  ASSERT_TRUE(db().Exec(ctx_, "INSERT INTO items (name) VALUES (?)", hostile));
  EXPECT_EQ(db().QueryRow(ctx_, "SELECT name FROM items").Get<std::string>(0), hostile);
}

TEST_F(DatabaseTest, ExecWithoutArgumentsRunsAWholeScript) {
  auto ran = db().Exec(ctx_,
                       "CREATE TABLE a (x INTEGER);\n"
                       "-- a comment between statements\n"
                       "INSERT INTO a VALUES (1);\n"
                       "INSERT INTO a VALUES (2), (3);\n");
  ASSERT_TRUE(ran) << ran.error().Message();
  // The script inserts three rows, but its last statement only two; the sum 1 + 2 + 3 = 6 shows
  // that the earlier INSERT ran too.
  EXPECT_EQ(ran->rows_affected, 2);  // of the last statement
  EXPECT_EQ(db().QueryRow(ctx_, "SELECT sum(x) FROM a").Get<int>(0), 6);
}

// Two rows are inserted and one is read, so the result set stays open and holds the connection
// through the checks that follow.
TEST_F(DatabaseTest, OneHolderAtATime) {
  ASSERT_TRUE(db().Exec(ctx_, "INSERT INTO items (name) VALUES ('a'), ('b')"));
  auto rows = db().Query(ctx_, "SELECT name FROM items");
  ASSERT_TRUE(rows);
  ASSERT_TRUE(rows->Next());

  // This thread would wait for itself.
  auto same_thread = db().Exec(ctx_, "DELETE FROM items");
  ASSERT_FALSE(same_thread);
  EXPECT_TRUE(Is(same_thread.error(), ErrConnectionBusyInThread));

  // Another task waits, and gives up when its context ends.
  std::thread([&] {
    // The 50 ms deadline ends the wait, as the rows stay open until this thread has been joined.
    auto [ctx, cancel] = WithTimeout(ctx_, 50ms);
    auto waited = db().Exec(ctx, "DELETE FROM items");
    ASSERT_FALSE(waited);
    EXPECT_TRUE(Is(waited.error(), ErrDeadlineExceeded));
  }).join();

  // Once the rows are read to the end the connection is free again.
  while (rows->Next()) {
  }
  // This context has no deadline, so the statement can finish only if reading to the end released
  // the connection.
  std::thread([&] { EXPECT_TRUE(db().Exec(ctx_, "DELETE FROM items")); }).join();
}

// The recursive query never runs out of rows, so only the context's end can stop it; without the
// interruption this test would hang.
TEST_F(DatabaseTest, AnEndingContextInterruptsARunningStatement) {
  auto [ctx, cancel] = WithTimeout(ctx_, 50ms);
  auto endless = db().QueryRow(ctx,
                               "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                               "SELECT count(*) FROM n");
  ASSERT_FALSE(endless.Err());
  EXPECT_TRUE(Is(endless.Err().error(), ErrDeadlineExceeded));
  EXPECT_TRUE(db().Exec(ctx_, "SELECT 1"));  // the interruption did not stick
}

// While the transaction is open, its own Exec works but the database's is refused on the same
// thread. After Commit the transaction object is spent, and further use reports ErrTxDone. The
// final query sees "kept" alone, which proves both the commit and the rollback.
TEST_F(DatabaseTest, TransactionsHoldTheConnectionUntilTheyEnd) {
  {
    auto tx = db().Begin(ctx_);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(tx->Exec(ctx_, "INSERT INTO items (name) VALUES (?)", "kept"));
    EXPECT_TRUE(Is(db().Exec(ctx_, "SELECT 1").error(), ErrConnectionBusyInThread));
    ASSERT_TRUE(tx->Commit());
    EXPECT_TRUE(Is(tx->Commit().error(), ErrTxDone));
    EXPECT_TRUE(Is(tx->Exec(ctx_, "SELECT 1").error(), ErrTxDone));
  }
  {
    auto tx = db().Begin(ctx_);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(tx->Exec(ctx_, "INSERT INTO items (name) VALUES (?)", "dropped"));
  }  // destroyed without commit: rolled back
  EXPECT_EQ(db().QueryRow(ctx_, "SELECT group_concat(name) FROM items").Get<std::string>(0), "kept");
}

// A second Close succeeds, whereas statements fail with ErrClosed: Exec at once, QueryRow through
// its Err.
TEST_F(DatabaseTest, ClosedDatabaseRefusesWork) {
  ASSERT_TRUE(db().Close());
  EXPECT_TRUE(db().Close());
  EXPECT_TRUE(Is(db().Exec(ctx_, "SELECT 1").error(), ErrClosed));
  EXPECT_TRUE(Is(db().QueryRow(ctx_, "SELECT 1").Err().error(), ErrClosed));
}

}  // namespace
}  // namespace qb::store
