/*
 * Puts the offline orders panel on a checkout stage and fills the offline queue with the sales a
 * scene calls for. New initialises the checkout module over the stage's database before any sale
 * is captured, since captures go through that module's queue. Shoot hands reachView to the base
 * stage, which brings the panel to the scene's view by tapping it through the headless driver. The
 * panel object is shared between that driver and the window's app, so what the taps open is what
 * the shot shows.
 */
#include "tests/screens/offline_stage.h"

#include <chrono>
#include <string>
#include <vector>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "internal/core/module.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/platform/desktop.h"
#include "internal/store/sqlite_store.h"
#include "internal/ui/panels/offline_orders/offline_orders_panel.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/screens/checkout_stage.h"
#include "tests/screens/click_text.h"

namespace qb::screens {

namespace {

using namespace std::chrono_literals;

constexpr toolkit::Point kSize{1280, 800};

// The gallery test looks shots up by these names, so a rename here has to be made there too.
constexpr OfflineScene kOfflineScenes[] = {
    {"offline-empty", OfflineView::kEmpty},
    {"offline-synced", OfflineView::kSynced},
    {"offline-waiting", OfflineView::kWaiting},
    {"offline-statuses", OfflineView::kStatuses},
    {"offline-failed-detail", OfflineView::kFailedDetail},
    {"offline-synced-detail", OfflineView::kSyncedDetail},
    {"offline-void-dialog", OfflineView::kVoidDialog},
};

// A captured sale and where its sync got to.
struct Sale {
  std::string ref;
  // Amounts paid, one payment method for each; a sale that names none was paid with a single 4500.
  std::vector<std::string> tenders{"4500"};
  offline_orders::Status status = offline_orders::Status::kQueued;
  // Read for synced sales only, and may stay empty: a synced sale without a number is one of the
  // staged cases.
  std::string orderNumber;
  bool stockFlagged = false;
  // Stored for failed sales only.
  std::string error;
  // How long before the stage's present the sale was made.
  clock::Duration age = 5min;
};

// Builds the sale's payload as JSON: two empty cart items and one payment method per tender.
// Tenders 2500 and 1200 give two entries, both with payment_method_id 1, joined by a comma. The
// amounts are pasted in unescaped, so they must stay plain digits.
std::string body(const Sale& sale) {
  std::string methods;
  for (const std::string& amount : sale.tenders) {
    // The text is still empty at the first tender, which is how that one goes without a leading
    // comma.
    methods += fmt::format(R"({}{{"payment_method_id":1,"amount":"{}"}})", methods.empty() ? "" : ",", amount);
  }
  return fmt::format(R"({{"cart_items":[{{}},{{}}],"payment":{{"discount_amount":"0","payment_methods":[{}]}}}})",
                     methods);
}

// "Open folder" is not staged; nothing opens.
class NoDesktop final : public platform::Desktop {
 public:
  Status OpenURL(std::string_view) override { return Ok(); }
  Status OpenPath(std::string_view) override { return Ok(); }
  Result<std::string> OpenFileDialog(std::string_view, const std::vector<std::string>&) override { return ""; }
  Result<std::string> OpenFolderDialog(std::string_view) override { return ""; }
};

}  // namespace

struct OfflineStage::Parts {
  // Members go in reverse order, so the panel's pointer is let go before the desktop it was given
  // and the base with its module.
  std::unique_ptr<CheckoutStage> base;
  NoDesktop desktop;
  std::shared_ptr<offline_orders_panel::OfflineOrdersPanel> panel;

  // Queues the sale, moves it to its status through the queue's own calls, then backdates it. It
  // stops at the first step that fails, and rows already written stay in the database.
  [[nodiscard]] Status capture(const Sale& sale) {
    const Context ctx = Context::Background();
    offline_orders::Repo& queue = *base->module->OfflineRepo();
    offline_orders::OfflineOrder order{
        .IdempotencyKey = "key-" + sale.ref, .LocalRef = sale.ref, .StoreID = "42", .Payload = body(sale)};
    // The order's ID is not set above, yet the marks and the update below go by it, so the sale
    // has to be queued first.
    if (auto queued = queue.Enqueue(ctx, order); !queued) return queued;
    Status marked = Ok();
    switch (sale.status) {
      case offline_orders::Status::kQueued:
      case offline_orders::Status::kUnknown:  // a status only SQL writes; the scenes stage none
        break;
      case offline_orders::Status::kSyncing: marked = queue.MarkSyncing(ctx, order.ID); break;
      case offline_orders::Status::kSynced:
        // The backend's order ID is made up from the reference, such as o-OFFLINE-1A2B.
        marked = queue.MarkSynced(ctx, order.ID, "o-" + sale.ref, sale.orderNumber, sale.stockFlagged);
        break;
      case offline_orders::Status::kFailed: marked = queue.MarkFailed(ctx, order.ID, sale.error); break;
    }
    if (!marked) return marked;
    // Cut to whole seconds to fit the text format below. With the clock at 12:00:30 an age of 50
    // minutes is written as 11:10:30.
    const auto created = std::chrono::floor<std::chrono::seconds>(base->stage->Clock().Now() - sale.age);
    // Enqueue is given no time, so the age is written straight into the row, after the status so
    // that it is the last change.
    auto dated = base->stage->Database()->Exec(ctx, "UPDATE offline_orders SET created_at = ? WHERE id = ?",
                                                   fmt::format("{:%Y-%m-%d %H:%M:%S}", created), order.ID);
    if (!dated) return Fail(dated.error());
    return Ok();
  }
  [[nodiscard]] Status captureAll(const std::vector<Sale>& sales) {
    for (const Sale& sale : sales) {
      if (auto captured = capture(sale); !captured) return captured;
    }
    return Ok();
  }
};

std::span<const OfflineScene> OfflineScenes() { return kOfflineScenes; }

// The base is still null here; New fills it in.
OfflineStage::OfflineStage() : parts_(std::make_unique<Parts>()) {}

// The window and the shell first: they draw with the rest.
OfflineStage::~OfflineStage() { parts_->base->stage.reset(); }

Result<std::unique_ptr<OfflineStage>> OfflineStage::New(const OfflineScene& scene, const StageLook& look) {
  auto base = CheckoutStage::New(kSize, look, false);
  if (!base) return Fail(base.error());
  // Made only after the base is known to be good: the destructor reaches through the base, so each
  // return below must find it set.
  std::unique_ptr<OfflineStage> offline(new OfflineStage());
  offline->scene_ = scene;
  Parts& parts = *offline->parts_;
  parts.base = std::move(*base);
  checkout::Module& module = *parts.base->module;
  // The queue over the stage's database; the engine is not started.
  if (auto ready =
          module.Init(Context::Background(), {.Store = parts.base->stage->Database(), .Logger = logging::Discard()});
      !ready) {
    return Fail(ready.error());
  }
  // A void engine without a backend: "Void sale" is offered.
  module.UseVoids(parts.base->NewVoids());
  parts.panel = offline_orders_panel::NewOfflineOrdersPanel(parts.base->module, parts.base->Host(), parts.desktop,
                                                            logging::Discard());
  // No scene follows a sale to its order, so the ID is dropped.
  parts.panel->OnOpenOrder = [](std::string_view) {};
  // The scene's name goes into the error, since the sales differ from scene to scene.
  if (auto staged = offline->stageSales(); !staged) return Fail(Wrap(staged.error(), std::string(scene.name)));
  parts.base->stage->App().RegisterPanel(parts.panel);
  return offline;
}

// Writes the scene's sales. One that names no status stays queued, and one that names no tenders
// takes the default amount.
Status OfflineStage::stageSales() {
  Parts& p = *parts_;
  using offline_orders::Status;
  switch (scene_.view) {
    case OfflineView::kEmpty:
      return Ok();
    case OfflineView::kSynced:
      return p.captureAll({{.ref = "OFFLINE-1A2B", .status = Status::kSynced, .orderNumber = "1042", .age = 3h},
                           {.ref = "OFFLINE-3C4D", .tenders = {"2500", "1200"}, .status = Status::kSynced,
                            .orderNumber = "1043", .age = 2h}});
    case OfflineView::kWaiting:
      // Two queued sales, one failed and one syncing, from 50 minutes old down to 20 seconds. The
      // third is paid by 3000 and 1500, which comes to the same 4500 as the first one's single
      // tender.
      return p.captureAll({{.ref = "OFFLINE-1A2B", .age = 50min},
                           {.ref = "OFFLINE-3C4D", .tenders = {"7800"}, .status = Status::kFailed,
                            .error = "Product out of stock", .age = 35min},
                           {.ref = "OFFLINE-5E6F", .tenders = {"3000", "1500"}, .age = 12min},
                           {.ref = "OFFLINE-7A8B", .tenders = {"2200"}, .status = Status::kSyncing, .age = 20s}});
    case OfflineView::kStatuses:
      // Synced appears three times: with an order number, without one, and with the stock flag.
      // Ages run from 26 hours to 10 minutes, so one sale is more than a day old.
      return p.captureAll({{.ref = "OFFLINE-0A01", .age = 26h},
                           {.ref = "OFFLINE-0A02", .status = Status::kSyncing, .age = 5h},
                           {.ref = "OFFLINE-0A03", .status = Status::kSynced, .orderNumber = "1042", .age = 3h},
                           {.ref = "OFFLINE-0A04", .status = Status::kSynced, .age = 2h},
                           {.ref = "OFFLINE-0A05", .status = Status::kSynced, .orderNumber = "1044",
                            .stockFlagged = true, .age = 1h},
                           {.ref = "OFFLINE-0A06", .status = Status::kFailed, .error = "Refused", .age = 10min}});
    case OfflineView::kFailedDetail:
      // The two tenders make 7800, the amount this reference has as one tender in the waiting
      // scene.
      return p.capture({.ref = "OFFLINE-3C4D", .tenders = {"5000", "2800"}, .status = Status::kFailed,
                        .error = "Product out of stock: Jollof rice", .age = 35min});
    case OfflineView::kSyncedDetail:
    case OfflineView::kVoidDialog:
      // The two views share this sale and part only in reachView, where the dialog takes one tap
      // more.
      return p.capture({.ref = "OFFLINE-1A2B", .status = Status::kSynced, .orderNumber = "1042", .age = 3h});
  }
  // Each view returns above; this serves a value outside the enum.
  return Ok();
}

// Brings the panel from its list to the scene's view. The references tapped here must match the
// ones stageSales wrote.
Status OfflineStage::reachView() {
  Parts& p = *parts_;
  toolkit::testing::Headless& driver = *p.base->driver;
  // Lays out the panel alone, without the shell, so the taps look for their text in the panel
  // only.
  auto layout = [&](toolkit::Context& ctx) { p.panel->Layout(ctx, driver.theme()); };
  // The first frame loads; the next shows the list.
  (void)driver.Frame(layout);
  switch (scene_.view) {
    case OfflineView::kFailedDetail:
      ClickText(driver, layout, "OFFLINE-3C4D");
      return Ok();
    case OfflineView::kSyncedDetail:
      ClickText(driver, layout, "OFFLINE-1A2B");
      return Ok();
    case OfflineView::kVoidDialog:
      ClickText(driver, layout, "OFFLINE-1A2B");
      // Works from the detail the tap before it opened, so the two cannot be swapped.
      ClickText(driver, layout, "Void sale");
      return Ok();
    // The list scenes are complete once loaded and need no taps.
    default:
      return Ok();
  }
}

Result<print::Image> OfflineStage::Shoot(bool dark) {
  return parts_->base->Shoot(dark, "offline_orders", scene_.name, [&] { return reachView(); });
}

}  // namespace qb::screens
