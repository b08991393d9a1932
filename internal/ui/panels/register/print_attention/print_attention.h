#pragma once

// The register's print attention: under the cancellations strip, the
// station tickets another till did not confirm (which this till may print
// as a marked duplicate), and this till's receipts, station tickets and
// cancel tickets that failed or are stuck retrying. Nothing shows while all
// of it printed.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/jobs/topics.h"
#include "internal/modules/print/stations/failover_item.h"
#include "internal/ui/panels/screen_kit/register_host.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::checkout {
class Module;
}
namespace qb::print::failover {
class FailoverManager;
}

namespace qb::register_panel {

// A receipt job that did not print (danger) or is stuck retrying.
struct printAlert {
  std::string jobID;
  std::string title;
  std::string detail;
  bool danger = false;
  bool operator==(const printAlert&) const = default;
};

// The station tickets failed over to this till; the print pipeline's
// failover manager is one.
class failoverSource {
 public:
  virtual ~failoverSource() = default;
  virtual void Clear(std::string_view id) = 0;
  [[nodiscard]] virtual Status Dismiss(std::string_view id) = 0;
  virtual std::vector<print::FailoverItem> Items() = 0;
  [[nodiscard]] virtual Status PrintHere(std::string_view id) = 0;
};

// The manager as the area reads it.
std::shared_ptr<failoverSource> failoverSourceOf(std::shared_ptr<print::failover::FailoverManager> manager);

// The alert a job event raises: the event's job id, title, detail and danger.
printAlert printAlertFor(bool failed, const print::ReceiptJobEvent& event);
// A print error as staff read it: the two known causes in plain sentences,
// else the error with every printer or station identifier (quoted or not)
// replaced by the station's name; empty for no error.
std::string plainPrintError(std::string_view error, std::string_view stationName);
std::string failoverTitle(const print::FailoverItem& item);
std::string failoverDetail(const print::FailoverItem& item);

class printAttention {
 public:
  // The failover list at the time of the call; none while the till has none.
  using Resolve = std::function<std::shared_ptr<failoverSource>()>;

  // Without a bus no receipt alert is raised; the host outlives the area.
  printAttention(screen_kit::RegisterHost host, logging::Logger logger, Resolve resolve,
                 std::shared_ptr<events::Bus> bus);
  // Ends the bus subscriptions.
  ~printAttention();
  printAttention(const printAttention&) = delete;
  printAttention& operator=(const printAttention&) = delete;

  // UI thread: the taps of the last frame, then the banners; nothing, and no
  // space, when there is nothing to show.
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme);

  // Any thread. The bus handlers of "receipt.job.failed" (failed) and
  // "receipt.job.retrying", and of "receipt.job.printed".
  void onJobEvent(bool failed, const print::ReceiptJobEvent& event);
  void onJobPrinted(const print::ReceiptJobEvent& event);
  void dismissAlert(std::string_view jobID);
  // Newest first.
  std::vector<printAlert> alertSnapshot() const;

 private:
  friend struct PrintAttentionProbe;
  // What the bus handlers and the actions in flight share with the area;
  // it outlives either.
  struct Shared;
  using Buttons = std::map<std::string, toolkit::Clickable, std::less<>>;

  void handleInput(toolkit::Context& ctx, const std::shared_ptr<failoverSource>& source);
  // Runs one print-here or dismiss of the failover in the background, unless
  // one for it is still in flight.
  void act(const std::shared_ptr<failoverSource>& source, const std::string& id, bool printHere);
  void pruneButtons(const std::vector<print::FailoverItem>& items, const std::vector<printAlert>& alerts);
  toolkit::Dimensions layoutFailover(toolkit::Context& ctx, const toolkit::Theme& theme,
                                     const print::FailoverItem& item);
  toolkit::Dimensions layoutAlert(toolkit::Context& ctx, const toolkit::Theme& theme, const printAlert& alert);

  screen_kit::RegisterHost host_;
  logging::Logger logger_;
  Resolve resolve_;
  std::shared_ptr<Shared> shared_;
  std::vector<events::UnsubscribeFunc> unsubscribes_;
  Buttons printBtns_;    // by failover id: "Print here" / "Try again"
  Buttons dismissBtns_;  // by failover id: "Dismiss" / "Clear notice"
  Buttons alertBtns_;    // by job id: an alert's close button
};

// The area over the module's failover manager and bus; an empty area
// without a module.
std::unique_ptr<printAttention> newPrintAttention(const std::shared_ptr<checkout::Module>& module,
                                                  screen_kit::RegisterHost host, logging::Logger logger);

}  // namespace qb::register_panel
