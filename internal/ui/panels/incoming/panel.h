#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/clock/task_runner.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/endpoints/receipt_profile.h"
#include "internal/modules/incoming_orders/model/detail.h"
#include "internal/modules/incoming_orders/model/entry.h"
#include "internal/ui/components/row_index.h"
#include "internal/ui/panels/incoming/detail_store.h"
#include "internal/ui/panels/incoming/detail_texts.h"
#include "internal/ui/panels/incoming/order_card.h"
#include "internal/ui/panels/incoming/scheduled_panel.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/text/editor.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/texture.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::auth {
class Module;
struct StoreInfo;
}
namespace qb::incoming_orders {
class KitchenSend;
class Module;
class Service;
}  // namespace qb::incoming_orders
namespace qb::print {
class ReceiptSpooler;
struct CloudJob;
struct ReceiptPayload;
}  // namespace qb::print

namespace qb::incoming {

// Orders shown per list page.
inline constexpr int kPageSize = 25;
// How long one backend call of the screen may take.
inline constexpr std::chrono::seconds kCallLimit{30};

// What the screen is built from; the window and its tasks outlive it.
struct PanelParts {
  std::shared_ptr<incoming_orders::Module> module;
  std::shared_ptr<events::Bus> bus;
  toolkit::WindowHost* window = nullptr;  // redraw requests, from any thread
  clock::TaskRunner* tasks = nullptr;     // every backend and cache call
  clock::Clock* clock = nullptr;          // the prints' keys; the real clock when absent
  std::shared_ptr<auth::Module> authModule;         // may be absent
  std::shared_ptr<print::ReceiptSpooler> spooler;   // may be absent
  logging::Logger logger = logging::Discard();
  Context::Clock::duration callLimit = kCallLimit;  // tests shorten it
  Context::Clock::duration scheduledCallLimit = kScheduledCallLimit;  // the pass screen's; tests shorten it
};

// The chat hand-off of one order's thread; all empty while closed.
struct threadHandoff {
  bool active = false;
  std::string reference;
  std::string channelID;
  std::string url;        // the link the code holds
  toolkit::Texture code;  // the code's image, the screen's to release
  bool ready = false;     // `code` holds the image
};

// The list's loading state as the other views read it.
struct ListStatus {
  bool loading = false;
  bool fromCache = false;
  bool stale = false;
};

// The "incoming_orders" screen: a paged list of the paired store's online
// orders by status, page 1 shown from the local cache at once, and one
// order opened from it. Loads run on the window's tasks; their results are
// handed over under `mu_` (the list) and the detail store, and a redraw
// asks for the frame that shows them. Only the newest list load and the
// newest load of the open order apply what they bring.
class Panel final : public shell::Panel, public shell::Refreshable, public std::enable_shared_from_this<Panel> {
 public:
  explicit Panel(PanelParts parts);
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  std::string ID() const override { return "incoming_orders"; }
  std::string Title() const override { return "Incoming Orders"; }
  std::string Icon() const override { return ""; }
  // Page 1 of the active filter at the next frame; the filter and the open
  // order stay.
  void Refresh() override;
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;
  // Ends the bus subscriptions, for an owner that goes before the bus.
  void Cleanup();

  // Whether the payment summary of an order shows; hasFinanceAccess.
  std::function<bool()> ShowFees;

  // Operations of the screen's views. Any thread.

  // Loads the list page of the active filter and page in the background.
  void fetchOrders();
  // Opens the entry and loads its detail and timeline in the background.
  void fetchDetail(const std::string& entryID);
  bool isLoading() const;
  ListStatus listStatus() const;
  int orderCount() const;
  // The signed-in staff member's permissions grant "finance".
  bool hasFinanceAccess() const;
  // The store's receipt profile, as the cloud link last synced it.
  std::optional<connect::ReceiptProfile> receiptProfile() const;

 private:
  friend std::shared_ptr<Panel> NewPanel(PanelParts parts);

  // A list load: the filter and page it was started for, and its place in
  // the order loads were started in.
  struct ListLoad {
    std::uint64_t generation = 0;
    std::string filter;
    std::int64_t page = 1;
  };

  void subscribe(events::Bus& bus);
  void onOrderEvent();
  void onOpenEntryRequested(const std::string& entryID);
  void onKitchenJobUpdate(const print::CloudJob& job);

  // Under mu_: counts the load as running and makes it the newest.
  ListLoad beginListLoadLocked();
  void startListLoad(ListLoad load);
  // On a task.
  void loadList(const ListLoad& load);
  void loadDetail(const DetailLoad& load);
  // Under mu_: the newest load started.
  bool newestLocked(const ListLoad& load) const { return load.generation == listGeneration_; }
  // A page's rows with their card texts, shared with the frames that draw
  // them; made before the lock is taken.
  struct listPage {
    std::shared_ptr<const std::vector<incoming_orders::IncomingOrderEntry>> rows;
    std::shared_ptr<const std::vector<OrderCardTexts>> texts;
  };
  static listPage makePage(std::vector<incoming_orders::IncomingOrderEntry> entries);
  // Under mu_: the rows and total of the newest load; the clickables grow
  // to the rows.
  void applyOrders(listPage page, std::int64_t total);
  [[nodiscard]] Result<std::string> storeID() const;
  // A context that ends after the call limit.
  std::pair<Context, CancelFunc> callContext() const;

  void handleEvents(const toolkit::Context& ctx, const detailState& snapshot);
  void handleListEvents(const toolkit::Context& ctx);
  toolkit::Dimensions layoutList(toolkit::Context& ctx, const toolkit::Theme& theme, const detailState& snapshot);
  toolkit::Dimensions layoutListHeader(toolkit::Context& ctx, const toolkit::Theme& theme, bool loading);
  toolkit::Dimensions layoutChips(toolkit::Context& ctx, const toolkit::Theme& theme, int activeFilter);
  toolkit::Dimensions layoutPager(toolkit::Context& ctx, const toolkit::Theme& theme, std::int64_t page,
                                  std::int64_t total);
  toolkit::Dimensions layoutDetail(toolkit::Context& ctx, const toolkit::Theme& theme, const detailState& snapshot);
  toolkit::Dimensions layoutDetailHeader(toolkit::Context& ctx, const toolkit::Theme& theme, const detailTexts& texts,
                                         const incoming_orders::IncomingOrderDetail& detail, bool loading);
  toolkit::Dimensions layoutDetailBody(toolkit::Context& ctx, const toolkit::Theme& theme, const detailTexts& texts,
                                       const detailState& snapshot);
  toolkit::Dimensions layoutActionFeedback(toolkit::Context& ctx, const toolkit::Theme& theme,
                                           const detailState& snapshot);
  toolkit::Dimensions layoutActionBar(toolkit::Context& ctx, const toolkit::Theme& theme,
                                      const incoming_orders::IncomingOrderDetail& detail);
  // The chat hand-off (thread_handoff.cpp), frame thread: opening makes its
  // code at once, replacing a hand-off that was open.
  void openThreadHandoff(const std::string& reference, const std::optional<incoming_orders::ThreadRef>& thread);
  void closeThreadHandoff();
  std::string deepLink(std::string_view channelID) const;
  toolkit::Dimensions layoutThreadHandoff(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutHandoffQR(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutRejectDialog(toolkit::Context& ctx, const toolkit::Theme& theme);

  // The open order's actions (order_actions.cpp).
  void handleActionEvents(const toolkit::Context& ctx, const detailState& snapshot);
  // Every frame, whether or not an order is loaded.
  void handleRejectEvents(const toolkit::Context& ctx);
  // Runs the action on a task of the window.
  void startAction(std::string name, std::function<void(Panel&)> action);
  // What an action reports: the success text, or the prefix of the service's error.
  struct actionTexts {
    std::string success;
    std::string failurePrefix;
  };
  // On a task: the call for the paired store within the call limit, then
  // its outcome in the result line. Done, the order leaves the tracker
  // (when `untrack`) and is reloaded; unpaired, nothing happens at all.
  // `whenSent` runs once the call has ended, whatever its outcome.
  void runAction(const std::string& entryID, const actionTexts& texts, bool untrack,
                 const std::function<Status(const Context&, const std::string&)>& call,
                 const std::function<void()>& whenSent = {});
  void doAccept(const std::string& entryID);
  void doRestockAndAccept(const std::string& entryID);
  void doAcknowledge(const std::string& entryID);
  void doReject(const std::string& entryID, const std::string& reason);
  void doFulfillmentTransition(const std::string& entryID, const std::string& step);

  // The receipt and the kitchen send (order_prints.cpp), on tasks.
  void printReceipt(const incoming_orders::IncomingOrderDetail& detail);
  void sendToKitchen(const incoming_orders::IncomingOrderDetail& detail);
  [[nodiscard]] Status printKitchenTicket(const incoming_orders::IncomingOrderDetail& detail);
  // The signed-in staff member's store; none without sign-in.
  std::optional<auth::StoreInfo> selectedStore() const;
  // "<kind>-<entry>-<Unix ms>": every click prints again.
  std::string printKey(std::string_view kind, const std::string& entryID) const;
  [[nodiscard]] Status submitDocument(std::string key, print::ReceiptPayload payload);

  // The texts of the open order's cards, made once per loaded detail. Frame thread.
  detailTextCache cardTexts_;
  // Meal-plan pass screen.
  toolkit::Clickable scheduledBtn_;
  toolkit::Clickable verifyCollectionBtn_;
  // Handles the entry buttons and a leave request; true while the pass screen is shown.
  bool handleScheduledEntry(const toolkit::Context& ctx, const detailState& snapshot);

  std::shared_ptr<incoming_orders::Module> module_;
  // The screen's own REST client, so that it lists and acts before the
  // monitor has started; none without a cloud link.
  std::shared_ptr<incoming_orders::Service> service_;
  toolkit::WindowHost& window_;
  clock::TaskRunner& tasks_;
  std::unique_ptr<clock::Clock> ownClock_;  // when none was given
  clock::Clock& clock_;
  logging::Logger logger_;
  Context::Clock::duration callLimit_;

  mutable std::mutex mu_;
  listPage orders_ = makePage({});  // guarded by mu_: the rows of the current page
  // One per row, grown and never shrunk, so that a click survives a reload;
  // guarded by mu_ (the elements never move).
  std::deque<toolkit::Clickable> orderBtns_;
  std::int64_t total_ = 0;        // guarded by mu_
  std::int64_t page_ = 1;         // guarded by mu_
  int runningLoads_ = 0;          // guarded by mu_: list loads under way
  std::string listErr_;           // guarded by mu_
  bool loaded_ = false;           // guarded by mu_: loaded since built or the last Refresh
  bool fromCache_ = false;        // guarded by mu_
  bool stale_ = false;            // guarded by mu_
  std::deque<toolkit::Clickable> threadBtns_;  // guarded by mu_, like orderBtns_
  std::uint64_t listGeneration_ = 0;  // guarded by mu_: of the newest list load started
  // The rows the list drew last frame: card and unread-badge clicks resolve
  // against them.
  components::RowIndex<incoming_orders::IncomingOrderEntry> threadRows_;
  // The page threadRows_ was recorded from: an unchanged page is not copied again.
  std::shared_ptr<const std::vector<incoming_orders::IncomingOrderEntry>> recordedRows_;
  threadHandoff handoff_;  // frame thread
  toolkit::Clickable handoffCloseBtn_;
  toolkit::Clickable detailReplyBtn_;
  int activeFilter_ = 0;  // guarded by mu_: into statusFilters
  std::array<toolkit::Clickable, 6> filterBtns_;
  detailStore ds_;
  toolkit::Clickable backBtn_;
  toolkit::Clickable acceptBtn_, rejectBtn_, acknowledgeBtn_, restockBtn_;
  toolkit::Clickable detailRetryBtn_;
  toolkit::Clickable listRetryBtn_;
  std::deque<toolkit::Clickable> fulfillmentBtns_;  // one per offered step, grown and never shrunk
  components::RowIndex<incoming_orders::FulfillmentActionOption> fulfillmentRows_;
  toolkit::Clickable linkedOrderBtn_;
  bool showRejectDialog_ = false;  // guarded by mu_
  // A request to leave the meal-plan pass screen at the next frame.
  std::atomic<bool> leaveScheduled_{false};
  std::array<toolkit::Clickable, 4> rejectReasons_;
  toolkit::Editor rejectCustom_;
  toolkit::Clickable rejectSubmitBtn_, rejectCancelBtn_;
  std::string rejectingID_;
  toolkit::Clickable printBtn_, kitchenBtn_;
  std::mutex kitchenMu_;
  std::shared_ptr<incoming_orders::KitchenSend> kitchenSend_;  // guarded by kitchenMu_
  std::shared_ptr<auth::Module> authModule_;
  std::shared_ptr<print::ReceiptSpooler> spooler_;
  scheduledPanel scheduled_;  // frame thread
  toolkit::Clickable prevBtn_, nextBtn_;
  toolkit::Clickable refreshBtn_;
  toolkit::Clickable detailRefreshBtn_;
  toolkit::List listScroll_;
  toolkit::List detailScroll_;
  std::mutex unsubsMu_;
  std::vector<events::UnsubscribeFunc> unsubs_;  // guarded by unsubsMu_
};

// The screen, subscribed to the monitor's order events, the print-job
// updates of a kitchen send and the banner's requests to open an order.
// The subscriptions hold the screen weakly and last until Cleanup.
std::shared_ptr<Panel> NewPanel(PanelParts parts);

}  // namespace qb::incoming
