/*
 * Drives the incoming orders panel into one meal-plan state and shoots it. New scripts the
 * backend's replies for the scene's state and gives one panel to both the window and a headless
 * driver. Shoot hands prepare to the window stage as a callback, and prepare first bends the
 * database where the state needs it, then clicks and types through the driver. A state is
 * therefore made of three parts that must agree: the replies, the stored requests and the steps.
 * Button texts in the steps repeat names and times from the scripted JSON.
 */
#include "tests/screens/mealplan_scenes.h"

#include <fmt/format.h>

#include <string>

#include "internal/modules/incoming_orders/plans/scheduled_request.h"
#include "internal/modules/incoming_orders/polling/cache.h"
#include "internal/ui/panels/incoming/panel.h"
#include "internal/ui/panels/incoming/testing/backend_world.h"
#include "internal/ui/panels/incoming/testing/staff_sign_in.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/screens/click_text.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {

namespace {

using incoming::testing::JsonReply;
using incoming::testing::Order;

// A scene without a size takes the default of MealPlanScene; the two walk-in scenes ask for taller
// windows. The size goes to the window and the driver alike.
constexpr MealPlanScene kMealPlanScenes[] = {
    {"mealplan-scan", MealPlanState::kScan},
    {"mealplan-scan-for-order", MealPlanState::kScanForOrder},
    {"mealplan-manager-matches", MealPlanState::kManagerMatches},
    {"mealplan-manager-typed-id", MealPlanState::kManagerTypedID},
    {"mealplan-busy", MealPlanState::kBusy},
    {"mealplan-banner-info", MealPlanState::kInfo},
    {"mealplan-banner-warning", MealPlanState::kWarning},
    {"mealplan-banner-danger", MealPlanState::kDanger},
    {"mealplan-release", MealPlanState::kRelease},
    {"mealplan-check-in", MealPlanState::kCheckIn},
    {"mealplan-handover-customer", MealPlanState::kHandoverCustomer},
    {"mealplan-handover-other", MealPlanState::kHandoverOther},
    {"mealplan-walkin-fixed", MealPlanState::kWalkInFixed, {1280, 1000}},
    {"mealplan-walkin-free", MealPlanState::kWalkInFree, {1280, 1100}},
    {"mealplan-two-pending", MealPlanState::kTwoPending},
    {"mealplan-outcome-sent", MealPlanState::kSent},
    {"mealplan-outcome-handed-over", MealPlanState::kHandedOver},
    {"mealplan-outcome-confirmed", MealPlanState::kConfirmed},
    {"mealplan-outcome-no-answer", MealPlanState::kNoAnswer},
    {"mealplan-outcome-refused", MealPlanState::kRefused},
    {"mealplan-outcome-refused-uncleared", MealPlanState::kRefusedUncleared},
    {"mealplan-outcome-done-uncleared", MealPlanState::kDoneUncleared},
    {"mealplan-outcome-unsaved", MealPlanState::kUnsaved},
    {"mealplan-outcome-unconfirmed", MealPlanState::kUnconfirmed},
    {"mealplan-outcome-journal-unreadable", MealPlanState::kJournalUnreadable},
};

constexpr std::string_view kOrderID = "1042";
const std::string kPlans = "/v1/api/plans/42/";

// Sent whatever is searched for, so all three names begin with "Ada" to suit the typed "ada". The
// phones and units vary on purpose: an international number, a local one and a mere "12", with 4,
// 1 and 0 units left.
constexpr std::string_view kSubscribers =
    R"([{"id":"sub-1","customer":{"id":1,"name":"Ada Obi","phone_number":"+234 801 234 5678"},"plan":{"name":"Lunch plan"},"available_units":4},)"
    R"({"id":"sub-2","customer":{"id":2,"name":"Adaeze Nwosu","phone_number":"0803 555 0101"},"plan":{"name":"Dinner plan"},"available_units":1},)"
    R"({"id":"sub-3","customer":{"id":3,"name":"Adamu Bello","phone_number":"12"},"plan":{"name":"Lunch plan"},"available_units":0}])";

// Chioma Eze's lunch on 5 March, offering the allowed actions.
std::string Meal(std::string_view id, std::string_view allowed, std::string_view more = "") {
  // Doubled braces come out as single ones. more is joined with its own comma at the end, and an
  // empty more adds nothing, which keeps the JSON well formed. ActionReply repeats
  // execution_status there, after the base value, so more must stay last.
  return fmt::format(
      R"({{"id":"{}","version":3,"execution_status":"unreleased","timezone":"Africa/Lagos",)"
      R"("fulfillment_start_at":"2026-03-05T12:00:00+01:00","fulfillment_end_at":"2026-03-05T13:00:00+01:00",)"
      R"("location":"Hall B","customer":{{"id":5,"name":"Chioma Eze"}},"allowed_actions":[{}],)"
      R"("items":[{{"name":"Jollof rice","quantity":"1","unit":"plate","allergen_information_status":"provided",)"
      R"("allergens":["celery"]}}],"paid_amount":{{"amount":"3500.00","currency":"NGN"}}{}}})",
      id, allowed, more.empty() ? "" : "," + std::string(more));
}

// Bare members without outer braces, to be spliced into the walk-in answers.
constexpr std::string_view kSubscription =
    R"("subscription":{"id":"sub-1","version":7,"timezone":"Africa/Lagos","available_units":6,"use_by_date":"2026-04-01"})";

// The pass check's answer for the scene.
std::string Resolution(MealPlanState state) {
  // Grows as a list of members: this first part has no leading comma, each later one brings its
  // own, and the braces are added at the end.
  std::string members = R"("store_id":42,"resolution_token":"t","timezone":"Africa/Lagos")";
  const auto customer = [&](std::string_view name) {
    members += fmt::format(R"(,"customer":{{"id":5,"name":"{}"}})", name);
  };
  switch (state) {
    case MealPlanState::kCheckIn:
    // kUnsaved shares this answer because the action it fails to save is the check-in.
    case MealPlanState::kUnsaved:
      customer("Chioma Eze");
      members += R"(,"occurrence":)" + Meal("occ-1", R"("check_in")");
      break;
    case MealPlanState::kHandoverCustomer:
    case MealPlanState::kHandedOver:
      customer("Chioma Eze");
      members += R"(,"occurrence":)" + Meal("occ-1", R"("handover")", R"("checked_in_at":"2026-03-05T11:52:00+01:00")");
      break;
    case MealPlanState::kHandoverOther:
      // The collector is typed: no name to start from.
      customer("");
      members += R"(,"occurrence":)" + Meal("occ-1", R"("handover")", R"("checked_in_at":"2026-03-05T11:52:00+01:00")");
      break;
    // The ready time sits on the channel here. Its 12:40 returns in the consent text that prepare
    // clicks, so the two must change together.
    case MealPlanState::kWalkInFixed:
      customer("Chioma Eze");
      members += fmt::format(
          R"(,{},"allowed_actions":["walk_in"],"default_fulfillment_channel_id":11,)"
          R"("fulfillment_channels":[{{"id":11,"name":"Front counter","location":"Ground floor",)"
          R"("estimated_ready_at":"2026-03-05T12:40:00+01:00"}}],)"
          R"("eligible_selections":[{{"selection_id":"fixed:1","name":"Jollof rice","quantity":"1","unit":"plate","available":true}},)"
          R"({{"selection_id":"fixed:2","name":"Fried plantain","quantity":"1","unit":"portion","available":true}}])",
          kSubscription);
      break;
    // Here the ready time, 12:45, stands beside the channels instead of inside one. The second
    // channel has no location and the third dish is unavailable, so those cases show too.
    case MealPlanState::kWalkInFree:
      customer("Chioma Eze");
      members += fmt::format(
          R"(,{},"allowed_actions":["walk_in"],"default_fulfillment_channel_id":11,)"
          R"("estimated_ready_at":"2026-03-05T12:45:00+01:00","fulfillment_channels":[)"
          R"({{"id":11,"name":"Front counter","location":"Ground floor"}},{{"id":12,"name":"Drive-through"}}],)"
          R"("eligible_selections":[{{"selection_id":"s1","menu_version_id":"m1","name":"Egusi soup","quantity":"1","unit":"bowl","available":true}},)"
          R"({{"selection_id":"s2","menu_version_id":"m1","name":"Pounded yam","quantity":"1","unit":"wrap","available":true}},)"
          R"({{"selection_id":"s3","menu_version_id":"m1","name":"Moi moi","quantity":"1","unit":"piece","available":false}}])",
          kSubscription);
      break;
    // Offers release next to check_in; the scenes that press "Send to kitchen" depend on it.
    default:
      customer("Chioma Eze");
      members += R"(,"occurrence":)" + Meal("occ-1", R"("check_in","release")");
      break;
  }
  return "{" + members + "}";
}

// What the meal's action answers in the scene.
fakes::Reply ActionReply(MealPlanState state) {
  switch (state) {
    case MealPlanState::kNoAnswer:
      // The connection is dropped, so the panel gets no HTTP status at all.
      return fakes::Reply{.drop = true};
    case MealPlanState::kRefused:
      // A refusal with a code alone; the next case also brings a message.
      return JsonReply(R"({"code":"version_conflict"})", 409);
    case MealPlanState::kRefusedUncleared:
      return JsonReply(R"({"code":"not_allowed","message":"This meal was already sent."})", 400);
    case MealPlanState::kHandedOver:
      return JsonReply(Meal("occ-1", "", R"("execution_status":"handed_over","received_at":"2026-03-05T12:21:00+01:00","recipient_name":"Chioma Eze")"));
    // Success, also for kDoneUncleared and kUnconfirmed: what sets those apart lies in the
    // database, not in the reply.
    default:
      return JsonReply(Meal("occ-1", "", R"("execution_status":"queued","incoming_entry_id":"ent-3")"));
  }
}

}  // namespace

std::span<const MealPlanScene> MealPlanScenes() { return kMealPlanScenes; }

Result<std::unique_ptr<MealPlanStage>> MealPlanStage::New(const MealPlanScene& scene, const StageLook& look) {
  std::unique_ptr<MealPlanStage> s(new MealPlanStage());
  s->state_ = scene.state;
  auto stage = ScreenStage::New(scene.sizeDp, look);
  if (!stage) return Fail(stage.error());
  s->stage_ = std::move(*stage);
  s->world_ = std::make_unique<incoming::testing::BackendWorld>();
  if (!s->world_->Ready()) return FailWrap(s->world_->Ready().error(), "meal-plan stage");
  if (auto paired = s->world_->Pair(); !paired) return FailWrap(paired.error(), "pair");
  s->staff_ = std::make_unique<incoming::testing::StaffSignIn>(*s->world_);
  if (!s->staff_->Ready()) return FailWrap(s->staff_->Ready().error(), "sign-in");
  // The same user and store that journal writes into its requests, so the stored ones belong to
  // the staff member signed in here.
  s->staff_->SignIn("uid-ada", "42");
  fakes::HttpFake& server = s->world_->Server();
  server.Script("GET", kPlans + "subscriptions/", {JsonReply(std::string(kSubscribers))});
  // Only kDanger has its pass refused; each other state gets a resolved pass, even if its steps
  // never check one.
  server.Script("POST", kPlans + "passes/resolve/",
                {scene.state == MealPlanState::kDanger
                     ? JsonReply(R"({"code":"invalid_pass","message":"Pass not recognised"})", 400)
                     : JsonReply(Resolution(scene.state))});
  // All three actions on occ-1 get the same reply, so the scene's outcome does not depend on which
  // button it presses.
  for (std::string_view action : {"release", "check-in", "handover"}) {
    server.Script("POST", fmt::format("{}occurrences/occ-1/actions/{}/", kPlans, action), {ActionReply(scene.state)});
  }
  // The meals of the requests that journal stores for kTwoPending and kConfirmed; a retry of
  // either is answered as queued.
  for (std::string_view earlier : {"occ-2", "occ-3"}) {
    server.Script("POST", fmt::format("{}occurrences/{}/actions/release/", kPlans, earlier),
                  {JsonReply(Meal(earlier, "", R"("execution_status":"queued")"))});
  }
  // The scheduled_commerce member ties this order to a meal, for the scene that verifies a
  // collection from the order itself.
  server.Script("GET", incoming::testing::DetailPath(kOrderID),
                {JsonReply(Order{.id = std::string(kOrderID), .customer = "Chioma Eze"}.DetailJSON(
                    R"("scheduled_commerce":{"occurrence_id":"occ-7","service_kind":"meal_plan"})"))});
  server.Script("GET", incoming::testing::TimelinePath(kOrderID), {JsonReply("[]")});
  // The busy scene keeps its check waiting; the others run theirs on the frame thread.
  if (scene.state == MealPlanState::kBusy) s->tasks_ = std::make_unique<shell::testing::HeldTasks>();
  // tasks_ is set for the busy scene alone and stays null otherwise.
  clock::TaskRunner& tasks = s->tasks_ ? *s->tasks_ : s->stage_->FrameTasks();
  s->panel_ = incoming::NewPanel({.module = s->world_->Module(),
                                  .bus = s->world_->Bus(),
                                  .window = &s->stage_->Host(),
                                  .tasks = &tasks,
                                  .authModule = s->staff_->Module()});
  s->stage_->App().RegisterPanel(s->panel_);
  // A second way into the panel registered above: what the driver clicks, the window then shows.
  s->driver_ = toolkit::testing::Headless::New({.sizeDp = scene.sizeDp, .density = look.density});
  return s;
}

// The window goes first, so nothing draws the panel once it is cleaned up. panel_ is null if New
// failed early.
MealPlanStage::~MealPlanStage() {
  stage_.reset();
  if (panel_) panel_->Cleanup();
}

void MealPlanStage::frame() { (void)driver_->Frame([&](toolkit::Context& ctx) { panel_->Layout(ctx, driver_->theme()); }); }

void MealPlanStage::click(std::string_view text) {
  ClickText(*driver_, [&](toolkit::Context& ctx) { panel_->Layout(ctx, driver_->theme()); }, text);
}

// Finds the field by its hint text, so it works only while the field is still empty.
void MealPlanStage::type(std::string_view hint, const std::string& text) {
  click(hint);
  driver_->Text(text);
  frame();
}

// Stores a release request as if an earlier attempt had left it behind unanswered. It goes through
// the module's own cache, so the panel finds it like one of its own.
Status MealPlanStage::journal(std::string_view occurrenceID, std::string label) {
  auto request = incoming_orders::NewScheduledRequest(
      "uid-ada", "42", fmt::format("occurrences/{}/actions/release", occurrenceID),
      R"({"resolution_token":"t","idempotency_key":"6f1c0b7e-1d2a-4c55-9a43-0d3f8a1e2b77","expected_version":3})");
  if (!request) return Fail(request.error());
  request->Label = std::move(label);
  return world_->Module()->Cache()->SaveScheduledRequest(Context::Background(), *request);
}

void MealPlanStage::sql(std::string_view statement) { (void)world_->DB()->Exec(Context::Background(), statement); }

// Types without clicking a field first, so the scan view must already be open with its input
// focused. The frame in between lets the panel take the digits before the button is pressed.
void MealPlanStage::checkPass() {
  driver_->Text("482 913");
  frame();
  click("Check pass");
  frame();
}

// The database is prepared before the first click, since opening the scan view already looks at
// the stored requests.
void MealPlanStage::prepare() {
  switch (state_) {
    case MealPlanState::kTwoPending:
    case MealPlanState::kConfirmed:
      (void)journal("occ-2", "Send to kitchen · Bola Ade");
      (void)journal("occ-3", state_ == MealPlanState::kConfirmed ? "" : "Send to kitchen · Emeka Obi");
      break;
    case MealPlanState::kUnconfirmed:
      (void)journal("occ-1", "Send to kitchen · Chioma Eze");
      break;
    case MealPlanState::kRefusedUncleared:
    case MealPlanState::kDoneUncleared:
      // Lets a request be saved but aborts its deletion, so it stays behind after the backend has
      // answered. The key pattern leaves other settings alone.
      sql("CREATE TRIGGER keep_journal BEFORE DELETE ON settings WHEN OLD.key LIKE 'scheduled-request:%' "
          "BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END");
      break;
    case MealPlanState::kUnsaved:
      // The reverse case: the request cannot be stored in the first place.
      sql("CREATE TRIGGER full_disk BEFORE INSERT ON settings WHEN NEW.key LIKE 'scheduled-request:%' "
          "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
      break;
    case MealPlanState::kJournalUnreadable:
      // The table is away only while the scan view opens, so that read fails, and it is back
      // before the shot.
      sql("ALTER TABLE settings RENAME TO settings_away");
      click("Scan meal pass");
      sql("ALTER TABLE settings_away RENAME TO settings");
      return;
    default:
      break;
  }
  // Compares by enum order: states from kRelease on need a checked pass, except the two that
  // return before checkPass. A new state must be placed on the right side of kRelease.
  if (state_ >= MealPlanState::kRelease) {
    click("Scan meal pass");
    // Opening the view is enough, as the two stored requests are what this state shows.
    if (state_ == MealPlanState::kTwoPending) return;
    if (state_ == MealPlanState::kConfirmed) {
      click("Retry");
      return;
    }
    checkPass();
    switch (state_) {
      case MealPlanState::kHandoverOther:
        // The typed name becomes part of the statement clicked next, so both strings must match.
        type("Name of the person collecting", "Tolu Adeyemi");
        click("Tolu Adeyemi is collecting for Chioma Eze and has received the meal");
        break;
      case MealPlanState::kWalkInFixed:
        click("Customer is happy to wait until about 12:40");
        break;
      case MealPlanState::kWalkInFree:
        // The label is put together from the scripted dish: quantity 1, unit bowl, its name, and
        // an allergen note, as the selection carries no allergen data.
        click("Add · 1 bowl · Egusi soup · Allergen information unavailable");
        click("Customer is happy to wait until about 12:45");
        break;
      case MealPlanState::kCheckIn:
      case MealPlanState::kUnsaved:
        // kCheckIn stops with the button on offer; kUnsaved presses it and meets the insert
        // trigger.
        if (state_ == MealPlanState::kUnsaved) click("Check in");
        break;
      case MealPlanState::kHandedOver:
        click("Hand over to Chioma Eze");
        break;
      // Six outcomes from one press: the reply, the delete trigger or the stored occ-1 request
      // makes the difference.
      case MealPlanState::kSent:
      case MealPlanState::kNoAnswer:
      case MealPlanState::kRefused:
      case MealPlanState::kRefusedUncleared:
      case MealPlanState::kDoneUncleared:
      case MealPlanState::kUnconfirmed:
        click("Send to kitchen");
        break;
      default:
        break;
    }
    frame();
    return;
  }
  if (state_ == MealPlanState::kScanForOrder) {
    // Loads the order's detail first, since the button clicked next comes from it.
    panel_->fetchDetail(std::string(kOrderID));
    click("Verify collection");
    return;
  }
  click("Scan meal pass");
  switch (state_) {
    case MealPlanState::kManagerMatches:
      type("Customer name or phone number", "ada");
      click("Find customer");
      // Built from the second scripted subscriber: the last four digits of 0803 555 0101, the
      // plan's name and the 1 unit left.
      click("Adaeze Nwosu · •••0101 · Dinner plan · 1 meal left");
      click("I checked the customer's ID myself");
      break;
    case MealPlanState::kManagerTypedID:
      click("Enter an ID from Ostrel instead");
      click("Meal plan ID");
      type("Paste the ID", "sub-8f3e2c");
      type("How did you check their ID? (e.g. driver's licence)", "Driver's licence, photo matches");
      break;
    case MealPlanState::kBusy:
    case MealPlanState::kInfo:
    case MealPlanState::kDanger:
      // The steps are the same for all three; kBusy stays waiting because its tasks are held, and
      // kDanger is refused by the backend.
      driver_->Text(state_ == MealPlanState::kBusy ? "123 456" : "482 913");
      frame();
      click("Check pass");
      frame();
      break;
    case MealPlanState::kWarning:
      // Pressed with nothing typed, which is what brings the warning.
      click("Check pass");
      break;
    default:
      break;
  }
}

Result<print::Image> MealPlanStage::Shoot(bool dark) {
  // The steps run when ShootScreen calls back, not in New, so a new stage has not yet reached its
  // state.
  return stage_->ShootScreen("tools", "incoming_orders", dark, [&] { prepare(); });
}

}  // namespace qb::screens
