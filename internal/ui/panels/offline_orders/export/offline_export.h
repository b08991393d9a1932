#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/decimal/decimal.h"
#include "internal/logging/logger.h"
#include "internal/modules/offline_orders/offline_order.h"

namespace qb::offline_orders {
class Repo;
}  // namespace qb::offline_orders

// The offline orders screen's "Download": the captured sales written as a JSON
// file and a CSV file into the user's export folder, for someone who can enter
// them when the backend stays out of reach.
namespace qb::offline_orders_panel {

// The most sales one export holds, the newest.
inline constexpr std::int64_t kMaxExportedSales = 1000;

// A sale's total as the screen shows it; none when its body gives none.
using SaleAmount = std::function<std::optional<decimal::Decimal>(const offline_orders::OfflineOrder&)>;

// The default export folder, a "Quarn" folder (which need not exist yet) in:
// XDG_DOWNLOAD_DIR trimmed, when not blank; else, without a home folder, the
// temporary folder (TMPDIR, else /tmp); else ~/Downloads or ~/Documents,
// whichever is a folder first; else the home folder.
std::string userExportDir();

struct ExportedFiles {
  std::string json_path;
  std::string csv_path;
};

// Writes the sales, in the order given, as "Quarn Offline Orders <local date
// and time of now>.json" and ".csv" in `folder` (the temporary folder's
// "Quarn" when empty), replacing files of those names. The folder is made with
// its parents and must be the user's own: no link, owned by this user, not
// writable by others. Each file is written whole or not at all, 0644 less the
// umask. A stored body goes into the JSON file on one line, white space
// between its tokens dropped; one that is not JSON goes in as a string and
// leaves its CSV amount empty. An amount too large to be money
// (money::IsShowableAmount) is written as money::kInvalidAmountMark. Touches
// no screen state.
[[nodiscard]] Result<ExportedFiles> exportOfflineOrders(std::span<const offline_orders::OfflineOrder> sales,
                                                        const std::string& folder, clock::SystemTime now,
                                                        const SaleAmount& amount);

// What the screen shows after an export.
struct ExportOutcome {
  std::string status;
  bool error = false;
  std::string folder;  // the folder written to, cleaned; empty unless it succeeded
};

// One "Download" from reading the queue to the status line. Blocking: run it
// on the window's task pool and stage its outcome for the next frame.
class OfflineExport {
 public:
  // `queue` may be null (no offline queue): every run is then "Export
  // unavailable.".
  OfflineExport(offline_orders::Repo* queue, SaleAmount amount, const clock::Clock& clock, logging::Logger logger);

  // Exports the newest sales into `exportDir`, or userExportDir() when it is
  // empty. Only failures of the export itself are logged.
  ExportOutcome Run(const Context& ctx, const std::string& exportDir) const;

 private:
  offline_orders::Repo* queue_;
  SaleAmount amount_;
  const clock::Clock& clock_;
  logging::Logger logger_;
};

}  // namespace qb::offline_orders_panel
