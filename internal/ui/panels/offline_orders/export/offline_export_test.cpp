/*
 * Runs the export against a real SQLite store and real folders, all below a temporary folder that
 * also stands in for HOME and TMPDIR. Seed queues sales through the repository and gives them
 * fixed capture times, and a fixed kNow makes the file names predictable. The first fixture calls
 * exportOfflineOrders directly to check folder choice, file contents, modes, refusals and
 * failures. The second goes through OfflineExport::Run to check the status line, the bound on the
 * number of sales and what is logged.
 */
#include "internal/ui/panels/offline_orders/export/offline_export.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "internal/clock/fake_clock.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"

namespace qb::offline_orders_panel {
namespace {

namespace fs = std::filesystem;
using offline_orders::OfflineOrder;
using offline_orders::Repo;

// 2026-03-05 14:07:09, local time under the tests' TZ=UTC.
constexpr clock::SystemTime kNow{std::chrono::sys_days{std::chrono::year{2026} / 3 / 5} + std::chrono::hours(14) +
                                 std::chrono::minutes(7) + std::chrono::seconds(9)};
// kNow in UTC; the expected paths hold as long as SetUp has set TZ before the export formats the
// time.
constexpr std::string_view kBaseName = "Quarn Offline Orders 2026-03-05 14-07-09";

// A folder that is missing or cannot be opened counts as 0 entries, because the iterator made with
// an error code is then the end iterator.
std::size_t EntriesIn(const fs::path& dir) {
  std::error_code ignored;
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir, ignored), fs::directory_iterator()));
}

class OfflineExportTest : public ::testing::Test {
 protected:
  // "home" is created but "tmp" is not, so an export into the temporary folder also has to make
  // its parent. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    // The file names below are written in UTC.
    env_.Set("TZ", "UTC");
    env_.Set("HOME", tmp_.File("home"));
    env_.Set("TMPDIR", tmp_.File("tmp"));
    env_.Unset("XDG_DOWNLOAD_DIR");
    fs::create_directories(tmp_.path() / "home");
    auto opened = store::Open(tmp_.File("brenk.db"), logging::Discard());
    ASSERT_TRUE(opened) << opened.error().Message();
    db_ = std::move(*opened);
    ASSERT_TRUE(store::RunMigrations(ctx_, db_->DB(), logging::Discard()));
    repo_ = std::make_unique<Repo>(db_);
  }

  // A sale queued through the repository, captured at `createdAt` (UTC).
  OfflineOrder Seed(std::string localRef, std::string payload, std::string createdAt) {
    OfflineOrder sale{.IdempotencyKey = "key-" + localRef, .LocalRef = localRef, .StoreID = "42",
                      .Payload = std::move(payload)};
    // Enqueue fills in sale.ID, which the UPDATE below needs to find the row. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(repo_->Enqueue(ctx_, sale));
    // Changes the stored row and not `sale`, so a test that needs the capture time has to read the
    // sale back through Recent.
    EXPECT_TRUE(db_->Exec(ctx_, fmt::format("UPDATE offline_orders SET created_at = '{}' WHERE id = '{}'",
                                            createdAt, sale.ID)));
    return sale;
  }

  // The four sales whose files the content tests compare byte for byte.
  void SeedMixedSales() {
    // The capture times run down from 10:00 to 07:00, so the newest-first list keeps the order of
    // seeding. This body has keys out of alphabetical order, a number with more digits than a
    // double can hold, characters that the JSON writer escapes, and uneven white space.
    const OfflineOrder synced =
        Seed("OFFLINE-00A1",
             "{ \"z\": \"<b>&x\u2028y\",\n \"total\": 12345678901234567890.125,"
             " \"n\": {\"a\": [1, {}], \"b\": []} }",
             "2026-03-05 10:00:00");
    ASSERT_TRUE(repo_->MarkSynced(ctx_, synced.ID, "ord-1", "ORD-7", false));
    const OfflineOrder failed = Seed("OFFLINE-00B2", "not json {", "2026-03-05 09:00:00");
    // The comma, the quotes and the line break each call for CSV quoting; the two errors after
    // this one cover a leading space and the lone \. text.
    ASSERT_TRUE(repo_->MarkFailed(ctx_, failed.ID, "timeout, retrying \"twice\"\nthen gave up"));
    const OfflineOrder retried = Seed("OFFLINE-00C3", "{}", "2026-03-05 08:00:00");
    ASSERT_TRUE(repo_->MarkRetry(ctx_, retried.ID, 0, " leading space"));
    const OfflineOrder dotted = Seed("OFFLINE-00D4", "[]", "2026-03-05 07:00:00");
    ASSERT_TRUE(repo_->MarkRetry(ctx_, dotted.ID, 0, "\\."));
  }

  // A failed read marks the test as failed and goes on with an empty list.
  std::vector<OfflineOrder> Recent() {
    auto sales = repo_->ListRecent(ctx_, kMaxExportedSales);
    EXPECT_TRUE(sales) << sales.error().Message();
    return sales ? *sales : std::vector<OfflineOrder>{};
  }

  // Totals by local reference, standing in for the screen's amount of a sale.
  static std::optional<decimal::Decimal> FakeAmount(const OfflineOrder& sale) {
    // OFFLINE-00B2 has a total although its body is not JSON, which shows that the export does not
    // ask for it. OFFLINE-00C3 has none. The other two end in a half cent, so rounding to two
    // places shows.
    static const std::map<std::string, std::string> totals = {
        {"OFFLINE-00A1", "12.345"}, {"OFFLINE-00B2", "1"}, {"OFFLINE-00D4", "-0.005"}};
    auto found = totals.find(sale.LocalRef);
    if (found == totals.end()) return std::nullopt;
    return *decimal::Decimal::Parse(found->second);
  }

  // Goes round OfflineExport, so neither the default folder nor the log plays a part.
  Result<ExportedFiles> Export(const std::string& folder) {
    return exportOfflineOrders(Recent(), folder, kNow, FakeAmount);
  }

  std::string Folder(std::string_view name = "out/Quarn") const { return tmp_.File(name); }

  // Members are destroyed in reverse order, so the repository and the store go before the folder
  // that holds the database file.
  testsupport::TempDir tmp_;
  testsupport::ScopedEnv env_;
  Context ctx_ = Context::Background();
  std::shared_ptr<store::SQLiteStore> db_;
  std::unique_ptr<Repo> repo_;
};

// Compares paths only; userExportDir does not create the folder it names.
TEST_F(OfflineExportTest, UserExportDirFollowsItsRulesInOrder) {
  struct Case {
    std::string name;
    std::optional<std::string> xdg;
    std::vector<std::string> folders;  // made in the home folder
    std::string expected;              // under the test's folder
  };
  const std::string root = tmp_.path().string();
  // The first case has a Downloads folder as well, so it also shows that the variable wins; the
  // second has both folders and expects Downloads.
  const Case cases[] = {
      {"download dir trimmed", "  " + root + "/dl \t", {"Downloads"}, "dl/Quarn"},
      {"blank download dir", " \t ", {"Downloads", "Documents"}, "home/Downloads/Quarn"},
      {"documents without downloads", std::nullopt, {"Documents"}, "home/Documents/Quarn"},
      {"neither", std::nullopt, {}, "home/Quarn"},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty home folder, otherwise the Downloads folder of one case would
    // decide the next.
    fs::remove_all(tmp_.path() / "home");
    fs::create_directories(tmp_.path() / "home");
    for (const std::string& folder : c.folders) fs::create_directories(tmp_.path() / "home" / folder);
    if (c.xdg) {
      env_.Set("XDG_DOWNLOAD_DIR", *c.xdg);
    } else {
      env_.Unset("XDG_DOWNLOAD_DIR");
    }
    EXPECT_EQ(userExportDir(), root + "/" + c.expected) << c.name;
  }

  // A file named Downloads is no folder to export into.
  fs::remove_all(tmp_.path() / "home");
  fs::create_directories(tmp_.path() / "home");
  testsupport::WriteFile(tmp_.path() / "home" / "Downloads", "");
  env_.Unset("XDG_DOWNLOAD_DIR");
  EXPECT_EQ(userExportDir(), root + "/home/Quarn");

  // Without HOME the account's home folder is the home folder.
  env_.Unset("HOME");
  const passwd* account = ::getpwuid(::getuid());
  ASSERT_NE(account, nullptr);
  const fs::path home = account->pw_dir;
  std::string expected = (home / "Quarn").string();
  // Goes through the folders in the opposite order to userExportDir and lets the last match win,
  // so Downloads is preferred here too. The account's real home folder is only looked at, not
  // written to.
  for (const char* folder : {"Documents", "Downloads"}) {
    if (fs::is_directory(home / folder)) expected = (home / folder / "Quarn").string();
  }
  EXPECT_EQ(userExportDir(), expected);
}

// The folder is given with a trailing slash and two missing parents; the returned paths must have
// single separators all the same.
TEST_F(OfflineExportTest, WritesEverySaleInBothFilesAsStored) {
  SeedMixedSales();
  auto files = Export(Folder("out/a/b/Quarn/"));
  ASSERT_TRUE(files) << files.error().Message();
  const std::string base = Folder("out/a/b/Quarn/") + std::string(kBaseName);
  EXPECT_EQ(files->json_path, base + ".json");
  EXPECT_EQ(files->csv_path, base + ".csv");

  // The file is indented by two spaces while each payload stays on one line with its keys in
  // stored order and its long number digit for digit. The synced sale has no last_error key, the
  // unreadable body appears as a string, and no line feed follows the closing bracket.
  EXPECT_EQ(testsupport::ReadFile(files->json_path),
            "[\n"
            "  {\n"
            "    \"local_ref\": \"OFFLINE-00A1\",\n"
            "    \"status\": \"synced\",\n"
            "    \"attempts\": 0,\n"
            "    \"store_id\": \"42\",\n"
            "    \"created_at\": \"2026-03-05T10:00:00Z\",\n"
            "    \"synced_order_number\": \"ORD-7\",\n"
            "    \"payload\": {\"z\":\"\\u003cb\\u003e\\u0026x\\u2028y\","
            "\"total\":12345678901234567890.125,\"n\":{\"a\":[1,{}],\"b\":[]}}\n"
            "  },\n"
            "  {\n"
            "    \"local_ref\": \"OFFLINE-00B2\",\n"
            "    \"status\": \"failed\",\n"
            "    \"attempts\": 1,\n"
            "    \"store_id\": \"42\",\n"
            "    \"created_at\": \"2026-03-05T09:00:00Z\",\n"
            "    \"last_error\": \"timeout, retrying \\\"twice\\\"\\nthen gave up\",\n"
            "    \"payload\": \"not json {\"\n"
            "  },\n"
            "  {\n"
            "    \"local_ref\": \"OFFLINE-00C3\",\n"
            "    \"status\": \"queued\",\n"
            "    \"attempts\": 1,\n"
            "    \"store_id\": \"42\",\n"
            "    \"created_at\": \"2026-03-05T08:00:00Z\",\n"
            "    \"last_error\": \" leading space\",\n"
            "    \"payload\": {}\n"
            "  },\n"
            "  {\n"
            "    \"local_ref\": \"OFFLINE-00D4\",\n"
            "    \"status\": \"queued\",\n"
            "    \"attempts\": 1,\n"
            "    \"store_id\": \"42\",\n"
            "    \"created_at\": \"2026-03-05T07:00:00Z\",\n"
            "    \"last_error\": \"\\\\.\",\n"
            "    \"payload\": []\n"
            "  }\n"
            "]");
  // 12.345 becomes 12.35 and -0.005 becomes -0.01, halves going away from zero. The amounts of
  // 00B2 and 00C3 are empty for different reasons: a body that does not parse, and a sale without
  // a total.
  EXPECT_EQ(testsupport::ReadFile(files->csv_path),
            "local_ref,created_at,status,amount,synced_order_number,last_error\n"
            "OFFLINE-00A1,2026-03-05T10:00:00Z,synced,12.35,ORD-7,\n"
            "OFFLINE-00B2,2026-03-05T09:00:00Z,failed,,,\"timeout, retrying \"\"twice\"\"\nthen gave up\"\n"
            "OFFLINE-00C3,2026-03-05T08:00:00Z,queued,,,\" leading space\"\n"
            "OFFLINE-00D4,2026-03-05T07:00:00Z,queued,-0.01,,\"\\.\"\n");
}

// Each stored body goes in once, at about its stored size, however deeply
// it nests.
TEST_F(OfflineExportTest, DeeplyNestedBodiesKeepAboutTheirStoredSize) {
  std::string body = "0";
  // Each level adds 10 characters, so 400 levels round the "0" make 4001 bytes, and the 13 bodies
  // together 52013.
  for (int level = 0; level < 400; ++level) body = R"({"k":[1,)" + body + "]}";
  std::size_t stored = 0;
  for (int i = 0; i < 13; ++i) {
    Seed(fmt::format("OFFLINE-{:04}", i), body, "2026-03-05 10:00:00");
    stored += body.size();
  }
  auto files = Export(Folder());
  ASSERT_TRUE(files) << files.error().Message();
  // Leaves 300 bytes per sale for its other members and the layout. Indenting the bodies would
  // break this bound, since the white space on a line grows with its depth.
  EXPECT_LT(fs::file_size(files->json_path), stored + 13 * 300);
}

TEST_F(OfflineExportTest, ModesGoThroughTheUmask) {
  Seed("OFFLINE-0001", "{}", "2026-03-05 10:00:00");
  struct Case {
    mode_t umask;
    unsigned file;
    unsigned folder;
  };
  // The umask takes bits away from 0644 and 0755: 077 leaves 0600 and 0700. With 000 the modes
  // come out exactly as the export asks for them.
  const Case cases[] = {{000, 0644, 0755}, {022, 0644, 0755}, {077, 0600, 0700}};
  for (const Case& c : cases) {
    const std::string folder = Folder(fmt::format("umask{:03o}/Quarn", c.umask));
    // The umask belongs to the whole process, so it is put back straight after the export, before
    // an ASSERT can leave the test.
    const mode_t saved = ::umask(c.umask);
    auto files = Export(folder);
    ::umask(saved);
    ASSERT_TRUE(files) << files.error().Message();
    EXPECT_EQ(testsupport::ModeOf(files->json_path), c.file) << c.umask;
    EXPECT_EQ(testsupport::ModeOf(files->csv_path), c.file) << c.umask;
    EXPECT_EQ(testsupport::ModeOf(folder), c.folder) << c.umask;
    EXPECT_EQ(testsupport::ModeOf(fs::path(folder).parent_path()), c.folder) << "parent, umask " << c.umask;
  }
}

TEST_F(OfflineExportTest, RefusesAFolderThatIsNotTheUsersOwn) {
  Seed("OFFLINE-0001", "{}", "2026-03-05 10:00:00");
  fs::create_directories(tmp_.path() / "elsewhere");
  // The link leads to a folder that the user owns, so being a link is the sole ground for refusing
  // it.
  fs::create_directory_symlink(tmp_.path() / "elsewhere", tmp_.path() / "linked");
  fs::create_directories(tmp_.path() / "open");
  // Set with chmod because the mode of a newly made folder would be cut down by the umask.
  ASSERT_EQ(::chmod(tmp_.File("open").c_str(), 0777), 0);
  struct Case {
    std::string folder;
    std::string error;
    fs::path unwritten;
  };
  // `unwritten` is the folder that must stay empty; for a link that is its target. The "linked/"
  // case expects the message without the slash, which shows that the path was cleaned before the
  // check.
  std::vector<Case> cases = {
      {Folder("linked"), "create export dir: " + Folder("linked") + " is a symbolic link", tmp_.path() / "elsewhere"},
      {Folder("linked/"), "create export dir: " + Folder("linked") + " is a symbolic link", tmp_.path() / "elsewhere"},
      {Folder("open"), "create export dir: " + Folder("open") + " is writable by others", tmp_.path() / "open"},
  };
  if (::geteuid() == 0) {  // only root can hand a folder to another account
    fs::create_directories(tmp_.path() / "theirs");
    ASSERT_EQ(::chown(tmp_.File("theirs").c_str(), 65534, 65534), 0);
    cases.push_back({Folder("theirs"), "create export dir: " + Folder("theirs") + " is not owned by the current user",
                     tmp_.path() / "theirs"});
  }
  for (const Case& c : cases) {
    auto files = Export(c.folder);
    ASSERT_FALSE(files) << c.folder;
    EXPECT_EQ(files.error().Message(), c.error);
    EXPECT_EQ(EntriesIn(c.unwritten), 0u) << c.folder;
  }
}

// The temporary folder does not exist yet at this point, so the export makes both it and the
// "Quarn" folder inside.
TEST_F(OfflineExportTest, AnEmptyFolderMeansTheTemporaryFolder) {
  Seed("OFFLINE-0001", "{}", "2026-03-05 10:00:00");
  auto files = Export("");
  ASSERT_TRUE(files) << files.error().Message();
  EXPECT_EQ(files->json_path, tmp_.File("tmp/Quarn/") + std::string(kBaseName) + ".json");
}

// The finished file takes the place of the link itself, so the file that the link points to keeps
// its text.
TEST_F(OfflineExportTest, ReplacesALinkAtTheFileNameAndEarlierFilesOfTheSameSecond) {
  Seed("OFFLINE-0001", "{}", "2026-03-05 10:00:00");
  const std::string folder = Folder();
  fs::create_directories(folder);
  const fs::path target = tmp_.path() / "target.txt";
  testsupport::WriteFile(target, "keep me");
  const fs::path csv = fs::path(folder) / (std::string(kBaseName) + ".csv");
  fs::create_symlink(target, csv);

  auto first = Export(folder);
  ASSERT_TRUE(first) << first.error().Message();
  EXPECT_FALSE(fs::is_symlink(csv));
  EXPECT_EQ(testsupport::ReadFile(target), "keep me");

  // Both exports use kNow and so the same names; the added sale is what tells the second pair of
  // files from the first.
  Seed("OFFLINE-0002", "{}", "2026-03-05 11:00:00");
  auto second = Export(folder);
  ASSERT_TRUE(second) << second.error().Message();
  EXPECT_EQ(second->csv_path, first->csv_path);
  EXPECT_NE(testsupport::ReadFile(csv).find("OFFLINE-0002"), std::string::npos);
  EXPECT_NE(testsupport::ReadFile(second->json_path).find("OFFLINE-0002"), std::string::npos);
  // The JSON and the CSV file alone.
  EXPECT_EQ(EntriesIn(folder), 2u) << "no temporary files left";
}

// Three places to fail: making the folder, replacing the CSV and replacing the JSON. Each message
// begins with its own step.
TEST_F(OfflineExportTest, FailuresNameTheirStep) {
  Seed("OFFLINE-0001", "{}", "2026-03-05 10:00:00");
  testsupport::WriteFile(tmp_.path() / "file", "");
  // A folder at a file's name cannot be renamed over, whoever runs the test.
  const std::string folder = Folder();
  fs::create_directories(fs::path(folder) / (std::string(kBaseName) + ".csv"));
  // "file" is a regular file where a parent folder is needed, and the message names that path, not
  // the full folder asked for.
  auto notMade = Export(Folder("file/Quarn"));
  ASSERT_FALSE(notMade);
  EXPECT_EQ(notMade.error().Message(), "create export dir: mkdir " + Folder("file") + ": not a directory");

  auto csvFailed = Export(folder);
  ASSERT_FALSE(csvFailed);
  EXPECT_TRUE(csvFailed.error().Message().starts_with("write export csv: rename to ")) << csvFailed.error().Message();
  // The JSON is written first and is not taken back when the CSV fails.
  EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / (std::string(kBaseName) + ".json"))) << "the JSON file stays";

  // Also makes the "json" folder itself, so the export gets past the folder check and fails at the
  // rename.
  fs::create_directories(tmp_.path() / "json" / (std::string(kBaseName) + ".json"));
  auto jsonFailed = Export(Folder("json"));
  ASSERT_FALSE(jsonFailed);
  EXPECT_TRUE(jsonFailed.error().Message().starts_with("write export json: rename to ")) << jsonFailed.error().Message();
  // A failed JSON ends the export before the CSV is tried.
  EXPECT_FALSE(fs::exists(tmp_.path() / "json" / (std::string(kBaseName) + ".csv")));
}

class OfflineExportRunTest : public OfflineExportTest {
 protected:
  // Each call builds a new OfflineExport, which borrows clock_ from the fixture and reports to
  // log_.
  ExportOutcome Run(Repo* queue, const std::string& exportDir) {
    return OfflineExport(queue, FakeAmount, clock_, log_.Logger()).Run(ctx_, exportDir);
  }

  clock::FakeClock clock_{kNow};
  testsupport::CapturedLog log_;
};

// Goes through the early returns of Run in order: no queue, an empty queue, then a queue that
// cannot be read. An empty queue is not an error.
TEST_F(OfflineExportRunTest, ShowsWhyThereIsNothingToExport) {
  EXPECT_EQ(Run(nullptr, Folder()).status, "Export unavailable.");
  EXPECT_TRUE(Run(nullptr, Folder()).error);
  const ExportOutcome empty = Run(repo_.get(), Folder());
  EXPECT_EQ(empty.status, "Nothing to export.");
  EXPECT_FALSE(empty.error);
  EXPECT_EQ(empty.folder, "");

  // Without its table the repository's query fails, while the store itself stays open.
  ASSERT_TRUE(db_->Exec(ctx_, "DROP TABLE offline_orders"));
  const ExportOutcome unread = Run(repo_.get(), Folder());
  EXPECT_TRUE(unread.status.starts_with("Export failed: list recent offline orders: ")) << unread.status;
  EXPECT_TRUE(unread.error);
  EXPECT_TRUE(log_.Lines().empty()) << "a failed read is only shown";
  // None of the runs above got as far as making the folder.
  EXPECT_FALSE(fs::exists(Folder()));
}

TEST_F(OfflineExportRunTest, ExportsTheNewestSalesUpToTheBound) {
  // One transaction round all the inserts and updates spares SQLite a commit for each.
  ASSERT_TRUE(db_->Exec(ctx_, "BEGIN"));
  for (int i = 0; i < kMaxExportedSales + 5; ++i) {
    // Sales are one minute apart, so a higher number means a newer sale: the last, 1004, is 03EC
    // in hexadecimal and falls at 16:44. Of the 1005 sales the five oldest, 0000 to 0004, are over
    // the bound.
    Seed(fmt::format("OFFLINE-{:04X}", i), "{}", fmt::format("2026-03-0{} {:02}:{:02}:00", 1 + i / 1440,
                                                             i / 60 % 24, i % 60));
  }
  ASSERT_TRUE(db_->Exec(ctx_, "COMMIT"));
  env_.Set("XDG_DOWNLOAD_DIR", tmp_.File("dl"));

  const ExportOutcome outcome = Run(repo_.get(), "");
  EXPECT_EQ(outcome.status, "Exported 1000 order(s) to " + tmp_.File("dl/Quarn"));
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.folder, tmp_.File("dl/Quarn"));
  const std::string csv = testsupport::ReadFile(tmp_.path() / "dl" / "Quarn" / (std::string(kBaseName) + ".csv"));
  // The heading line and 1000 sales; none of the seeded values holds a line feed of its own.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1001);
  // The line feed before the reference ties the match to the start of a row.
  EXPECT_NE(csv.find("\nOFFLINE-03EC,"), std::string::npos) << "the newest";
  EXPECT_EQ(csv.find("\nOFFLINE-0004,"), std::string::npos) << "beyond the bound";
  ASSERT_EQ(log_.WithMessage("exported offline orders").size(), 1u);
  EXPECT_NE(log_.WithMessage("exported offline orders")[0].find("\"count\":1000"), std::string::npos);
}

// Unlike a failed read of the queue, a failure of the export itself is both shown and logged, with
// one line in all.
TEST_F(OfflineExportRunTest, LogsAndShowsAFailedExport) {
  Seed("OFFLINE-0001", "{}", "2026-03-05 10:00:00");
  testsupport::WriteFile(tmp_.path() / "file", "");
  const ExportOutcome outcome = Run(repo_.get(), Folder("file/Quarn"));
  EXPECT_EQ(outcome.status, "Export failed: create export dir: mkdir " + Folder("file") + ": not a directory");
  EXPECT_TRUE(outcome.error);
  EXPECT_EQ(outcome.folder, "");
  EXPECT_EQ(log_.WithMessage("export offline orders failed").size(), 1u);
  EXPECT_EQ(log_.Lines().size(), 1u);
}

}  // namespace
}  // namespace qb::offline_orders_panel
