/*
 * Checks opening, transactions and recovery of the SQLite store against real files in temporary
 * folders. The TxTest cases share a fixture with one table, run work through Tx and then count
 * rows to see what was committed. The recovery cases that open a store first build a database with
 * a filled write-ahead log, spoil one of its files, and compare the outcome with the files left in
 * the folder and the messages logged.
 */
#include "internal/store/sqlite_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "internal/store/connection.h"
#include "internal/store/errors.h"
#include "internal/testsupport/testsupport.h"

namespace qb::store {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testsupport::AttrOf;
using testsupport::ModeOf;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

logging::Logger LoggerFor(const std::shared_ptr<testsupport::RecordingHandler>& handler) { return logging::Logger(handler); }

// A failed open is recorded without stopping the test and gives null, so callers assert on the
// result before they use it.
std::unique_ptr<SQLiteStore> MustOpen(const std::string& path, logging::Logger logger = logging::Discard()) {
  auto opened = Open(path, std::move(logger));
  EXPECT_TRUE(opened) << opened.error().Message();
  return opened ? std::move(*opened) : nullptr;
}

// Files beside the database whose names start with `prefix`.
std::vector<std::string> Siblings(const fs::path& dir, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  // Directory order is unspecified; the tests index into the result and need it sorted by name.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SQLiteStoreTest, OpenCreatesAPrivateFileWithTheConnectionSettings) {
  TempDir dir;
  const std::string path = dir.File("a/b/brenk.db");
  // With umask 022 a folder made with 0777 ends up 0755, whatever mask the test run started with.
  // A file made with the usual 0666 would be 0644, so the 0600 below must come from the store.
  const mode_t umask_before = ::umask(022);
  auto store = MustOpen(path);
  ::umask(umask_before);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->Path(), path);
  EXPECT_EQ(ModeOf(dir.File("a/b")), 0755u);
  EXPECT_EQ(ModeOf(path), 0600u);

  const Context ctx = Context::Background();
  EXPECT_EQ(store->QueryRow(ctx, "PRAGMA journal_mode").Get<std::string>(0), "wal");
  EXPECT_EQ(store->QueryRow(ctx, "PRAGMA busy_timeout").Get<int>(0), 5000);
  EXPECT_EQ(store->QueryRow(ctx, "PRAGMA foreign_keys").Get<int>(0), 1);
  ASSERT_TRUE(store->Exec(ctx,
                          "CREATE TABLE parents (id INTEGER PRIMARY KEY);"
                          "CREATE TABLE children (parent_id INTEGER REFERENCES parents(id))"));
  // No parent row exists, so the insert fails only when foreign keys are really enforced on this
  // connection.
  EXPECT_EQ(store->Exec(ctx, "INSERT INTO children VALUES (?)", 1).error().Message(),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(ModeOf(path + "-wal"), 0600u);
}

TEST(SQLiteStoreTest, OpenReportsAFolderItCannotCreate) {
  TempDir dir;
  // A plain file where a parent folder is needed makes creating the folder fail with ENOTDIR, even
  // for a user with full rights.
  WriteFile(dir.File("file"), "x");
  auto opened = Open(dir.File("file/sub/brenk.db"), logging::Discard());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().Message(), "create db directory: mkdir " + dir.File("file") + ": not a directory");
}

TEST(SQLiteStoreTest, PathsFollowTheProfileDataDirectory) {
  testsupport::ScopedEnv env;
  env.Set("HOME", "/home/till");
  env.Unset("QUARN_BRENK_PROFILE");
  EXPECT_EQ(DefaultDBPath(), "/home/till/Library/Application Support/QuarnBrenk/brenk.db");
  EXPECT_EQ(ResolveDBPath(""), DefaultDBPath());
  EXPECT_EQ(ResolveDBPath("/srv/till/"), "/srv/till/brenk.db");
  // The folder is normalized as text: "." drops out and "till/.." cancels, so /srv/./till/../data
  // becomes /srv/data.
  EXPECT_EQ(ResolveDBPath("/srv/./till/../data"), "/srv/data/brenk.db");
}

class TxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = MustOpen(dir_.File("brenk.db"));
    ASSERT_TRUE(store_);
    ASSERT_TRUE(store_->Exec(ctx_, "CREATE TABLE t (x INTEGER)"));
  }
  int Count() { return *store_->QueryRow(ctx_, "SELECT count(*) FROM t").Get<int>(0); }
  // Builds work that inserts one row and then returns `outcome`, so a rollback always has a write
  // to undo. A failed insert is returned instead.
  TxFunc Insert(Status outcome) {
    return [this, outcome](Transaction& tx) -> Status {
      if (auto ran = tx.Exec(ctx_, "INSERT INTO t VALUES (1)"); !ran) return Fail(ran.error());
      return outcome;
    };
  }

  TempDir dir_;
  Context ctx_ = Context::Background();
  std::unique_ptr<SQLiteStore> store_;
};

TEST_F(TxTest, CommitsOnSuccessAndRollsBackOnError) {
  ASSERT_TRUE(store_->Tx(ctx_, Insert(Ok())));
  EXPECT_EQ(Count(), 1);

  const Error cause = Error::Sentinel("label printer offline");
  // The row is inserted before the error is returned, so a count still at 1 proves the rollback.
  Status failed = store_->Tx(ctx_, Insert(Fail(cause)));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "label printer offline");
  EXPECT_TRUE(Is(failed.error(), cause));
  EXPECT_EQ(Count(), 1);
}

TEST_F(TxTest, AnExceptionRollsBackAndPropagates) {
  EXPECT_THROW(store_->Tx(ctx_,
                          [&](Transaction& tx) -> Status {
                            (void)tx.Exec(ctx_, "INSERT INTO t VALUES (1)");
                            throw std::runtime_error("boom");
                          }),
               std::runtime_error);
  // Reading the count needs the connection back, so this also shows that the throwing transaction
  // let go of it.
  EXPECT_EQ(Count(), 0);
}

TEST_F(TxTest, ReportsAFailedRollbackWithTheOriginalError) {
  const Error cause = Error::Sentinel("validation failed");
  Status failed = store_->Tx(ctx_, [&](Transaction& tx) -> Status {
    (void)tx.Exec(ctx_, "ROLLBACK");  // leaves nothing for Tx to roll back
    return Fail(cause);
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(),
            "rollback failed: cannot rollback - no transaction is active (original error: validation failed)");
  EXPECT_TRUE(Is(failed.error(), cause));
}

TEST_F(TxTest, AFailedCommitIsReturnedAndLeavesNoTransactionOpen) {
  ASSERT_TRUE(store_->Exec(ctx_,
                           "CREATE TABLE parents (id INTEGER PRIMARY KEY);"
                           "CREATE TABLE children (parent_id INTEGER REFERENCES parents(id))"));
  Status failed = store_->Tx(ctx_, [&](Transaction& tx) -> Status {
    if (auto ran = tx.Exec(ctx_, "PRAGMA defer_foreign_keys = ON; INSERT INTO children VALUES (7)"); !ran) {
      return Fail(ran.error());
    }
    return Ok();
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "FOREIGN KEY constraint failed");
  // SQLite keeps a transaction open when COMMIT fails on a deferred foreign key, so Tx has to roll
  // back itself. A count of 0 shows the child row is gone.
  EXPECT_EQ(store_->QueryRow(ctx_, "SELECT count(*) FROM children").Get<int>(0), 0);
  EXPECT_TRUE(store_->Tx(ctx_, Insert(Ok())));  // BEGIN works: no transaction was left open
}

TEST_F(TxTest, UsingTheStoreInsideTxFailsInsteadOfWaitingForItself) {
  Status failed = store_->Tx(ctx_, [&](Transaction&) -> Status {
    // The work runs in the thread whose transaction holds the one connection, so waiting for it
    // would never end. The call has to fail at once.
    if (auto ran = store_->Exec(ctx_, "INSERT INTO t VALUES (1)"); !ran) return Fail(ran.error());
    return Ok();
  });
  ASSERT_FALSE(failed);
  EXPECT_TRUE(Is(failed.error(), ErrConnectionBusyInThread));
  EXPECT_EQ(Count(), 0);
}

TEST_F(TxTest, AFailedBeginIsWrapped) {
  auto [ended, cancel] = WithCancel(ctx_);
  // The context has ended before Tx is called, so BEGIN itself fails and the inserting work has no
  // part in the error.
  cancel();
  EXPECT_EQ(store_->Tx(ended, Insert(Ok())).error().Message(), "begin tx: context canceled");
}

// A database whose latest committed rows live only in its write-ahead log,
// as a crash leaves it: the files are copied while the writer is still open.
// The schema is already in the main file, so the log holds no page 1.
void MakeCrashImage(const std::string& source, const std::string& target) {
  // The writer must live until both files are copied. Closing the last connection makes SQLite
  // checkpoint the log into the main file and delete it, which would leave nothing to recover.
  auto writer = MustOpen(source);
  ASSERT_TRUE(writer);
  const Context ctx = Context::Background();
  // TRUNCATE writes the schema to the main file and cuts the log to zero length, so the log later
  // holds nothing but the insert.
  ASSERT_TRUE(writer->Exec(ctx, "CREATE TABLE receipts (id TEXT); PRAGMA wal_checkpoint(TRUNCATE)"));
  ASSERT_TRUE(writer->Exec(ctx, "INSERT INTO receipts VALUES ('r-1'), ('r-2')"));
  fs::copy_file(source, target);
  fs::copy_file(source + "-wal", target + "-wal");
}

TEST(RecoveryTest, AnUnusableSharedMemoryFileIsMovedAsideAndCommittedRowsSurvive) {
  TempDir dir;
  const std::string path = dir.File("brenk.db");
  MakeCrashImage(dir.File("source.db"), path);
  ASSERT_EQ(::mkfifo((path + "-shm").c_str(), 0600), 0);  // no index SQLite can map

  auto log = std::make_shared<testsupport::RecordingHandler>();
  auto store = MustOpen(path, LoggerFor(log));
  ASSERT_TRUE(store);
  // The rows exist only in the copied log, so reading both proves that the log was used and its
  // index rebuilt.
  EXPECT_EQ(store->QueryRow(Context::Background(), "SELECT group_concat(id) FROM receipts").Get<std::string>(0),
            "r-1,r-2");

  EXPECT_THAT(log->Messages(), ElementsAre("sqlite ping failed, attempting WAL recovery", "sqlite WAL recovery succeeded"));
  auto warned = log->WithMessage("sqlite ping failed, attempting WAL recovery");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(AttrOf(warned[0], "error"), logging::Value(std::string("disk I/O error")));
  EXPECT_EQ(AttrOf(warned[0], "path"), logging::Value(path));
  auto moved = Siblings(dir.path(), "brenk.db-shm.bak-");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_TRUE(fs::is_fifo(dir.path() / moved[0]));
  // The failure was not reported as corruption, so the log must stay where it is; moving it would
  // lose the two receipts.
  EXPECT_THAT(Siblings(dir.path(), "brenk.db-wal.bak-"), IsEmpty());
}

TEST(RecoveryTest, OnlyTheLastFewSharedMemoryFilesMovedAsideAreKept) {
  TempDir dir;
  const std::string path = dir.File("brenk.db");
  MakeCrashImage(dir.File("source.db"), path);
  // The ids sort by name in order of age. Four old files and the one moved now make five; three
  // are kept, so those ending in 1 and 2 go.
  const char* earlier[] = {"01AAAAAAAAAAAAAAAAAAAAAAA1", "01AAAAAAAAAAAAAAAAAAAAAAA2", "01AAAAAAAAAAAAAAAAAAAAAAA3",
                           "01AAAAAAAAAAAAAAAAAAAAAAA4"};
  for (const char* id : earlier) WriteFile(path + "-shm.bak-" + id, "old index");
  ASSERT_EQ(::mkfifo((path + "-shm").c_str(), 0600), 0);

  ASSERT_TRUE(MustOpen(path, logging::Discard()));
  auto moved = Siblings(dir.path(), "brenk.db-shm.bak-");
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_EQ(moved[0], std::string("brenk.db-shm.bak-") + earlier[2]);
  EXPECT_EQ(moved[1], std::string("brenk.db-shm.bak-") + earlier[3]);
  EXPECT_TRUE(fs::is_fifo(dir.path() / moved[2])) << "the newest is the one just moved";
}

TEST(RecoveryTest, AFileThatIsNotADatabaseFailsAndKeepsItsWriteAheadLog) {
  TempDir dir;
  const std::string path = dir.File("brenk.db");
  MakeCrashImage(dir.File("source.db"), path);
  std::string main_file = ReadFile(path);
  // The first 100 bytes are SQLite's file header. Overwriting them in place keeps the length and
  // all later bytes as they were.
  main_file.replace(0, 100, std::string(100, '\x17'));  // no database header
  WriteFile(path, main_file);
  const std::string wal = ReadFile(path + "-wal");
  ASSERT_FALSE(wal.empty());

  auto log = std::make_shared<testsupport::RecordingHandler>();
  auto opened = Open(path, LoggerFor(log));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().Message(), "ping sqlite after WAL recovery: file is not a database");
  EXPECT_EQ(ReadFile(path + "-wal"), wal);  // back in its place, unchanged
  EXPECT_EQ(ReadFile(path), main_file);
  // The prefix matches the log and its backup names alike, so a single entry shows that no moved
  // copy was left behind.
  EXPECT_THAT(Siblings(dir.path(), "brenk.db-wal"), ElementsAre("brenk.db-wal"));
  auto records = log->Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, "sqlite ping failed, attempting WAL recovery");
  EXPECT_EQ(records[1].level, logging::Level::kError);
  EXPECT_THAT(records[1].message, HasSubstr("recent changes may be missing"));
}

// The system errno decides where the SQLite code alone cannot: SQLITE_CANTOPEN with ELOOP is
// recoverable, since moving the link clears the way, but with EACCES it counts as an environment
// failure.
TEST(RecoveryTest, OnlyFailuresMovingFilesCanMendAreRecovered) {
  using detail::FailureKind;
  struct Case {
    int code;
    int system_errno;
    FailureKind kind;
  } cases[] = {
      {SQLITE_CORRUPT, 0, FailureKind::kCorrupt},
      {SQLITE_NOTADB, 0, FailureKind::kCorrupt},
      {SQLITE_IOERR_SHMSIZE, EINVAL, FailureKind::kRecoverable},
      {SQLITE_CANTOPEN, ELOOP, FailureKind::kRecoverable},  // a symbolic link in the way
      {SQLITE_CANTOPEN, EACCES, FailureKind::kEnvironment},
      {SQLITE_IOERR_WRITE, ENOSPC, FailureKind::kEnvironment},
      {SQLITE_READONLY_CANTINIT, 0, FailureKind::kEnvironment},
      {SQLITE_BUSY, 0, FailureKind::kEnvironment},
      {SQLITE_LOCKED, 0, FailureKind::kEnvironment},
      {SQLITE_FULL, 0, FailureKind::kEnvironment},
      {SQLITE_PERM, 0, FailureKind::kEnvironment},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::ClassifyFailure(c.code, c.system_errno), c.kind) << c.code << " errno " << c.system_errno;
  }
}

}  // namespace
}  // namespace qb::store
