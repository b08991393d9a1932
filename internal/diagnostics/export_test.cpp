#include "internal/diagnostics/export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"

namespace qb::diagnostics {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Pair;
using ::testing::StartsWith;
using Entries = std::vector<std::pair<std::string, std::string>>;

// 2026-01-02 03:04:05 UTC, 04:04:05 in Lagos (UTC+1 all year).
const auto kNow = std::chrono::sys_days{std::chrono::year{2026} / 1 / 2} + std::chrono::hours{3} +
                  std::chrono::minutes{4} + std::chrono::seconds{5};
constexpr std::string_view kArchiveName = "quarn-brenk-diag-20260102-040405.zip";

constexpr std::string_view kConfig =
    "[app]\r\n"
    "device_id = \"01HDEVICE\"\r\n"
    "log_level = \"info\"\r\n"
    "[telemetry]\r\n"
    "dsn = \"https://key@reports.example/1\"\r\n"
    "[auth]\r\n"
    "Firebase_API_Key = \"AIzaSecret\"\r\n"
    "[analytics]\r\n"
    "write_key = \"wk-secret\"\n";

// Every entry of the archive in its stored order, with its text; each must
// be Deflate-compressed.
Entries ReadArchive(const std::string& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  EXPECT_NE(archive, nullptr) << "zip_open error " << error;
  if (archive == nullptr) return {};
  Entries entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    EXPECT_EQ(zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat), 0);
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE) << stat.name;
    std::string text(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    EXPECT_NE(file, nullptr);
    if (file == nullptr) continue;
    EXPECT_EQ(zip_fread(file, text.data(), text.size()), static_cast<zip_int64_t>(text.size()));
    zip_fclose(file);
    entries.emplace_back(stat.name, std::move(text));
  }
  zip_close(archive);
  return entries;
}

std::vector<std::string> Names(const Entries& entries) {
  std::vector<std::string> names;
  for (const auto& [name, text] : entries) names.push_back(name);
  return names;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "last line without a line feed";
  return lines;
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("TMPDIR", tmp_.path().string());
    env_.Set("TZ", "Africa/Lagos");
    testsupport::WriteFile(config_path_, kConfig);
  }

  // A database at a fresh path, migrated unless told otherwise.
  store::Database& OpenDB(bool migrate = true) {
    auto opened = store::Open(data_.File(fmt::format("brenk-{}.db", ++opened_)), logging::Discard());
    if (!opened) {
      ADD_FAILURE() << opened.error().Message();
      std::abort();
    }
    store_ = std::move(*opened);
    if (migrate) {
      EXPECT_TRUE(store::RunMigrations(ctx_, store_->DB(), logging::Discard()));
    }
    return store_->DB();
  }
  void Exec(std::string_view sql) {
    auto done = store_->Exec(ctx_, sql);
    ASSERT_TRUE(done) << sql << ": " << done.error().Message();
  }

  Result<std::string> Export(store::Database* db, std::string config_path = "") {
    if (config_path.empty()) config_path = config_path_;
    return ExportDiagnostics(ctx_, config_path, db, "1.4.2", kNow - std::chrono::seconds{3605}, kNow);
  }
  Entries ExportAndRead(store::Database* db, std::string config_path = "") {
    auto path = Export(db, std::move(config_path));
    EXPECT_TRUE(path) << path.error().Message();
    return path ? ReadArchive(*path) : Entries{};
  }

  testsupport::ScopedEnv env_;
  testsupport::TempDir tmp_;
  testsupport::TempDir data_;
  std::string config_path_ = data_.File("config.toml");
  Context ctx_ = Context::Background();
  std::unique_ptr<store::SQLiteStore> store_;
  int opened_ = 0;
};

TEST_F(ExportTest, WritesEveryEntryInOrderFromTheDatabase) {
  store::Database& db = OpenDB();
  Exec("INSERT INTO printers (id, name, driver, address, status, is_default) VALUES "
       "('p-2', 'Kitchen', 'os_driver', 'Kitchen_Queue', 'online', 1), "
       "('p-1', 'Bar', 'os_driver', 'Bar_Queue', 'offline', 0), "
       "('p-3', 'Broken', 'os_driver', 'Broken_Queue', NULL, 0)");
  for (int i = 1; i <= 55; ++i) {
    Exec(fmt::format("INSERT INTO print_jobs (id, idempotency_key, printer_id, status, payload, label_spec, attempts, "
                     "created_at, updated_at) VALUES ('job-{0:02}', 'key-{0}', 'p-1', 'printed', '{{}}', '{{}}', {1}, "
                     "'2026-01-01 10:00:{0:02}', '2026-01-01 11:00:{0:02}')",
                     i, i % 3));
  }

  auto path = Export(&db);
  ASSERT_TRUE(path) << path.error().Message();
  EXPECT_EQ(*path, (tmp_.path() / kArchiveName).string());
  EXPECT_EQ(testsupport::ModeOf(*path), 0600u);

  Entries entries = ReadArchive(*path);
  ASSERT_THAT(Names(entries),
              ElementsAre("config.toml", "system-info.txt", "db-integrity.txt", "printers.txt", "recent-jobs.txt"));
  EXPECT_EQ(entries[0].second,
            "[app]\n"
            "device_id = \"01HDEVICE\"\n"
            "log_level = \"info\"\n"
            "[telemetry]\n"
            "# [REDACTED]\n"
            "[auth]\n"
            "# [REDACTED]\n"
            "[analytics]\n"
            "# [REDACTED]\n");

  std::vector<std::string> info = Lines(entries[1].second);
  ASSERT_EQ(info.size(), 6u);
  EXPECT_EQ(info[0], "Version: 1.4.2");
  EXPECT_THAT(info[1], StartsWith("OS: "));
  EXPECT_THAT(info[2], StartsWith("Runtime: "));
  EXPECT_EQ(info[3], "Uptime: 1h0m5s");
  EXPECT_EQ(info[4], "Timestamp: 2026-01-02T04:04:05+01:00");
  EXPECT_THAT(info[5], StartsWith("NumCPU: "));

  EXPECT_EQ(entries[2].second, "Integrity check: ok\n");
  EXPECT_EQ(entries[3].second,
            "p-1  Bar  driver=os_driver  status=offline\n"
            "p-2  Kitchen  driver=os_driver  status=online [DEFAULT]\n");

  std::vector<std::string> jobs = Lines(entries[4].second);
  ASSERT_EQ(jobs.size(), 50u);
  EXPECT_EQ(jobs.front(),
            "job-55  printer=p-1  status=printed  attempts=1  created=2026-01-01 10:00:55  "
            "updated=2026-01-01 11:00:55");
  EXPECT_THAT(jobs.back(), StartsWith("job-06  "));
}

TEST_F(ExportTest, NoPlantedSecretReachesTheArchive) {
  // Each secret is "S3CR3T-<n>", planted in another form the file may take.
  testsupport::WriteFile(config_path_,
                         "[app]\n"
                         "device_id = \"01HDEVICE\"\n"
                         "[connect]\n"
                         "base_url = \"https://till:S3CR3T-1@api.example/v1\"\n"
                         "session_cookie = 'S3CR3T-2'\n"
                         "\"Auth_Header\" = \"S3CR3T-3\"\n"
                         "notes = \"\"\"\n"
                         "the password is S3CR3T-4\n"
                         "\"\"\"\n"
                         "peer = { passwd = \"S3CR3T-5\" }\n"
                         "# old_token = \"S3CR3T-6\"\n"
                         "mirror = \"S3CR3T-7\" # the private one\n"
                         "[stripe_terminal.credentials]\n"
                         "value = \"S3CR3T-8\"\n"
                         "list = [\n  \"S3CR3T-9\",\n]\n"
                         "app.apikey = \"S3CR3T-10\"\n"
                         "broken line with a secret S3CR3T-11\n");
  Entries entries = ExportAndRead(nullptr);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].first, "config.toml");
  EXPECT_THAT(entries[0].second, Not(HasSubstr("S3CR3T")));
  EXPECT_THAT(entries[0].second, HasSubstr("device_id = \"01HDEVICE\""));
  EXPECT_THAT(entries[0].second, HasSubstr("base_url = \"https://api.example/v1\""));
}

TEST_F(ExportTest, DatabaseEntriesSayWhenThereIsNothingOrTheQueryFails) {
  store::Database& empty = OpenDB();
  Entries entries = ExportAndRead(&empty);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[3].second, "(no printers configured)\n");
  EXPECT_EQ(entries[4].second, "(no print jobs)\n");

  store::Database& unmigrated = OpenDB(/*migrate=*/false);
  entries = ExportAndRead(&unmigrated);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[2].second, "Integrity check: ok\n");
  EXPECT_THAT(entries[3].second, StartsWith("Error querying printers: "));
  EXPECT_THAT(entries[3].second, HasSubstr("no such table: printers"));
  EXPECT_THAT(entries[4].second, StartsWith("Error querying jobs: "));
  EXPECT_THAT(Lines(entries[4].second), ::testing::SizeIs(1));
}

TEST_F(ExportTest, WithoutDatabaseOrConfigurationTheEntriesAreLeftOut) {
  EXPECT_THAT(Names(ExportAndRead(nullptr)), ElementsAre("config.toml", "system-info.txt"));
  EXPECT_THAT(Names(ExportAndRead(nullptr, data_.File("missing.toml"))), ElementsAre("system-info.txt"));
}

TEST_F(ExportTest, NeverWritesThroughAFileOrLinkAlreadyAtTheName) {
  const fs::path first = tmp_.path() / kArchiveName;
  const fs::path planted_link = tmp_.path() / "quarn-brenk-diag-20260102-040405-2.zip";
  const fs::path dangling_link = tmp_.path() / "quarn-brenk-diag-20260102-040405-3.zip";
  const fs::path victim = data_.path() / "victim";
  const fs::path would_be_created = data_.path() / "created-through-link";
  testsupport::WriteFile(first, "not ours");
  testsupport::WriteFile(victim, "precious");
  fs::create_symlink(victim, planted_link);
  fs::create_symlink(would_be_created, dangling_link);

  auto path = Export(nullptr);
  ASSERT_TRUE(path) << path.error().Message();
  EXPECT_EQ(*path, (tmp_.path() / "quarn-brenk-diag-20260102-040405-4.zip").string());
  EXPECT_THAT(Names(ReadArchive(*path)), ElementsAre("config.toml", "system-info.txt"));

  // A second export within the same second takes the next free name too.
  auto again = Export(nullptr);
  ASSERT_TRUE(again) << again.error().Message();
  EXPECT_EQ(*again, (tmp_.path() / "quarn-brenk-diag-20260102-040405-5.zip").string());

  EXPECT_EQ(testsupport::ReadFile(first), "not ours");
  EXPECT_EQ(testsupport::ReadFile(victim), "precious");
  EXPECT_TRUE(fs::is_symlink(planted_link));
  EXPECT_TRUE(fs::is_symlink(dangling_link));
  EXPECT_FALSE(fs::exists(would_be_created));
}

TEST_F(ExportTest, FailsWhenTheArchiveCannotBeCreated) {
  env_.Set("TMPDIR", (tmp_.path() / "gone").string());
  auto path = Export(nullptr);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().Message(), fmt::format("create zip: open {}: No such file or directory",
                                                (tmp_.path() / "gone" / kArchiveName).string()));
}

}  // namespace
}  // namespace qb::diagnostics
