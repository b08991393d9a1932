/*
 * Runs migration scripts, either the compiled-in ones or small trees built in memory, against a
 * real SQLite file in a temporary folder. Each fixture test starts with an opened store that has
 * no migrations yet; Run applies a tree to it, and the tables, the _migrations records and the
 * recorded log messages are then compared with exact lists. What a tree does depends on what ran
 * before: the first Run on a database takes its files all or none, a later one takes them file by
 * file, so tests of the second kind call Run twice. The log is cleared between such runs so that
 * the expected messages belong to the last one alone.
 */
#include "internal/store/migrate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "internal/store/embedded_migrations.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"

namespace qb::store {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using ::testing::IsEmpty;

// Gives a view, not a copy, so the text must outlive the span. The callers here pass string
// literals, which last as long as the program.
std::span<const std::byte> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

class MigrateTest : public ::testing::Test {
 protected:
  // The folder "profile" does not exist yet, so opening must create it. Opening logs nowhere,
  // which leaves log_ to the migration runs.
  void SetUp() override {
    auto opened = Open(dir_.File("profile/brenk.db"), logging::Discard());
    ASSERT_TRUE(opened) << opened.error().Message();
    store_ = std::move(*opened);
  }

  // Reads the first column of each row as text. A query that fails marks the test as failed and
  // gives an empty list, so the test goes on to its other checks.
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> values;
    auto rows = store_->Query(ctx_, sql);
    EXPECT_TRUE(rows) << rows.error().Message();
    while (rows && rows->Next()) values.push_back(*rows->Get<std::string>(0));
    return values;
  }
  // Sorted by id rather than name, so the expected lists also pin the order of the records.
  std::vector<std::string> Applied() { return Column("SELECT name FROM _migrations ORDER BY id"); }
  std::vector<std::string> Tables() {
    // Names starting with "sqlite_" are reserved for SQLite's own tables, which would otherwise
    // upset the exact lists.
    return Column("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
  }
  Status Run(const embed::FileTree& files) { return RunMigrationsFS(ctx_, store_->DB(), files, logging::Logger(log_)); }

  // Members are destroyed in reverse order: store_ closes its database before dir_ goes.
  testsupport::TempDir dir_;
  std::shared_ptr<testsupport::RecordingHandler> log_ = std::make_shared<testsupport::RecordingHandler>();
  Context ctx_ = Context::Background();
  std::unique_ptr<SQLiteStore> store_;
};

TEST_F(MigrateTest, AFreshProfileGetsTheBaseTablesOnce) {
  // Opening alone puts the file in place, before a migration has run.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_.File("profile/brenk.db")));
  ASSERT_TRUE(RunMigrations(ctx_, store_->DB(), logging::Logger(log_)));
  const std::vector<std::string> compiled_in = migrations::Files().List("migrations");
  ASSERT_THAT(compiled_in, Contains("001_base.sql"));
  EXPECT_EQ(Applied(), compiled_in);
  EXPECT_THAT(Tables(), IsSupersetOf({"_migrations", "events_log", "settings"}));
  EXPECT_THAT(Column("SELECT name FROM sqlite_schema WHERE type = 'index' AND name LIKE 'idx_events_log%' ORDER BY name"),
              ElementsAre("idx_events_log_created", "idx_events_log_type"));
  // Two messages for each file: "applying migration" and "migration applied".
  EXPECT_EQ(log_->Messages().size(), 2 * compiled_in.size());
  EXPECT_EQ(testsupport::AttrOf(log_->Records()[0], "name"), logging::Value(std::string("001_base.sql")));

  ASSERT_TRUE(store_->Exec(ctx_, "INSERT INTO settings (key, value) VALUES (?, ?)", "first_run_done", "true"));
  // The insert leaves updated_at to its default. 19 is the length of "YYYY-MM-DD HH:MM:SS": 10 for
  // the date, 1 for the space, 8 for the time.
  EXPECT_EQ(store_->QueryRow(ctx_, "SELECT length(updated_at) FROM settings").Get<int>(0), 19);

  log_->Clear();
  // A second run finds each file recorded, so it must neither log nor add records.
  ASSERT_TRUE(RunMigrations(ctx_, store_->DB(), logging::Logger(log_)));
  EXPECT_THAT(log_->Messages(), IsEmpty());
  EXPECT_EQ(Applied(), compiled_in);
}

// A migration edited in place must ship as edited: a build that kept the
// bytes it first embedded migrates a fresh profile to an old schema.
TEST(CompiledInMigrationsTest, AreTheFilesAsTheyAreNow) {
  const std::filesystem::path folder = std::filesystem::path(QB_SOURCE_DIR) / "migrations";
  std::vector<std::string> on_disk;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // The iterator does not enter subfolders and gives entries in no set order, hence the sort
    // before the lists are compared.
    if (entry.path().extension() == ".sql") on_disk.push_back(entry.path().filename().string());
  }
  std::sort(on_disk.begin(), on_disk.end());
  ASSERT_EQ(migrations::Files().List("migrations"), on_disk);
  for (const std::string& name : on_disk) {
    std::ifstream in(folder / name, std::ios::binary);
    // The parentheses around the first argument are needed: without them the line would declare a
    // function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto file = migrations::Files().Find("migrations/" + name);
    ASSERT_TRUE(file) << name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file->data.data()), file->data.size()), text) << name;
  }
}

// The bad script fails at its second statement, after its first has created the table half, so a
// missing rollback would show as a leftover table. The script after it shows whether the run
// stopped.
const embed::FileTree& FilesWithABadOne() {
  static const embed::FileTree files({
      {"migrations/000_first.sql", Bytes("CREATE TABLE first (x INTEGER);")},
      {"migrations/001_ok.sql", Bytes("CREATE TABLE kept (x INTEGER);")},
      {"migrations/002_bad.sql", Bytes("CREATE TABLE half (x INTEGER);\nINSERT INTO missing VALUES (1);")},
      {"migrations/003_later.sql", Bytes("CREATE TABLE later (x INTEGER);")},
  });
  return files;
}

// A database with migrations applied takes each of the others on its own.
TEST_F(MigrateTest, AFailingMigrationLeavesNoTraceAndStopsTheRun) {
  // Gives the database a record, so that the next run commits file by file.
  ASSERT_TRUE(Run(embed::FileTree({{"migrations/000_first.sql", Bytes("CREATE TABLE first (x INTEGER);")}})));
  log_->Clear();
  Status ran = Run(FilesWithABadOne());
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().Message(), "execute migration 002_bad.sql: no such table: missing");
  // 001_ok.sql was committed before 002_bad.sql failed and stays. The table half was rolled back,
  // and 003_later.sql was not started, so it has no message either.
  EXPECT_THAT(Applied(), ElementsAre("000_first.sql", "001_ok.sql"));
  EXPECT_THAT(Tables(), ElementsAre("_migrations", "first", "kept"));
  EXPECT_THAT(log_->Messages(), ElementsAre("applying migration", "migration applied", "applying migration"));
}

// A new database takes its migrations all or none.
TEST_F(MigrateTest, AFailingMigrationLeavesANewDatabaseAsItWas) {
  Status ran = Run(FilesWithABadOne());
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().Message(), "execute migration 002_bad.sql: no such table: missing");
  // Not even _migrations may remain, since it is created in the same transaction as the rest.
  EXPECT_THAT(Column("SELECT type || ' ' || name FROM sqlite_schema"), IsEmpty());
  // One message for each of the three files started, the bad one included. None is reported as
  // applied, because the shared commit was not reached.
  EXPECT_THAT(log_->Messages(), ElementsAre("applying migration", "applying migration", "applying migration"));

  // The next start applies them all.
  log_->Clear();
  ASSERT_TRUE(Run(embed::FileTree({{"migrations/000_first.sql", Bytes("CREATE TABLE first (x INTEGER);")},
                                   {"migrations/001_ok.sql", Bytes("CREATE TABLE kept (x INTEGER);")}})));
  EXPECT_THAT(Applied(), ElementsAre("000_first.sql", "001_ok.sql"));
  EXPECT_THAT(Tables(), ElementsAre("_migrations", "first", "kept"));
  // Both files are started before either is reported as applied: in a shared transaction nothing
  // is applied until the commit at the end.
  EXPECT_THAT(log_->Messages(),
              ElementsAre("applying migration", "applying migration", "migration applied", "migration applied"));
}

TEST_F(MigrateTest, RunsSqlFilesInNameOrderSkippingRecordedOnes) {
  // Listed out of order on purpose: 030_b.sql inserts into the table that 030_a.sql creates, so
  // running them as listed would fail. The entries to be skipped hold text that is not SQL, so
  // running one would fail too.
  embed::FileTree files({
      {"migrations/030_b.sql", Bytes("INSERT INTO a VALUES ('b');")},
      {"migrations/README.txt", Bytes("not SQL")},
      {"migrations/031_upper.SQL", Bytes("not run: the suffix is case-sensitive")},
      {"migrations/030_a.sql", Bytes("CREATE TABLE a (x TEXT); INSERT INTO a VALUES ('a');")},
      {"migrations/old/001.sql", Bytes("not run: in a subfolder")},
  });
  ASSERT_TRUE(Run(files));
  EXPECT_THAT(Applied(), ElementsAre("030_a.sql", "030_b.sql"));
  EXPECT_THAT(Column("SELECT x FROM a ORDER BY rowid"), ElementsAre("a", "b"));
}

// Records go by the full file name, so the shared number 030 does not make the second file count
// as applied.
TEST_F(MigrateTest, WithTheFirstOfTwoSameNumberedFilesRecordedOnlyTheSecondRuns) {
  ASSERT_TRUE(Run(embed::FileTree({{"migrations/030_a.sql", Bytes("CREATE TABLE a (x TEXT);")}})));
  log_->Clear();
  // Re-running 030_a.sql would fail: its table exists.
  ASSERT_TRUE(Run(embed::FileTree({{"migrations/030_a.sql", Bytes("CREATE TABLE a (x TEXT);")},
                                   {"migrations/030_b.sql", Bytes("INSERT INTO a VALUES ('b');")}})));
  EXPECT_THAT(log_->Messages(), ElementsAre("applying migration", "migration applied"));
  EXPECT_EQ(testsupport::AttrOf(log_->Records()[0], "name"), logging::Value(std::string("030_b.sql")));
  EXPECT_THAT(Applied(), ElementsAre("030_a.sql", "030_b.sql"));
}

// An upgrade's commits skip waiting for the disk until its last one.
TEST_F(MigrateTest, TheConnectionsSyncLevelIsRestoredWhetherTheRunSucceedsOrFails) {
  // The value is the number SQLite reads back for the level. None of them is 0, which stands for
  // OFF, so a level left switched off would be noticed. The FULL case fails in its third script to
  // cover the way out on error.
  const struct {
    const char* level;
    std::int64_t value;
    const char* third_script;
    bool succeeds;
  } cases[] = {
      {"NORMAL", 1, "CREATE TABLE c (x INTEGER);", true},
      {"FULL", 2, "INSERT INTO missing VALUES (1);", false},
      {"EXTRA", 3, "CREATE TABLE c (x INTEGER);", true},
  };
  for (const auto& c : cases) {
    // On the first pass this replaces the store that the framework's own SetUp call opened; later
    // passes find the folder removed and start from a new database.
    SetUp();
    ASSERT_TRUE(Run(embed::FileTree({{"migrations/001_a.sql", Bytes("CREATE TABLE a (x INTEGER);")}})));
    ASSERT_TRUE(store_->Exec(ctx_, std::string("PRAGMA synchronous = ") + c.level));
    Status ran = Run(embed::FileTree({{"migrations/001_a.sql", Bytes("CREATE TABLE a (x INTEGER);")},
                                      {"migrations/002_b.sql", Bytes("CREATE TABLE b (x INTEGER);")},
                                      {"migrations/003_c.sql", Bytes(c.third_script)}}));
    EXPECT_EQ(ran.has_value(), c.succeeds) << c.level;
    EXPECT_EQ(store_->QueryRow(ctx_, "PRAGMA synchronous").Get<std::int64_t>(0), c.value) << c.level;
    // In the failing case 001_a.sql and 002_b.sql stay recorded, which makes 2; otherwise all 3
    // are.
    EXPECT_EQ(Applied().size(), c.succeeds ? 3u : 2u) << c.level;
    // Closes the database before its files are deleted.
    store_.reset();
    std::filesystem::remove_all(dir_.File("profile"));
  }
}

TEST_F(MigrateTest, ATreeWithoutTheFolderFails) {
  // The tree is not empty, but none of its paths lies under "migrations", which must be an error
  // and not a run with nothing to do.
  Status ran = Run(embed::FileTree({{"other/001.sql", Bytes("SELECT 1;")}}));
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().Message(), "read migrations dir: open migrations: file does not exist");
}

}  // namespace
}  // namespace qb::store
