/*
 * Draws the gallery's pictures of the cancellations centre from made-up records. ShootVoidCenter
 * turns a scene's kind and tone into two lists, this till's own voids and the store's waiting
 * ones, and hands them to a voidCenter through callbacks. Every age is counted back from one
 * reading of the stage's clock, which the centre also gets as its present time. The centre is
 * opened and its row states are set before the first frame, then one layout is drawn twice and the
 * second drawing is returned.
 */
#include "tests/screens/void_center_scenes.h"

#include <chrono>
#include <string>
#include <vector>

#include "internal/modules/checkout/voids/records/void_record.h"
#include "internal/timetext/timetext.h"
#include "internal/ui/panels/register/voids/testing/void_center_probe.h"
#include "internal/ui/panels/register/voids/testing/void_sales.h"
#include "internal/ui/panels/register/voids/void_center.h"
#include "internal/ui/shell/theme/theme.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/window/window.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {
namespace {

using namespace std::chrono_literals;
using Kind = VoidCenterScene::Kind;
using Center = register_panel::VoidCenterProbe;

// The last two rows leave out the tone and get the struct's default, which listsFor reads for
// strips alone.
constexpr VoidCenterScene kVoidCenterScenes[] = {
    {"register-cancel-strip-info", {760, 120}, Kind::kStrip, components::ToneInfo},
    {"register-cancel-strip-success", {760, 120}, Kind::kStrip, components::ToneSuccess},
    {"register-cancel-strip-warning", {760, 120}, Kind::kStrip, components::ToneWarning},
    {"register-cancel-strip-danger", {760, 120}, Kind::kStrip, components::ToneDanger},
    {"register-cancellations", {1280, 900}, Kind::kCentre},
    {"register-cancellations-empty", {1280, 900}, Kind::kEmpty},
};

// One of this till's voids of order `number`, last changed `ago`.
checkout::VoidRecord ownVoid(std::string number, std::string status, clock::SystemTime now, clock::Duration ago) {
  // Members are initialised in the order written, so both IDs copy number before OrderNumber moves
  // it away. "1042" gives "gallery-1042" and "v-1042".
  checkout::VoidRecord record{.ClientRequestID = "gallery-" + number,
                              .VoidID = "v-" + number,
                              .Kind = std::string(checkout::kVoidKindOrder),
                              .OrderNumber = std::move(number),
                              .ReasonCode = "wrong_items",
                              .Phase = std::string(checkout::kPhaseSynced),
                              .Status = std::move(status),
                              .Target = register_panel::testing::PaidSale()};
  // Wire is filled in here so that a caller can add to it through the arrow, as the centre scene
  // does with TillRefunds.
  record.Wire = checkout::VoidWire{};
  record.Wire->Currency = "NGN";
  record.UpdatedAt = now - ago;
  return record;
}

// A request in the store's list. The two flags say what this till may do with it, and a row may
// have neither. The creation time is stored as formatted text, unlike the time point in an own
// record.
checkout::StoreVoid storeVoid(std::string id, std::string subject, bool canApprove, bool canWithdraw,
                              clock::SystemTime created) {
  checkout::StoreVoid entry;
  entry.ID = std::move(id);
  entry.Status = "pending_approval";
  entry.Currency = "NGN";
  entry.ReasonCode = "customer_changed_mind";
  entry.RequestedBy = checkout::VoidPerson{.ID = "u-5", .Name = "Chidi"};
  entry.DeviceName = "Bar till";
  entry.CreatedAt = timetext::FormatSQLite(created);
  entry.Subject = std::move(subject);
  entry.Total = "8500";
  entry.Items = {{"Jollof rice", "2"}, {"Chapman", "1"}};
  entry.CanApprove = canApprove;
  entry.CanWithdraw = canWithdraw;
  return entry;
}

struct SceneLists {
  std::vector<checkout::VoidRecord> own;
  std::vector<checkout::StoreVoid> waiting;
};

// Builds the records that put the centre in the scene's state; kEmpty leaves both lists empty.
SceneLists listsFor(const VoidCenterScene& scene, clock::SystemTime now) {
  SceneLists lists;
  switch (scene.kind) {
    case Kind::kEmpty:
      break;
    case Kind::kStrip:
      // The tone is not passed on to the centre: it only picks the records here, so a strip's
      // colour has to follow from them.
      if (scene.tone == components::ToneWarning) {
        lists.waiting = {storeVoid("a-1", "Order 1187", true, false, now - 4min)};
        lists.own = {ownVoid("1042", "pending_approval", now, 2min)};
      } else if (scene.tone == components::ToneSuccess) {
        lists.own = {ownVoid("1042", "completed", now, 30s)};
      } else if (scene.tone == components::ToneDanger) {
        lists.own = {ownVoid("1042", "failed", now, 1min)};
      } else {
        // Info has the same own void as the warning scene, but no request waiting for this till's
        // approval.
        lists.own = {ownVoid("1042", "pending_approval", now, 2min)};
      }
      break;
    case Kind::kCentre: {
      // The void itself is completed, yet 2500 in cash is still marked as required from the till.
      checkout::VoidRecord owed = ownVoid("1038", "completed", now, 3min);
      owed.Wire->TillRefunds = {{.PaymentID = "p-1", .Method = "cash", .Amount = "2500", .Currency = "NGN",
                                 .Status = "required", .Reference = {}, .ConfirmedBy = {}, .ConfirmedAt = {}}};
      lists.own = {ownVoid("1042", "pending_approval", now, 2min), owed};
      lists.waiting = {storeVoid("a-1", "Order 1187", true, false, now - 4min),
                       storeVoid("a-2", "Tab 6", true, false, now - 95min),
                       storeVoid("v-1042", "Order 1042", false, true, now - 2min),
                       storeVoid("o-1", "Order 1190", false, true, now - 30s),
                       storeVoid("o-2", "Order 1191", false, false, now - 50h)};
      break;
    }
  }
  return lists;
}

}  // namespace

std::span<const VoidCenterScene> VoidCenterScenes() { return kVoidCenterScenes; }

// The stage must already be open at the scene's size, as sizeDp is not read here.
Result<print::Image> ShootVoidCenter(ScreenStage& stage, const VoidCenterScene& scene, bool dark) {
  clock::FakeClock& clock = stage.Clock();
  const clock::SystemTime now = clock.Now();
  // The callbacks below capture lists by reference, so it is declared before the centre and
  // outlives it.
  const SceneLists lists = listsFor(scene, now);
  const register_panel::VoidHost host{.window = &stage.Host(),
                                      .tasks = &stage.FrameTasks(),
                                      .clock = &clock,
                                      .logger = logging::Discard(),
                                      .limits = {}};
  register_panel::voidCenter center(
      host, nullptr, register_panel::newVoidAttention(host, {}),
      {.records = [&] { return lists.own; },
       .inbox = {.LastError = [] { return std::string(); }, .Waiting = [&] { return lists.waiting; }},
       .now = [now] { return now; }});
  if (scene.kind != Kind::kStrip) center.Open();
  if (scene.kind == Kind::kCentre) {
    // Row states are keyed by the IDs from listsFor; renaming one there leaves its state without a
    // row. The arming deadline is on the steady clock, not the system time used for ages.
    Center::Arm(center, "approve", "a-1", clock.SteadyNow() + 5s);
    Center::SetBusy(center, "a-2");
    Center::SetErr(center, "o-1", "This cancel is no longer there");
  }
  shell::QuarnTheme& theme = stage.Theme();
  theme.applyMode(std::string(dark ? shell::kDarkMode : shell::kLightMode));
  // Captures by reference and runs once per frame, so it must hold no state that the first frame
  // would change for the second.
  auto layout = [&](toolkit::Context& ctx) {
    const toolkit::Point size = ctx.constraints.max;
    toolkit::Fill(ctx, {0, 0, size.x, size.y}, theme.Quarn.Background);
    auto strip = [&](toolkit::Context& c) {
      return toolkit::Inset::Uniform(24).Layout(
          c, [&](toolkit::Context& s) { return center.LayoutStrip(s, theme.Toolkit); });
    };
    toolkit::Stack{}.Layout(ctx, {toolkit::Stacked(strip), toolkit::Stacked([&](toolkit::Context& o) {
                                    // Raising the minimum to the maximum makes the centre take the
                                    // whole window, over the strip, instead of shrinking to its
                                    // content.
                                    o.constraints.min = o.constraints.max;
                                    return center.Layout(o, theme.Toolkit);
                                  })});
  };
  // The first frame bakes the fonts; the second shows them.
  if (auto first = stage.Window().Capture(layout); !first) return first;
  return stage.Settle(layout, dark);
}

}  // namespace qb::screens
