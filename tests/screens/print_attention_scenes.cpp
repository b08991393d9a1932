/*
 * Stages the register's print attention banners and draws them without the rest of the register. A
 * scene becomes either a fixed list of failovers, which the banner reads through a source, or one
 * receipt job event handed straight to it. The banner is then laid out on the palette's background
 * and captured through the stage's window.
 */
#include "tests/screens/print_attention_scenes.h"

#include <chrono>
#include <string>
#include <vector>

#include "internal/modules/print/jobs/topics.h"
#include "internal/ui/panels/register/print_attention/print_attention.h"
#include "internal/ui/shell/theme/theme.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/window/window.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {
namespace {

using namespace std::chrono_literals;
using Kind = PrintAttentionScene::Kind;

// The last column is only what the gallery test expects; drawing never reads it. A printing
// failover, for instance, is expected in the info tone, but in the warning tone once its printer
// problem is set.
constexpr PrintAttentionScene kPrintAttentionScenes[] = {
    {"register-print-failover-pending", Kind::kFailover, "pending", false, components::ToneWarning},
    {"register-print-failover-failed", Kind::kFailover, "failed", false, components::ToneDanger},
    {"register-print-failover-printed", Kind::kFailover, "printed", false, components::ToneSuccess},
    {"register-print-failover-stuck", Kind::kFailover, "printing", true, components::ToneWarning},
    {"register-print-failover-printing", Kind::kFailover, "printing", false, components::ToneInfo},
    {"register-print-failover-dismissed", Kind::kFailover, "dismissed", false, components::ToneWarning},
    {"register-print-failover-overflow", Kind::kOverflow, "pending", false, components::ToneWarning},
    {"register-print-alert-warning", Kind::kAlert, "retrying", false, components::ToneWarning},
    {"register-print-alert-danger", Kind::kAlert, "failed", false, components::ToneDanger},
};

// The failovers as the manager would list them, fixed for the shot.
class sceneFailovers final : public register_panel::failoverSource {
 public:
  explicit sceneFailovers(std::vector<print::FailoverItem> items) : items_(std::move(items)) {}
  // The calls that would change a failover do nothing and those with a status report success, so
  // Items gives the same list on every frame.
  void Clear(std::string_view) override {}
  Status Dismiss(std::string_view) override { return Ok(); }
  std::vector<print::FailoverItem> Items() override { return items_; }
  Status PrintHere(std::string_view) override { return Ok(); }

 private:
  std::vector<print::FailoverItem> items_;
};

// The order number also makes the ID, which keeps the items of one scene distinct: order 1041
// becomes "local:T1041".
print::FailoverItem failover(const PrintAttentionScene& scene, int order) {
  print::FailoverItem item;
  item.ID = "local:T" + std::to_string(order);
  item.StationName = "Grill";
  item.OrderNumber = std::to_string(order);
  item.HostName = "Bar till";
  item.Reason = "unconfirmed";
  item.State = std::string(scene.state);
  item.PrinterProblem = scene.printerProblem;
  if (scene.printerProblem) item.Error = "Paper out";
  // Set last, so the failed text wins if a scene has both a printer problem and the failed state.
  if (item.State == "failed") item.Error = "The printer did not answer";
  return item;
}

std::vector<print::FailoverItem> failoversFor(const PrintAttentionScene& scene) {
  std::vector<print::FailoverItem> items;
  if (scene.kind == Kind::kAlert) return items;
  // Numbers start at 1041, so an overflow scene lists orders 1041 to 1045 and a plain failover
  // only 1041. An alert has already returned with an empty list.
  const int count = scene.kind == Kind::kOverflow ? 5 : 1;
  for (int order = 1041; order < 1041 + count; ++order) items.push_back(failover(scene, order));
  return items;
}

}  // namespace

std::span<const PrintAttentionScene> PrintAttentionScenes() { return kPrintAttentionScenes; }

Result<print::Image> ShootPrintAttention(ScreenStage& stage, const PrintAttentionScene& scene, bool dark) {
  auto source = std::make_shared<sceneFailovers>(failoversFor(scene));
  // The lambda shares ownership of the source, so the source lasts as long as the banner can ask
  // for it.
  register_panel::printAttention attention(
      {.window = &stage.Host(), .tasks = &stage.FrameTasks(), .clock = &stage.Clock()}, logging::Discard(),
      [source]() -> std::shared_ptr<register_panel::failoverSource> { return source; }, nullptr);
  if (scene.kind == Kind::kAlert) {
    print::ReceiptJobEvent event;
    event.JobID = "job-1";
    event.IdempotencyKey = "sale-1042";
    event.OrderNumber = "1042";
    event.Attempts = 3;
    event.Status = std::string(scene.state);
    event.Error = scene.state == "failed" ? "printer \"3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c\" is offline" : "";
    // Taken from the clock the banner was also given, so the job is two minutes old by that clock
    // whatever the system time.
    event.CreatedAt = stage.Clock().Now() - 2min;
    attention.onJobEvent(scene.state == "failed", event);
  }
  shell::QuarnTheme& theme = stage.Theme();
  // The mode is set before the first frame because the layout below reads its colours from this
  // theme each time it runs.
  theme.applyMode(std::string(dark ? shell::kDarkMode : shell::kLightMode));
  // Holds the banner and the theme by reference, so it must not run after this function returns.
  auto layout = [&](toolkit::Context& ctx) {
    const toolkit::Point size = ctx.constraints.max;
    toolkit::Fill(ctx, {0, 0, size.x, size.y}, theme.Quarn.Background);
    toolkit::Inset::Uniform(24).Layout(ctx, [&](toolkit::Context& c) { return attention.Layout(c, theme.Toolkit); });
  };
  // The first frame bakes the fonts; the second shows them.
  if (auto first = stage.Window().Capture(layout); !first) return first;
  return stage.Settle(layout, dark);
}

}  // namespace qb::screens
