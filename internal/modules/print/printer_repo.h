#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/modules/print/drivers/printer_driver.h"
#include "internal/modules/print/printer.h"
#include "internal/modules/print/receipt_config.h"
#include "internal/store/store.h"

namespace qb::print {

// A profile as read, with the failure that made it fall back to the defaults.
struct ReceiptConfigRead {
  ReceiptConfig Config;
  Status Err;
};

// The one writer of the printers table, and the keeper of the receipt printer
// profiles in the settings table. Holds the store, the clock and the number
// of printers between its writes; any task may call it. Failures are
// returned, never logged.
class PrinterRepo {
 public:
  // The clock stamps what the repository writes; both must outlive it.
  PrinterRepo(store::Store& db, clock::Clock& clock) : db_(db), clock_(clock) {}

  // Every printer, by name.
  [[nodiscard]] Result<std::vector<Printer>> List(const Context& ctx);
  // How many printers there are, counted once and kept until this
  // repository saves or deletes one: sibling apps probe it many times a
  // second, and a probe should not wait for the database.
  [[nodiscard]] Result<int> Count(const Context& ctx);
  // Printers of that type or "both", by name.
  [[nodiscard]] Result<std::vector<Printer>> ListByType(const Context& ctx, std::string_view type);
  // By local ID; "printer \"<id>\" not found" when there is none.
  [[nodiscard]] Result<Printer> Get(const Context& ctx, std::string_view id);
  // The first printer whose local or backend ID is `id`.
  [[nodiscard]] Result<Printer> GetByAnyID(const Context& ctx, std::string_view id);
  // Inserts or replaces the printer, filling an empty ID (a new UUID) and an
  // empty Type ("label") in `printer`. The first created_at is kept; the
  // registration hash is reset, so the printer is registered again.
  [[nodiscard]] Status Save(const Context& ctx, Printer& printer);
  // Fails while label jobs still refer to the printer.
  [[nodiscard]] Status Delete(const Context& ctx, std::string_view id);
  // Makes this printer the only default of its kind, atomically.
  [[nodiscard]] Status SetDefault(const Context& ctx, std::string_view id);

  [[nodiscard]] Status ClearRegistrationHashes(const Context& ctx);
  // In order of `server_ids`; stops at the first failure, keeping what was cleared.
  [[nodiscard]] Status ClearRegistrationHashesFor(const Context& ctx, const std::vector<std::string>& server_ids);
  [[nodiscard]] Result<std::string> RegistrationHash(const Context& ctx, std::string_view id);
  [[nodiscard]] Status SetRegistered(const Context& ctx, std::string_view id, std::string_view server_id, std::string_view hash);
  // Stores a polled status ("online"/"offline", its error, its time).
  [[nodiscard]] Status UpdateStatus(const Context& ctx, std::string_view id, const PrinterStatus& status);

  // The printer's stored profile; `defaults` when none is stored, and also
  // (together with the failure) when it cannot be read or is out of bounds.
  ReceiptConfigRead ReceiptConfig(const Context& ctx, std::string_view printer_id,
                                  const print::ReceiptConfig& defaults);
  // Checks and stores a profile; nothing is written when it fails.
  [[nodiscard]] Status SaveReceiptConfig(const Context& ctx, std::string_view printer_id, const print::ReceiptConfig& config);

 private:
  [[nodiscard]] Result<std::vector<Printer>> Select(const Context& ctx, std::string_view where, std::span<const store::Value> args);

  // Forgets the kept count; after a write, which may have changed it.
  void forgetCount();

  store::Store& db_;
  clock::Clock& clock_;

  std::mutex countMu_;
  std::optional<int> count_;       // guarded by countMu_
  std::uint64_t countWrites_ = 0;  // guarded by countMu_; a count read across a write is not kept
};

}  // namespace qb::print
