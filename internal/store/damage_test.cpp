// Damage to the database file: found at start and at run time, reported,
// and the file as found kept beside it.

#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "internal/store/damage.h"
#include "internal/store/errors.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"

namespace qb::store {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Garble counts its offsets in these, so it must equal the page size of the databases that Open
// creates.
constexpr int kPageSize = 4096;

// A failed open is recorded as a test failure and gives null, so callers assert the pointer before
// they use it.
std::unique_ptr<SQLiteStore> OpenStore(const std::string& path,
                                      const std::shared_ptr<testsupport::RecordingHandler>& log = nullptr) {
  auto opened = Open(path, log ? logging::Logger(log) : logging::Discard());
  EXPECT_TRUE(opened) << opened.error().Message();
  return opened ? std::move(*opened) : nullptr;
}

// A closed database whose table "sales" spans some dozens of pages, all in
// the main file.
void MakeSales(const std::string& path) {
  auto store = OpenStore(path);
  ASSERT_TRUE(store);
  // 500 rows of 200 characters are about 100 KB, some 26 pages. The checkpoint moves them from the
  // log into the main file; otherwise a page still in the log would be read in place of the one
  // Garble overwrites.
  ASSERT_TRUE(store->Exec(Context::Background(),
                          "CREATE TABLE sales (id INTEGER PRIMARY KEY, body TEXT);"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                          "INSERT INTO sales (body) SELECT printf('%.200c', 'x') FROM n;"
                          "PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Overwrites one page of the file with bytes no page begins with; page 2 is
// the root of "sales".
void Garble(const std::string& path, int page) {
  // Opened for reading as well as writing, because out alone would truncate the file.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  // SQLite numbers pages from 1, so page 2 begins at byte (2 - 1) * 4096 = 4096.
  file.seekp(static_cast<std::streamoff>(page - 1) * kPageSize);
  const std::string junk(kPageSize, '\xff');
  file.write(junk.data(), junk.size());
}

// Gives bare file names, sorted because directory_iterator promises no order.
std::vector<std::string> Named(const fs::path& dir, std::string_view part) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(part) != std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each case prepares a file in a folder of its own, then goes through a whole start: the open,
// then CheckAtStart. The report, the files left in the folder and the log must agree on whether
// damage was found.
TEST(DamageTest, TheStartReportsDamageOnlyWhereTheFileShowsIt) {
  struct Case {
    std::string name;
    std::function<void(const std::string& path)> prepare;
    std::string finding;  // "" when the start finds nothing
  } cases[] = {
      {"no file: a new till", [](const std::string&) {}, ""},
      {"a sound database", [](const std::string& path) { MakeSales(path); }, ""},
      {"an empty file with its log", [](const std::string& path) {
         WriteFile(path, "");
         WriteFile(path + "-wal", "frames of the lost file");
       }, "the database file was empty"},
      {"a garbled page", [](const std::string& path) {
         MakeSales(path);
         Garble(path, 2);
       }, "btreeInitPage"},
      {"damage kept from before", [](const std::string& path) {
         // The database itself is sound here; the kept copy beside it is what makes the start
         // report damage.
         MakeSales(path);
         WriteFile(path + ".damaged-01AAAAAAAAAAAAAAAAAAAAAAA1", "the file as found");
       }, "damage was found before"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("brenk.db");
    c.prepare(path);
    // Read before the open, which may put another file in its place.
    const std::string as_found = fs::exists(path) ? ReadFile(path) : "";
    auto log = std::make_shared<testsupport::RecordingHandler>();
    auto store = OpenStore(path, log);
    ASSERT_TRUE(store);
    store->DamageChecks().CheckAtStart(Context::Background());

    const std::optional<Damage> found = store->DamageChecks().Report()->Found();
    EXPECT_THAT(Named(dir.path(), ".new-"), IsEmpty()) << "no half-made database is left";
    EXPECT_GT(fs::file_size(path), 0u) << "a database in place is never empty";
    if (c.finding.empty()) {
      EXPECT_FALSE(found) << found->Finding;
      EXPECT_THAT(Named(dir.path(), ".damaged-"), IsEmpty());
      EXPECT_THAT(log->WithMessage("database damaged"), IsEmpty());
      // The checks below dereference found, which is empty for these cases.
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_THAT(found->Finding, HasSubstr(c.finding));
    // An empty KeptCopy is allowed when the copy could not be made, so it is ruled out before the
    // path is read.
    ASSERT_FALSE(found->KeptCopy.empty());
    // Damage from before is reported with the copy already there, not with a new copy of the sound
    // file.
    EXPECT_EQ(ReadFile(found->KeptCopy), c.name == "damage kept from before" ? "the file as found" : as_found);
    // One message for the whole start, although the open and CheckAtStart can both meet the
    // damage.
    EXPECT_EQ(log->WithMessage("database damaged").size(), 1u);
  }
}

TEST(DamageTest, AnEmptyFileIsKeptWithItsLogAndANewDatabaseTakesItsPlace) {
  TempDir dir;
  const std::string path = dir.File("brenk.db");
  WriteFile(path, "");
  WriteFile(path + "-wal", "frames of the lost file");
  auto store = OpenStore(path);
  ASSERT_TRUE(store);
  // CheckAtStart is not called: the open alone has to find and record this damage.
  const std::optional<Damage> found = store->DamageChecks().Report()->Found();
  ASSERT_TRUE(found);
  // The log is kept under the copy's name plus "-wal", where SQLite looks for the log of a
  // database of that name.
  EXPECT_EQ(ReadFile(found->KeptCopy + "-wal"), "frames of the lost file");
  EXPECT_TRUE(store->Exec(Context::Background(), "CREATE TABLE t (x INTEGER)"));
}

TEST(DamageTest, AWriteAheadLogSQLiteCallsCorruptIsMovedAsideAndReported) {
  TempDir dir;
  const std::string path = dir.File("brenk.db");
  {
    // What a crash leaves after a write that broke the schema in the log.
    auto writer = OpenStore(dir.File("source.db"));
    ASSERT_TRUE(writer);
    // The first checkpoint leaves a sound, empty table in the main file. The row and the broken
    // schema, whose SQL lacks its closing bracket, stay in the log, so the schema can be parsed
    // only without the log.
    ASSERT_TRUE(writer->Exec(Context::Background(),
                             "CREATE TABLE receipts (id TEXT); PRAGMA wal_checkpoint(TRUNCATE);"
                             "INSERT INTO receipts VALUES ('r-1'); PRAGMA writable_schema = ON;"
                             "UPDATE sqlite_schema SET sql = 'CREATE TABLE receipts (id' WHERE name = 'receipts'"));
    // Copied while the writer is still open, since closing the last connection would fold the log
    // into the main file and delete it.
    fs::copy_file(dir.File("source.db"), path);
    fs::copy_file(dir.File("source.db-wal"), path + "-wal");
  }
  const std::string wal = ReadFile(path + "-wal");
  auto store = OpenStore(path);
  ASSERT_TRUE(store);
  const std::optional<Damage> found = store->DamageChecks().Report()->Found();
  ASSERT_TRUE(found) << "the rows of the log are gone from the till";
  EXPECT_THAT(found->Finding, HasSubstr("recent changes may be missing"));
  // The kept copy is the log here, not the database, because the log is what was moved aside.
  EXPECT_EQ(ReadFile(found->KeptCopy), wal);
}

TEST(DamageTest, DamageMetAtRunTimeIsCheckedOffTheCallersThreadAndReported) {
  TempDir dir;
  const std::string path = dir.File("brenk.db");
  MakeSales(path);
  auto store = OpenStore(path);
  ASSERT_TRUE(store);
  store->DamageChecks().CheckAtStart(Context::Background());
  // Nothing may be found yet, so that what the listener hears can only come from the read below.
  ASSERT_FALSE(store->DamageChecks().Report()->Found());
  std::optional<Damage> heard;
  std::thread::id heard_on;
  auto stop_listening = store->DamageChecks().Report()->OnFound([&](const Damage& damage) {
    heard = damage;
    heard_on = std::this_thread::get_id();
  });

  // Damaged under the running till; another process's write then makes it
  // read the file again instead of the pages it holds.
  Garble(path, 2);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(other, "CREATE TABLE elsewhere (x INTEGER)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  // Taken after both changes, so that it is the file as the failing read meets it.
  const std::string as_found = ReadFile(path);
  // No index covers body, so max has to walk the table from its root, the garbled page 2.
  Status read = store->QueryRow(Context::Background(), "SELECT max(body) FROM sales").Err();
  ASSERT_FALSE(read);
  EXPECT_TRUE(Is(read.error(), ErrDamaged)) << read.error().Message();
  // SQLite's own text is kept, while the error still compares as ErrDamaged.
  EXPECT_EQ(read.error().Message(), "database disk image is malformed");

  // The failed read returns without waiting for the check, so the finding has to be polled for.
  ASSERT_TRUE(testsupport::Eventually([&] { return store->DamageChecks().Report()->Found().has_value(); }));
  const Damage found = *store->DamageChecks().Report()->Found();
  // The finding names the page fault, which the error text of the read does not, so the file was
  // really checked.
  EXPECT_THAT(found.Finding, HasSubstr("btreeInitPage"));
  EXPECT_EQ(ReadFile(found.KeptCopy), as_found);
  // Record sets the finding before it calls listeners, so the poll above can succeed while the
  // listener still runs. Removing it waits for that call, after which heard and heard_on can be
  // read without a lock.
  stop_listening();
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->KeptCopy, found.KeptCopy);
  EXPECT_NE(heard_on, std::this_thread::get_id());

  // The next start says so again, while the copy is kept.
  store.reset();
  auto next = OpenStore(path);
  ASSERT_TRUE(next);
  next->DamageChecks().CheckAtStart(Context::Background());
  ASSERT_TRUE(next->DamageChecks().Report()->Found());
  EXPECT_EQ(next->DamageChecks().Report()->Found()->KeptCopy, found.KeptCopy);
}

// The write-ahead log cut short under the running till: the pages the
// till wrote there can no longer be read.
TEST(DamageTest, AWriteAheadLogCutShortAtRunTimeIsReported) {
  TempDir dir;
  const std::string path = dir.File("brenk.db");
  auto store = OpenStore(path);
  ASSERT_TRUE(store);
  const Context ctx = Context::Background();
  // No checkpoint here: some 26 pages are far below the 1000 at which SQLite checkpoints by
  // default, so the rows stay in the log.
  ASSERT_TRUE(store->Exec(ctx,
                          "CREATE TABLE sales (id INTEGER PRIMARY KEY, body TEXT);"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                          "INSERT INTO sales (body) SELECT printf('%.200c', 'x') FROM n"));
  // The shared index still points at frames beyond the cut, so reading them comes up short.
  // SqliteError counts such a short read as damage, although its code is an I/O error and not
  // corruption.
  fs::resize_file(path + "-wal", fs::file_size(path + "-wal") / 3);
  // Without dropping the cached pages, the query could be answered from memory and never meet the
  // cut.
  ASSERT_TRUE(store->Exec(ctx, "PRAGMA shrink_memory"));  // reads the file again

  Status read = store->QueryRow(ctx, "SELECT max(body) FROM sales").Err();
  ASSERT_FALSE(read);
  EXPECT_TRUE(Is(read.error(), ErrDamaged)) << read.error().Message();
  ASSERT_TRUE(testsupport::Eventually([&] { return store->DamageChecks().Report()->Found().has_value(); }));
  EXPECT_FALSE(store->DamageChecks().Report()->Found()->KeptCopy.empty());
}

TEST(DamageTest, AListenerAddedAfterTheDamageHearsOfItAtOnce) {
  // Needs no database, but must be held by a shared_ptr, because OnFound takes a weak reference to
  // the report.
  auto report = std::make_shared<DamageReport>();
  EXPECT_TRUE(report->Record({.Finding = "page 5", .KeptCopy = "/kept"}));
  EXPECT_FALSE(report->Record({.Finding = "page 9", .KeptCopy = ""})) << "the first finding stays";
  std::string heard;
  // The listener runs inside OnFound and is not stored, so the remover called straight away finds
  // nothing to erase and must do no harm.
  report->OnFound([&](const Damage& damage) { heard = damage.Finding; })();
  EXPECT_EQ(heard, "page 5");
}

}  // namespace
}  // namespace qb::store
