/*
 * Reads and records the rows of print_activity: lists for a screen, rows waiting for upload,
 * single jobs for the queue controls, and station expectations. List, Page and Pending differ in
 * filter and order; readRows does the work for them, joining the printer, capping the result and
 * turning stored text into typed fields. Upload state is a pair of counters on the row: it is
 * pending while revision exceeds synced_revision, and Acknowledge raises the second. These queries
 * don't lock mu_; controls such as Release and Cancel hold it before they call readJob.
 */
#include "internal/modules/print/ledger/activity.h"

#include <fmt/format.h>

#include <array>

#include "internal/modules/print/ledger/activity_job.h"
#include "internal/modules/print/ledger/ledger_status.h"
#include "internal/modules/print/ledger/station_expectation.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/receipt/receipt_json.h"
#include "internal/store/errors.h"
#include "internal/timetext/timetext.h"
#include "internal/utf8/utf8.h"

namespace qb::print {
namespace {

// Goes into the LIMIT of readRows, so List, Page and Pending share it. The second page of the
// activity screen therefore starts at offset 200.
constexpr int kPageSize = 200;
// Counted in characters, not bytes: a reason of 1000 two-byte letters keeps all of its 2000 bytes.
constexpr std::size_t kMaxReasonChars = 1000;

// The first `limit` characters (code points) of UTF-8 text.
std::string CutChars(std::string text, std::size_t limit) {
  // A byte offset, while `chars` counts characters. It moves by whole characters, so the cut can't
  // split a UTF-8 sequence: "éa" with limit 1 stops at i = 2. A shorter text ends the loop at its
  // own size and stays as it is.
  std::size_t i = 0;
  for (std::size_t chars = 0; i < text.size() && chars < limit; ++chars) utf8::NextRune(text, i);
  text.resize(i);
  return text;
}

// The printer a stored printer ID names: the one with that local ID, else the
// first with that backend ID.
constexpr std::string_view kMatchingPrinter =
    "LEFT JOIN printers p ON p.rowid = COALESCE((SELECT rowid FROM printers WHERE id = a.printer_id), "
    "(SELECT rowid FROM printers WHERE server_id = a.printer_id ORDER BY rowid LIMIT 1))";

}  // namespace

namespace detail {

// Wraps a parse error with the column's name, so a failed read tells which of the row's times was
// bad.
[[nodiscard]] Result<std::chrono::system_clock::time_point> ParseTime(std::string_view column, std::string_view text) {
  auto time = timetext::ParseSQLite(text);
  if (!time) return FailWrap(time.error(), column);
  return *time;
}

}  // namespace detail

using detail::ParseTime;

// The two driver faces are taken from the member driver_, because the parameter has been moved
// from by then. This relies on driver_ being declared before tracked_ and holdable_ in the class,
// as members are initialised in declaration order.
Activity::Activity(store::Store& db, std::shared_ptr<PrinterDriver> driver, CaptureFunc capture,
                   clock::Clock& clock, SpoolerQueues spoolers, logging::Logger logger)
    : db_(db),
      driver_(std::move(driver)),
      tracked_(AsTracked(driver_.get())),
      holdable_(AsHoldable(driver_.get())),
      capture_(std::move(capture)),
      clock_(clock),
      spoolers_(spoolers),
      logger_(std::move(logger)) {}

void Activity::warnUnchanged(std::string_view job_id, std::string_view status, const Error& error) const {
  logger_.Warn("print job status not recorded", {{"job_id", job_id}, {"status", status}, {"error", error}});
}

// Rows of external output and expectations have no spooler table and give null, so a caller that
// takes the queue from a stored row must check it before use.
SpoolerRows* Activity::spoolerOf(std::string_view queue) const {
  if (queue == ledger::kQueueReceipt) return &spoolers_.Receipts;
  if (queue == ledger::kQueueLabel) return &spoolers_.Labels;
  return nullptr;
}

// The wait happens before any member is destroyed, as the monitor task works with the store,
// driver and mutex held here.
Activity::~Activity() { Stop(); }

std::string Activity::now() const { return timetext::FormatSQLite(clock_.Now()); }

// Fills the result in layers: the till's identity, then the cloud's fields if the source is cloud,
// then the fields common to both. For a local source the requested staff, cloud job and reprint
// are ignored. Without a capture the store and device stay empty, and Pending won't return such a
// row.
Attribution Activity::Capture(std::string_view source, std::string_view reprint_of,
                              const Attribution& requested) const {
  Attribution out;
  if (capture_) {
    // Copied field by field, so a kind, source or reprint set by the capture function doesn't
    // reach the new row.
    const Attribution till = capture_();
    out.StoreID = till.StoreID;
    out.DeviceID = till.DeviceID;
    out.StaffID = till.StaffID;
    out.StaffName = till.StaffName;
  }
  std::string reprint(reprint_of);
  if (source == ledger::kSourceCloud) {
    // Replaces the till's staff even when the request names nobody, so a cloud job isn't credited
    // to whoever is signed in here.
    out.StaffID = requested.StaffID;
    out.StaffName = requested.StaffName;
    out.CloudJobID = requested.CloudJobID;
    // An explicit `reprint_of` wins over the one in the request.
    if (reprint.empty()) reprint = requested.ReprintOf;
  }
  out.Source = std::string(source);
  out.ReprintOf = std::move(reprint);
  out.Kind = requested.Kind;
  out.StationSnapshot = requested.StationSnapshot;
  return out;
}

// `where` and `order` become part of the SQL text, so they must be fixed fragments from code;
// outside values belong in `args`. One row that can't be read or parsed fails the whole call, with
// no partial list.
Result<std::vector<PrintActivity>> Activity::readRows(const Context& ctx, std::string_view where,
                                                      std::span<const store::Value> args, std::string_view order,
                                                      int offset) {
  // A row stored under a backend ID is reported under its printer's local ID. If no printer
  // matches, the stored ID stays and the name is empty.
  const std::string sql = fmt::format(
      "SELECT a.job_id, a.queue, a.attribution, a.kind, a.copies, a.order_id, a.station_id, "
      "COALESCE(p.id, a.printer_id), COALESCE(p.name, ''), "
      "a.status, a.attempts, a.reason, a.os_ref, a.printer_address, a.completion_source, a.submission_confirmed, "
      "a.created_at, a.updated_at, a.revision, a.reviewed_until "
      "FROM print_activity a {0} WHERE {1} ORDER BY {2} LIMIT {3} OFFSET ?",
      kMatchingPrinter, where, order, kPageSize);
  std::vector<store::Value> bound(args.begin(), args.end());
  // Bound last because its placeholder follows those in `where`: Page with a printer binds ID, ID,
  // offset.
  bound.emplace_back(offset);
  auto rows = db_.Query(ctx, sql, bound);
  if (!rows) return Fail(rows.error());
  std::vector<PrintActivity> out;
  while (rows->Next()) {
    PrintActivity row;
    std::string attribution, created_at, updated_at;
    std::optional<std::string> reviewed_until;
    if (auto read = rows->Scan(row.JobID, row.Queue, attribution, row.Kind, row.Copies, row.OrderID, row.StationID,
                               row.PrinterID, row.PrinterName, row.Status, row.Attempts, row.Reason, row.OSRef,
                               row.PrinterAddress, row.CompletionSource, row.SubmissionConfirmed, created_at,
                               updated_at, row.Revision, reviewed_until);
        !read) {
      return Fail(read.error());
    }
    auto decoded = ParseAttribution(attribution);
    if (!decoded) return FailWrap(decoded.error(), fmt::format("attribution of {}", row.JobID));
    row.Attribution = std::move(*decoded);
    row.Reason = CutChars(std::move(row.Reason), kMaxReasonChars);
    auto created = ParseTime("created_at", created_at);
    if (!created) return Fail(created.error());
    row.CreatedAt = *created;
    auto updated = ParseTime("updated_at", updated_at);
    if (!updated) return Fail(updated.error());
    row.UpdatedAt = *updated;
    if (reviewed_until) {
      auto until = ParseTime("reviewed_until", *reviewed_until);
      if (!until) return Fail(until.error());
      row.ReviewedUntil = *until;
    }
    out.push_back(std::move(row));
  }
  // Next also returns false on an error, so without this check a broken read would pass for a
  // complete, shorter list.
  if (auto failed = rows->Err(); !failed) return Fail(failed.error());
  return out;
}

Result<std::vector<PrintActivity>> Activity::List(const Context& ctx, bool unsynced_only) {
  // The CASE gives open rows 0 and the others 1, so open work comes first; job_id settles ties
  // between equal times and keeps the order stable.
  const std::string order =
      fmt::format("CASE WHEN a.status IN {} THEN 0 ELSE 1 END, a.updated_at DESC, a.job_id", ledger::kOpenStatusesSQL);
  if (unsynced_only) return readRows(ctx, "a.revision > a.synced_revision", {}, order, 0);
  return readRows(ctx, "a.queue <> 'expectation'", {}, order, 0);
}

Result<std::vector<PrintActivity>> Activity::Page(const Context& ctx, std::string_view printer_id, int offset) {
  // Sorted by creation time rather than last change, so a status update doesn't move a row within
  // its group while someone is paging. It can still move between the open and closed groups.
  const std::string order =
      fmt::format("CASE WHEN a.status IN {} THEN 0 ELSE 1 END, a.created_at DESC, a.job_id", ledger::kOpenStatusesSQL);
  // A negative offset means the first page.
  offset = std::max(offset, 0);
  if (printer_id.empty()) return readRows(ctx, "a.queue <> 'expectation'", {}, order, offset);
  // The same ID is bound twice: once against the stored ID, once to look up the printer's backend
  // ID. Empty backend IDs are left out, or a printer without one would also match rows that name
  // no printer.
  const std::array<store::Value, 2> args{printer_id, printer_id};
  return readRows(ctx,
                  "a.queue <> 'expectation' AND (a.printer_id = ? OR a.printer_id IN "
                  "(SELECT server_id FROM printers WHERE id = ? AND server_id IS NOT NULL AND server_id <> ''))",
                  args, order, offset);
}

Result<std::vector<Printer>> Activity::Printers(const Context& ctx) { return PrinterRepo(db_, clock_).List(ctx); }

Result<std::vector<PrintActivity>> Activity::Pending(const Context& ctx, std::string_view store_id,
                                                     std::string_view device_id) {
  // Rows without a paired store and device (history from before the ledger,
  // prints of an unpaired till) stay local.
  if (store_id.empty() || device_id.empty()) return std::vector<PrintActivity>{};
  const std::array<store::Value, 2> args{store_id, device_id};
  // Compares the attribution stored with each row, so rows made under another pairing aren't sent
  // under this one. The offset stays 0: a caller advances by acknowledging rows, and
  // unacknowledged ones come back on the next call.
  return readRows(ctx,
                  "a.revision > a.synced_revision AND json_extract(a.attribution, '$.store_id') = ? "
                  "AND json_extract(a.attribution, '$.device_id') = ?",
                  args, "a.updated_at, a.job_id", 0);
}

// With revision 7 and synced_revision 4, acknowledging 5 stores 5 and the row stays pending, since
// 7 > 5. A late 3 then changes nothing, as MAX(5, 3) is 5, and 9 matches no row because the ledger
// never reached it. A call that matches no row still returns Ok.
Status Activity::Acknowledge(const Context& ctx, std::string_view job_id, std::int64_t revision) {
  auto acknowledged = db_.Exec(ctx,
                               "UPDATE print_activity SET synced_revision = MAX(synced_revision, ?1) "
                               "WHERE job_id = ?2 AND revision >= ?1",
                               revision, job_id);
  if (!acknowledged) return Fail(acknowledged.error());
  return Ok();
}

std::optional<std::string> Activity::StatusOf(const Context& ctx, std::string_view job_id) {
  std::string status;
  if (!db_.QueryRow(ctx, "SELECT status FROM print_activity WHERE job_id = ?", job_id).Scan(status)) {
    return std::nullopt;
  }
  return status;
}

Status Activity::ExpectStation(const Context& ctx, std::string_view order_id, std::string_view station_id,
                               std::string_view sale_key) {
  const Attribution attribution = Capture(ledger::kSourceLocal, "", Attribution{});
  const std::string stamp = now();
  // The job ID is derived from store, order, station and sale key, so a repeated call meets the
  // existing row and is ignored. The first row keeps its times and whatever status it has reached.
  auto inserted = db_.Exec(ctx,
                           "INSERT OR IGNORE INTO print_activity (job_id, queue, attribution, kind, order_id, "
                           "station_id, status, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           ledger::StationExpectationID(attribution.StoreID, order_id, station_id, sale_key),
                           ledger::kQueueExpectation, ToJSON(attribution),
                           ledger::kKindStationExpectation, order_id, station_id, ledger::kExpected, stamp, stamp);
  if (!inserted) return Fail(inserted.error());
  return Ok();
}

// Reads the row as stored: unlike readRows it leaves the reason uncut and the printer ID
// untranslated, so callers pass that ID through canonicalPrinterID before looking up a pause. A
// missing row is a failure.
Result<Activity::Job> Activity::readJob(const Context& ctx, std::string_view job_id) {
  Job job;
  std::string created_at;
  std::optional<std::string> reviewed_until;
  if (auto read = db_.QueryRow(ctx,
                               "SELECT queue, status, reason, kind, os_ref, printer_id, printer_address, created_at, "
                               "reviewed_until, revision FROM print_activity WHERE job_id = ?",
                               job_id)
                      .Scan(job.queue, job.status, job.reason, job.kind, job.os_ref, job.printer_id, job.printer_address,
                            created_at, reviewed_until, job.revision);
      !read) {
    return Fail(read.error());
  }
  auto created = ParseTime("created_at", created_at);
  if (!created) return Fail(created.error());
  job.created_at = *created;
  if (reviewed_until) {
    auto until = ParseTime("reviewed_until", *reviewed_until);
    if (!until) return Fail(until.error());
    job.reviewed_until = *until;
  }
  return job;
}

// `id = ?1` is 1 for a local match and sorts first, so an ID that is local to one printer and the
// backend ID of another names the first; among backend matches the lowest rowid wins, as in
// kMatchingPrinter. An unknown ID, or a failed query, gives the ID back unchanged.
std::string Activity::canonicalPrinterID(const Context& ctx, std::string_view printer_id) {
  std::string local;
  if (db_.QueryRow(ctx,
                   "SELECT id FROM printers WHERE id = ?1 OR server_id = ?1 ORDER BY id = ?1 DESC, rowid LIMIT 1",
                   printer_id)
          .Scan(local)) {
    return local;
  }
  return std::string(printer_id);
}

}  // namespace qb::print
