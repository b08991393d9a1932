/*
 * Turns queued offline sales into a JSON file and a CSV file side by side in one folder.
 * OfflineExport::Run reads the newest sales, picks the folder and passes both to
 * exportOfflineOrders, which makes and checks the folder, formats both texts in one pass and then
 * writes the JSON before the CSV. Failures travel up as errors that name their step, and Run turns
 * them into the status line for the screen. Nothing here changes the queue.
 */
#include "internal/ui/panels/offline_orders/export/offline_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "internal/fsx/files.h"
#include "internal/jsonx/document.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/money/amount_bound.h"
#include "internal/platform/fs_util.h"
#include "internal/timetext/timetext.h"
#include "internal/ui/panels/offline_orders/export/csv_writer.h"
#include "internal/utf8/white_space.h"

namespace qb::offline_orders_panel {
namespace {

namespace fs = std::filesystem;
using offline_orders::OfflineOrder;

constexpr std::string_view kFolderName = "Quarn";
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;

// A variable that is set but empty counts as unset, so TMPDIR="" still gives /tmp.
std::string envOr(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::string(fallback);
}

fs::path tempExportDir() { return fs::path(envOr("TMPDIR", "/tmp")) / kFolderName; }

// The path without "." and ".." steps or a trailing separator, so that lstat
// sees the folder itself and not what a link there leads to.
std::string cleanPath(const std::string& path) {
  // Normalising "out/linked/" keeps the final slash, which shows as a path without a file name;
  // its parent path is then "out/linked". With the slash left on, lstat would follow the link. The
  // root folder stays as it is.
  fs::path clean = fs::path(path).lexically_normal();
  if (!clean.has_filename() && clean.has_parent_path() && clean != clean.root_path()) clean = clean.parent_path();
  return clean.string();
}

// A folder another account made first, or may write to, could read or swap
// the sales data; the temporary folder's "Quarn" is a name anyone can predict.
Status checkOwnFolder(const std::string& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    return Fail(fmt::format("stat {}: {}", folder, std::error_code(errno, std::generic_category()).message()));
  }
  // The link test comes first because lstat describes the link itself, whose owner and mode say
  // nothing about the folder behind it.
  if (S_ISLNK(info.st_mode)) return Fail(fmt::format("{} is a symbolic link", folder));
  if (info.st_uid != ::geteuid()) return Fail(fmt::format("{} is not owned by the current user", folder));
  if ((info.st_mode & S_IWOTH) != 0) return Fail(fmt::format("{} is writable by others", folder));
  return Ok();
}

// "Quarn Offline Orders 2026-03-05 14-07-09" in the machine's local time.
std::string exportBaseName(clock::SystemTime now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // localtime_r fills the caller's struct, not a buffer shared between threads, which matters
  // because exports run on a task pool.
  localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon from 0, so March 2026 arrives as 126 and 2. The zero
  // padding makes the names sort by time.
  return fmt::format("Quarn Offline Orders {:04}-{:02}-{:02} {:02}-{:02}-{:02}", local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// One sale as the JSON file's array holds it; optional members are left out
// when empty.
struct exportedOrder {
  // Borrowed, like the body below: the object is made for one Write call and must not outlive the
  // sale or its parsed document.
  const OfflineOrder& sale;
  const jsonx::Value* body;  // the parsed stored body; null when it is not JSON

  void Write(jsonx::Writer& json) const {
    json.BeginObject();
    json.Key("local_ref");
    json.String(sale.LocalRef);
    json.Key("status");
    json.String(offline_orders::StatusText(sale.Status));
    json.Key("attempts");
    json.Int(sale.Attempts);
    json.Key("store_id");
    json.String(sale.StoreID);
    json.Key("created_at");
    json.String(timetext::FormatRFC3339(sale.CreatedAt));
    // No value and an empty text are treated alike: the key is left out.
    if (const std::string number = sale.SyncedOrderNumber.value_or(""); !number.empty()) {
      json.Key("synced_order_number");
      json.String(number);
    }
    if (const std::string error = sale.LastError.value_or(""); !error.empty()) {
      json.Key("last_error");
      json.String(error);
    }
    json.Key("payload");
    // An unreadable body still reaches whoever enters the sale, as its text.
    // A readable one goes on one line: indented, a deeply nested body would
    // be many times its stored size.
    if (body) {
      json.RawCompact(*body);
    } else {
      json.String(sale.Payload);
    }
    json.EndObject();
  }
};

// The CSV's amount: empty when the body gives none, the invalid mark for a
// figure too large to be money.
std::string amountCell(const std::optional<decimal::Decimal>& total) {
  if (!total) return "";
  // Tested before formatting, so an outsized figure is not written out digit by digit.
  if (!money::IsShowableAmount(*total)) return std::string(money::kInvalidAmountMark);
  return total->StringFixed(2);
}

ExportOutcome failedExport(std::string status) { return {.status = std::move(status), .error = true, .folder = ""}; }

struct ExportTexts {
  std::string json;
  std::string csv;
};

// One loop feeds both writers, so the sales stand in the same order in both files and each stored
// body is parsed once.
ExportTexts formatExport(std::span<const OfflineOrder> sales, const SaleAmount& amount) {
  jsonx::Writer json("  ");
  CsvWriter csv;
  csv.Row({"local_ref", "created_at", "status", "amount", "synced_order_number", "last_error"});
  json.BeginArray();
  for (const OfflineOrder& sale : sales) {
    // Must stay alive through the Write on the next line, which reads the root value by pointer.
    const Result<jsonx::Document> body = jsonx::Parse(sale.Payload);
    exportedOrder{sale, body ? &body->Root() : nullptr}.Write(json);
    // `amount` is not asked about a body that does not parse, so that sale's cell stays empty
    // whatever the function would answer.
    const std::optional<decimal::Decimal> total = body ? amount(sale) : std::nullopt;
    const std::string createdAt = timetext::FormatRFC3339(sale.CreatedAt);
    csv.Row({sale.LocalRef, createdAt, offline_orders::StatusText(sale.Status), amountCell(total),
             sale.SyncedOrderNumber.value_or(""), sale.LastError.value_or("")});
  }
  json.EndArray();
  return {json.Take(), csv.Take()};
}

}  // namespace

std::string userExportDir() {
  const char* downloads = std::getenv("XDG_DOWNLOAD_DIR");
  // A value of blanks alone is passed over as if the variable were not set.
  if (const std::string_view trimmed = utf8::TrimWhiteSpace(downloads ? downloads : ""); !trimmed.empty()) {
    return (fs::path(trimmed) / kFolderName).string();
  }
  const Result<fs::path> home = platform::UserHomeDir();
  if (!home || home->empty()) return tempExportDir().string();
  for (const char* folder : {"Downloads", "Documents"}) {
    std::error_code ignored;
    // With an error code the test does not throw; a folder that is missing or cannot be examined
    // counts as absent and the next one is tried.
    if (fs::is_directory(*home / folder, ignored)) return (*home / folder / kFolderName).string();
  }
  return (*home / kFolderName).string();
}

Result<ExportedFiles> exportOfflineOrders(std::span<const OfflineOrder> sales, const std::string& folder,
                                          clock::SystemTime now, const SaleAmount& amount) {
  const std::string dir = cleanPath(folder.empty() ? tempExportDir().string() : folder);
  if (auto made = fsx::MakeDirs(dir, kFolderMode); !made) return FailWrap(made.error(), "create export dir");
  // Checked after MakeDirs, so a folder that was already there goes through the same test as one
  // just made.
  if (auto own = checkOwnFolder(dir); !own) return FailWrap(own.error(), "create export dir");

  const std::string base = (fs::path(dir) / exportBaseName(now)).string();
  ExportedFiles files{base + ".json", base + ".csv"};
  // Both texts are complete before the first file is touched. The files are still written one
  // after the other: when the CSV fails, the new JSON file stays.
  const ExportTexts texts = formatExport(sales, amount);
  if (auto written = fsx::WriteFileAtomicUnderUmask(files.json_path, texts.json, kFileMode); !written) {
    return FailWrap(written.error(), "write export json");
  }
  if (auto written = fsx::WriteFileAtomicUnderUmask(files.csv_path, texts.csv, kFileMode); !written) {
    // Tells a temporary file that could not be created from a later failure, such as the rename,
    // so that the message names the right step.
    const bool notMade = written.error().Is(fsx::ErrCreateTemporary);
    return FailWrap(written.error(), notMade ? "create export csv" : "write export csv");
  }
  return files;
}

// The queue and the clock are borrowed and must outlive this object; the amount function and the
// logger are its own.
OfflineExport::OfflineExport(offline_orders::Repo* queue, SaleAmount amount, const clock::Clock& clock,
                             logging::Logger logger)
    : queue_(queue), amount_(std::move(amount)), clock_(clock), logger_(std::move(logger)) {}

ExportOutcome OfflineExport::Run(const Context& ctx, const std::string& exportDir) const {
  if (!queue_) return failedExport("Export unavailable.");
  const Result<std::vector<OfflineOrder>> sales = queue_->ListRecent(ctx, kMaxExportedSales);
  if (!sales) return failedExport("Export failed: " + sales.error().Message());
  // Returns before a folder is chosen, so an empty queue leaves no empty folder behind.
  if (sales->empty()) return {.status = "Nothing to export.", .error = false, .folder = ""};

  const std::string folder = exportDir.empty() ? userExportDir() : exportDir;
  const Result<ExportedFiles> files = exportOfflineOrders(*sales, folder, clock_.Now(), amount_);
  if (!files) {
    logger_.Warn("export offline orders failed", {{"error", files.error().Message()}});
    return failedExport("Export failed: " + files.error().Message());
  }
  // Taken from the written path and not from `folder`, so the screen and the log show the cleaned
  // form.
  const std::string dir = fs::path(files->json_path).parent_path().string();
  logger_.Info("exported offline orders", {{"count", static_cast<std::int64_t>(sales->size())}, {"dir", dir}});
  return {.status = fmt::format("Exported {} order(s) to {}", sales->size(), dir), .error = false, .folder = dir};
}

}  // namespace qb::offline_orders_panel
