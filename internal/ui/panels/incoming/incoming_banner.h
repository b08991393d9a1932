#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/clock/task_runner.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/incoming_orders/model/entry.h"
#include "internal/ui/panels/incoming/banner_state.h"
#include "internal/ui/panels/incoming/order_source.h"
#include "internal/ui/shell/window/main_layout.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::incoming {

// How long one inline acknowledge (the store and the request together) may take.
inline constexpr std::chrono::seconds kAcknowledgeLimit{30};

// What the banner is built from; the window and its tasks outlive it.
struct BannerParts {
  std::shared_ptr<IncomingOrderSource> source;  // may be absent: nothing is drawn
  std::shared_ptr<events::Bus> bus;             // may be absent
  toolkit::WindowHost* window = nullptr;        // redraw requests, from any thread
  clock::TaskRunner* tasks = nullptr;           // the inline acknowledges
  logging::Logger logger = logging::Discard();
  Context::Clock::duration acknowledgeLimit = kAcknowledgeLimit;  // tests shorten it
};

// The strip above every screen while the tracker holds orders that need
// action: how many wait and for how long, louder as the wait grows, up to
// three of them with a one-click action, and the way to the Incoming Orders
// screen. It keeps no orders of its own and reads the tracker every frame.
//
// Layout and the clicks run on the window's event loop; an inline
// acknowledge runs on the window's tasks and touches only the busy set and
// the feedback (under mu_), the tracker and the redraw request.
class IncomingBanner final : public shell::Banner, public std::enable_shared_from_this<IncomingBanner> {
 public:
  explicit IncomingBanner(BannerParts parts);
  IncomingBanner(const IncomingBanner&) = delete;
  IncomingBanner& operator=(const IncomingBanner&) = delete;

  // Nothing (zero size) while there is no tracker or it is empty.
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;
  // Ends the bus subscription, for an owner that goes before the bus.
  void Cleanup();

  // Switches to the Incoming Orders screen; set by the shell, may be empty.
  std::function<void()> OnOpenPanel;

 private:
  friend std::shared_ptr<IncomingBanner> NewIncomingBanner(BannerParts parts);
  using Entry = incoming_orders::IncomingOrderEntry;
  static constexpr std::size_t kRows = 3;

  void handleEvents(const toolkit::Context& ctx);
  // A newly listed entry expands a collapsed banner.
  void noteArrivals(const std::vector<Entry>& entries);
  // Switches to the screen, then asks it to open `entryID` ("" for none).
  void openPanel(const std::string& entryID);
  void runInlineAction(const Entry& entry, clock::SystemTime now);
  // On a task.
  void acknowledge(const Entry& entry);

  // Each holds mu_ throughout.
  bool isBusy(const std::string& entryID) const;
  bool claim(const std::string& entryID);
  void release(const std::string& entryID);
  std::pair<std::string, bool> feedback() const;
  void setFeedback(std::string message, bool failed);

  toolkit::Dimensions layoutSurface(toolkit::Context& ctx, const toolkit::Theme& theme, const bannerState& state,
                                    toolkit::Widget content);
  toolkit::Dimensions layoutHeader(toolkit::Context& ctx, const toolkit::Theme& theme, const bannerState& state,
                                   int entries);
  toolkit::Dimensions layoutFeedback(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutRows(toolkit::Context& ctx, const toolkit::Theme& theme, const std::vector<Entry>& entries);
  toolkit::Dimensions layoutRow(toolkit::Context& ctx, const toolkit::Theme& theme, std::size_t row);

  std::shared_ptr<IncomingOrderSource> source_;
  std::shared_ptr<events::Bus> bus_;
  toolkit::WindowHost& window_;
  clock::TaskRunner& tasks_;
  logging::Logger logger_;
  Context::Clock::duration acknowledgeLimit_;

  // Event loop only.
  bool collapsed_ = false;
  std::set<std::string, std::less<>> seen_;  // the entry IDs listed last frame
  toolkit::Clickable collapseBt_, openAllBt_, headerBt_;
  std::array<toolkit::Clickable, kRows> rowBtns_;
  std::array<toolkit::Clickable, kRows> actionBtns_;
  std::vector<Entry> rendered_;  // the rows drawn last frame, in order

  mutable std::mutex mu_;
  std::set<std::string, std::less<>> busy_;  // guarded by mu_: acknowledges in flight
  std::string actionMsg_;                    // guarded by mu_
  bool actionErr_ = false;                   // guarded by mu_

  std::mutex unsubMu_;
  events::UnsubscribeFunc unsubscribe_;  // guarded by unsubMu_
};

// The banner, redrawing the window whenever the set of actionable orders
// changes; the subscription holds it weakly and lasts until Cleanup.
std::shared_ptr<IncomingBanner> NewIncomingBanner(BannerParts parts);

}  // namespace qb::incoming
