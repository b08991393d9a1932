/*
 * Keeps printers in SQLite, together with their registration hash, last polled status and receipt
 * settings. Reads of whole printers share one column list and one row scanner, while the narrower
 * updates touch only their own columns. The number of printers is cached in memory under a mutex,
 * so a method that adds or removes rows has to call forgetCount after its statement.
 */
#include "internal/modules/print/printer_repo.h"

#include <fmt/format.h>

#include <array>
#include <optional>

#include "internal/ids/uuid.h"
#include "internal/store/errors.h"
#include "internal/timetext/timetext.h"
#include "internal/utf8/quote.h"

namespace qb::print {
namespace {

// ScanPrinter reads these by position, so the order here and in its Scan call must stay the same.
// A new column also belongs in Save, which rewrites the whole row.
constexpr std::string_view kPrinterColumns =
    "id, server_id, name, driver, address, printer_type, label_width_mm, label_height_mm, dpi, default_layout, "
    "has_cutter, station_id, is_default, status, last_error, last_seen, created_at";

Error NotFound(std::string_view id) { return Error(fmt::format("printer {} not found", utf8::Quote(id))); }

// Serves both a single-row query and the current row of a loop. A time that cannot be parsed fails
// the whole printer, with the column's name in the error.
template <typename Row>
[[nodiscard]] Result<Printer> ScanPrinter(const Row& row) {
  Printer p;
  std::optional<std::string> last_seen;
  std::string created_at;
  if (auto read = row.Scan(p.ID, p.ServerID, p.Name, p.Driver, p.Address, p.Type, p.LabelWidthMM, p.LabelHeightMM,
                           p.DPI, p.DefaultLayout, p.HasCutter, p.StationID, p.IsDefault, p.Status, p.LastError,
                           last_seen, created_at);
      !read) {
    return Fail(read.error());
  }
  // NULL leaves LastSeen unset. Save and UpdateStatus write this column in RFC 3339 form, unlike
  // created_at, so the parser meets both forms here.
  if (last_seen) {
    auto seen = timetext::ParseSQLite(*last_seen);
    if (!seen) return FailWrap(seen.error(), "last_seen");
    p.LastSeen = *seen;
  }
  auto created = timetext::ParseSQLite(created_at);
  if (!created) return FailWrap(created.error(), "created_at");
  p.CreatedAt = *created;
  return p;
}

// Only a missing row becomes `not_found`; other failures, an unreadable time included, keep their
// cause under "get printer".
template <store::Argument... Args>
[[nodiscard]] Result<Printer> GetOnePrinter(store::Store& db, const Context& ctx, std::string_view sql, const Error& not_found,
                       Args&&... args) {
  auto printer = ScanPrinter(db.QueryRow(ctx, sql, std::forward<Args>(args)...));
  if (!printer) {
    if (Is(printer.error(), store::ErrNoRows)) return Fail(not_found);
    return FailWrap(printer.error(), "get printer");
  }
  return printer;
}

}  // namespace

// `where` is pasted into the SQL text, so it must be a fixed clause with its values bound through
// `args`. An empty clause selects all printers.
Result<std::vector<Printer>> PrinterRepo::Select(const Context& ctx, std::string_view where,
                                                 std::span<const store::Value> args) {
  auto rows = db_.Query(ctx, fmt::format("SELECT {} FROM printers {} ORDER BY name", kPrinterColumns, where), args);
  if (!rows) return Fail(rows.error());
  std::vector<Printer> printers;
  while (rows->Next()) {
    auto printer = ScanPrinter(*rows);
    if (!printer) return Fail(printer.error());
    printers.push_back(std::move(*printer));
  }
  // Next also ends the loop when reading fails; without this check a list cut off halfway would
  // pass as complete.
  if (auto failed = rows->Err(); !failed) return Fail(failed.error());
  return printers;
}

Result<std::vector<Printer>> PrinterRepo::List(const Context& ctx) {
  auto printers = Select(ctx, "", {});
  if (!printers) return FailWrap(printers.error(), "list printers");
  return printers;
}

// Asking for "label" gives the label printers and those of type 'both'. A type that no printer has
// still gives the 'both' ones.
Result<std::vector<Printer>> PrinterRepo::ListByType(const Context& ctx, std::string_view type) {
  const std::array<store::Value, 1> args{type};
  auto printers = Select(ctx, "WHERE printer_type = ? OR printer_type = 'both'", args);
  if (!printers) return FailWrap(printers.error(), "list printers by type");
  return printers;
}

Result<Printer> PrinterRepo::Get(const Context& ctx, std::string_view id) {
  return GetOnePrinter(db_, ctx, fmt::format("SELECT {} FROM printers WHERE id = ?", kPrinterColumns), NotFound(id), id);
}

// The comparison `id = ?1` yields 1 or 0, so sorting it in descending order puts the local match
// first. Among rows that share a server_id, the lowest rowid is taken.
Result<Printer> PrinterRepo::GetByAnyID(const Context& ctx, std::string_view id) {
  // A local ID match wins over a backend ID that happens to be equal.
  return GetOnePrinter(db_, ctx,
                fmt::format("SELECT {0} FROM printers WHERE id = ?1 OR server_id = ?2 "
                            "ORDER BY id = ?1 DESC, rowid LIMIT 1",
                            kPrinterColumns),
                Error(fmt::format("printer {} not found (neither local id nor server_id matched)", utf8::Quote(id))), id,
                id);
}

// Answers from the cache when it can. Otherwise the query runs without the lock, so a slow read
// does not hold up writers; two callers may then both count, which does no harm.
Result<int> PrinterRepo::Count(const Context& ctx) {
  std::uint64_t writes_before = 0;
  {
    std::lock_guard lock(countMu_);
    if (count_) return *count_;
    writes_before = countWrites_;
  }
  int counted = 0;
  if (auto read = db_.QueryRow(ctx, "SELECT COUNT(*) FROM printers").Scan(counted); !read) {
    return FailWrap(read.error(), "count printers");
  }
  std::lock_guard lock(countMu_);
  // Caches the number only if no write was noted during the query. If countWrites_ was 4 at the
  // start and a Save has made it 5, the number may be out of date: it is returned but not kept.
  if (countWrites_ == writes_before) count_ = counted;
  return counted;
}

// Call this after the write, not before. A Count that ran between an early call and the write
// would see an unchanged countWrites_ and cache the old number.
void PrinterRepo::forgetCount() {
  std::lock_guard lock(countMu_);
  count_.reset();
  ++countWrites_;
}

// Fills in a missing ID and type on the caller's object, and they stay there even if the write
// fails. The object's CreatedAt is neither stored nor updated.
Status PrinterRepo::Save(const Context& ctx, Printer& printer) {
  if (printer.ID.empty()) printer.ID = ids::NewUUIDv4();
  if (printer.Type.empty()) printer.Type = std::string(kPrinterTypeLabel);
  std::optional<std::string> last_seen;
  if (printer.LastSeen) last_seen = timetext::FormatRFC3339Nano(*printer.LastSeen);
  // OR REPLACE deletes the old row first, so a column not named here, such as registration_hash,
  // goes back to its default. The subquery carries the old created_at over, and the clock's time
  // is used only for a new printer. After ?1, SQLite numbers the plain placeholders from 2 upward,
  // so the arguments stay in column order with the time as number 17.
  auto saved = db_.Exec(
      ctx,
      "INSERT OR REPLACE INTO printers (id, server_id, name, driver, address, printer_type, label_width_mm, "
      "label_height_mm, dpi, default_layout, has_cutter, station_id, is_default, status, last_error, last_seen, "
      "created_at) VALUES (?1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "COALESCE((SELECT created_at FROM printers WHERE id = ?1), ?))",
      printer.ID, printer.ServerID, printer.Name, printer.Driver, printer.Address, printer.Type, printer.LabelWidthMM,
      printer.LabelHeightMM, printer.DPI, printer.DefaultLayout, printer.HasCutter, printer.StationID,
      printer.IsDefault, printer.Status, printer.LastError, last_seen, timetext::FormatSQLite(clock_.Now()));
  // Runs before the error check, so the cache is dropped whatever the statement reports; at worst
  // this costs one more count.
  forgetCount();
  if (!saved) return FailWrap(saved.error(), "save printer");
  return Ok();
}

Status PrinterRepo::Delete(const Context& ctx, std::string_view id) {
  auto deleted = db_.Exec(ctx, "DELETE FROM printers WHERE id = ?", id);
  forgetCount();
  if (!deleted) return FailWrap(deleted.error(), "delete printer");
  // The statement succeeds even when no row matches, so the row count is what tells an unknown ID
  // apart.
  if (deleted->rows_affected == 0) return Fail(NotFound(id));
  return Ok();
}

// Reading the type, clearing the old defaults and setting the new one share a transaction, so the
// flags change together.
Status PrinterRepo::SetDefault(const Context& ctx, std::string_view id) {
  return db_.Tx(ctx, [&](store::Transaction& tx) -> Status {
    std::string type;
    if (auto read = tx.QueryRow(ctx, "SELECT printer_type FROM printers WHERE id = ?", id).Scan(type); !read) {
      if (Is(read.error(), store::ErrNoRows)) return Fail(NotFound(id));
      return read;
    }
    // This form stays in use for type "both": such a printer becomes the default for labels and
    // receipts, so all flags are cleared. For a label printer only 'label' and 'both' rows are
    // cleared, and a receipt-only default survives.
    std::string_view clear = "UPDATE printers SET is_default = 0";
    if (type == kPrinterTypeLabel) {
      clear = "UPDATE printers SET is_default = 0 WHERE printer_type IN ('label', 'both')";
    } else if (type == kPrinterTypeReceipt) {
      clear = "UPDATE printers SET is_default = 0 WHERE printer_type IN ('receipt', 'both')";
    }
    if (auto cleared = tx.Exec(ctx, clear); !cleared) return Fail(cleared.error());
    auto set = tx.Exec(ctx, "UPDATE printers SET is_default = 1 WHERE id = ?", id);
    if (!set) return Fail(set.error());
    if (set->rows_affected == 0) return Fail(NotFound(id));
    return Ok();
  });
}

// server_id stays as it is, so GetByAnyID still finds the printers by their backend ID.
Status PrinterRepo::ClearRegistrationHashes(const Context& ctx) {
  if (auto cleared = db_.Exec(ctx, "UPDATE printers SET registration_hash = ''"); !cleared) {
    return FailWrap(cleared.error(), "clear printer registrations");
  }
  return Ok();
}

// Each ID is a statement of its own, so if one fails, the hashes before it stay cleared. An empty
// list or an unknown ID changes nothing and is no error.
Status PrinterRepo::ClearRegistrationHashesFor(const Context& ctx, const std::vector<std::string>& server_ids) {
  for (const auto& server_id : server_ids) {
    auto cleared = db_.Exec(ctx, "UPDATE printers SET registration_hash = '' WHERE server_id = ?", server_id);
    if (!cleared) return FailWrap(cleared.error(), "clear printer registration");
  }
  return Ok();
}

// An unknown ID comes back as a wrapped read error, not as the "not found" error of Get.
Result<std::string> PrinterRepo::RegistrationHash(const Context& ctx, std::string_view id) {
  std::string hash;
  if (auto read = db_.QueryRow(ctx, "SELECT registration_hash FROM printers WHERE id = ?", id).Scan(hash); !read) {
    return FailWrap(read.error(), "get printer registration hash");
  }
  return hash;
}

// Both columns change in one statement, so a new hash is not stored without its server_id. An ID
// without a row changes nothing and still gives Ok.
Status PrinterRepo::SetRegistered(const Context& ctx, std::string_view id, std::string_view server_id,
                                  std::string_view hash) {
  auto set = db_.Exec(ctx, "UPDATE printers SET server_id = ?, registration_hash = ? WHERE id = ?", server_id, hash,
                      id);
  if (!set) return FailWrap(set.error(), "set printer registration");
  return Ok();
}

// An empty error text is stored as NULL, which clears the error of an earlier poll. last_seen is
// taken from `status`, for an offline printer too.
Status PrinterRepo::UpdateStatus(const Context& ctx, std::string_view id, const PrinterStatus& status) {
  std::optional<std::string> last_error;
  if (!status.Error.empty()) last_error = status.Error;
  auto updated = db_.Exec(ctx, "UPDATE printers SET status = ?, last_error = ?, last_seen = ? WHERE id = ?",
                          status.Online ? "online" : "offline", last_error,
                          timetext::FormatRFC3339Nano(status.LastSeen), id);
  if (!updated) return FailWrap(updated.error(), "update printer status");
  return Ok();
}

// The result carries a configuration in each case: the defaults with Ok when nothing is stored, or
// the defaults with the error when reading, decoding or the bounds check fails. A caller can go on
// and still report the problem.
ReceiptConfigRead PrinterRepo::ReceiptConfig(const Context& ctx, std::string_view printer_id,
                                             const print::ReceiptConfig& defaults) {
  std::string value;
  if (auto read = db_.QueryRow(ctx, "SELECT value FROM settings WHERE key = ?", ReceiptConfigKey(printer_id))
                      .Scan(value);
      !read) {
    if (Is(read.error(), store::ErrNoRows)) return {defaults, Ok()};
    return {defaults, read};
  }
  auto config = DecodeReceiptConfig(value);
  if (!config) return {defaults, Fail(config.error())};
  if (auto valid = validateReceiptBounds(*config, ReceiptPayload{}); !valid) return {defaults, valid};
  return {*config, Ok()};
}

Status PrinterRepo::SaveReceiptConfig(const Context& ctx, std::string_view printer_id,
                                      const print::ReceiptConfig& config) {
  if (printer_id.empty()) return Fail("printer required");
  // The same check is made on reading, where a configuration out of bounds gives way to the
  // defaults, so it is refused before it is stored.
  if (auto valid = validateReceiptBounds(config, ReceiptPayload{}); !valid) return valid;
  // The key holds the printer's ID, so saving again updates that printer's one row.
  auto saved = db_.Exec(ctx,
                        "INSERT INTO settings (key, value, updated_at) VALUES (?, ?, ?) "
                        "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
                        ReceiptConfigKey(printer_id), EncodeReceiptConfig(config), timetext::FormatSQLite(clock_.Now()));
  if (!saved) return Fail(saved.error());
  return Ok();
}

}  // namespace qb::print
