#include "tests/screens/mealplan_scenes.h"

#include <string>

#include "internal/ui/panels/incoming/panel.h"
#include "internal/ui/panels/incoming/testing/backend_world.h"
#include "internal/ui/panels/incoming/testing/staff_sign_in.h"
#include "internal/ui/shell/app_window.h"
#include "internal/ui/shell/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/screens/click_text.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {

namespace {

using incoming::testing::JsonReply;
using incoming::testing::Order;

constexpr MealPlanScene kMealPlanScenes[] = {
    {"mealplan-scan", MealPlanState::kScan},
    {"mealplan-scan-for-order", MealPlanState::kScanForOrder},
    {"mealplan-manager-matches", MealPlanState::kManagerMatches},
    {"mealplan-manager-typed-id", MealPlanState::kManagerTypedID},
    {"mealplan-busy", MealPlanState::kBusy},
    {"mealplan-banner-info", MealPlanState::kInfo},
    {"mealplan-banner-warning", MealPlanState::kWarning},
    {"mealplan-banner-danger", MealPlanState::kDanger},
};

constexpr std::string_view kOrderID = "1042";
const std::string kPlans = "/v1/api/plans/42/";

constexpr std::string_view kSubscribers =
    R"([{"id":"sub-1","customer":{"id":1,"name":"Ada Obi","phone_number":"+234 801 234 5678"},"plan":{"name":"Lunch plan"},"available_units":4},)"
    R"({"id":"sub-2","customer":{"id":2,"name":"Adaeze Nwosu","phone_number":"0803 555 0101"},"plan":{"name":"Dinner plan"},"available_units":1},)"
    R"({"id":"sub-3","customer":{"id":3,"name":"Adamu Bello","phone_number":"12"},"plan":{"name":"Lunch plan"},"available_units":0}])";

}  // namespace

std::span<const MealPlanScene> MealPlanScenes() { return kMealPlanScenes; }

Result<std::unique_ptr<MealPlanStage>> MealPlanStage::New(const MealPlanScene& scene, float density) {
  std::unique_ptr<MealPlanStage> s(new MealPlanStage());
  s->state_ = scene.state;
  auto stage = ScreenStage::New(scene.sizeDp, density);
  if (!stage) return Fail(stage.error());
  s->stage_ = std::move(*stage);
  s->world_ = std::make_unique<incoming::testing::BackendWorld>();
  if (!s->world_->Ready()) return FailWrap(s->world_->Ready().error(), "meal-plan stage");
  if (auto paired = s->world_->Pair(); !paired) return FailWrap(paired.error(), "pair");
  s->staff_ = std::make_unique<incoming::testing::StaffSignIn>(*s->world_);
  if (!s->staff_->Ready()) return FailWrap(s->staff_->Ready().error(), "sign-in");
  s->staff_->SignIn("uid-ada", "42");
  fakes::HttpFake& server = s->world_->Server();
  server.Script("GET", kPlans + "subscriptions/", {JsonReply(std::string(kSubscribers))});
  server.Script("POST", kPlans + "passes/resolve/",
                {scene.state == MealPlanState::kDanger
                     ? JsonReply(R"({"code":"invalid_pass","message":"Pass not recognised"})", 400)
                     : JsonReply(R"({"store_id":42,"resolution_token":"t","customer":{"id":5,"name":"Chioma Eze"}})")});
  server.Script("GET", incoming::testing::DetailPath(kOrderID),
                {JsonReply(Order{.id = std::string(kOrderID), .customer = "Chioma Eze"}.DetailJSON(
                    R"("scheduled_commerce":{"occurrence_id":"occ-7","service_kind":"meal_plan"})"))});
  server.Script("GET", incoming::testing::TimelinePath(kOrderID), {JsonReply("[]")});
  // The busy scene keeps its check waiting; the others run theirs on the frame thread.
  if (scene.state == MealPlanState::kBusy) s->tasks_ = std::make_unique<shell::testing::HeldTasks>();
  clock::TaskRunner& tasks = s->tasks_ ? *s->tasks_ : s->stage_->FrameTasks();
  s->panel_ = incoming::NewPanel({.module = s->world_->Module(),
                                  .bus = s->world_->Bus(),
                                  .window = &s->stage_->Host(),
                                  .tasks = &tasks,
                                  .authModule = s->staff_->Module()});
  s->stage_->App().RegisterPanel(s->panel_);
  s->driver_ = toolkit::testing::Headless::New({.sizeDp = scene.sizeDp, .density = density});
  return s;
}

MealPlanStage::~MealPlanStage() {
  stage_.reset();
  if (panel_) panel_->Cleanup();
}

void MealPlanStage::frame() { (void)driver_->Frame([&](toolkit::Context& ctx) { panel_->Layout(ctx, driver_->theme()); }); }

void MealPlanStage::click(std::string_view text) {
  ClickText(*driver_, [&](toolkit::Context& ctx) { panel_->Layout(ctx, driver_->theme()); }, text);
}

void MealPlanStage::type(std::string_view hint, const std::string& text) {
  click(hint);
  driver_->Text(text);
  frame();
}

void MealPlanStage::prepare() {
  if (state_ == MealPlanState::kScanForOrder) {
    panel_->fetchDetail(std::string(kOrderID));
    click("Verify collection");
    return;
  }
  click("Scan meal pass");
  switch (state_) {
    case MealPlanState::kManagerMatches:
      type("Customer name or phone number", "ada");
      click("Find customer");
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
      driver_->Text(state_ == MealPlanState::kBusy ? "123 456" : "482 913");
      frame();
      click("Check pass");
      frame();
      break;
    case MealPlanState::kWarning:
      click("Check pass");
      break;
    case MealPlanState::kScan:
    case MealPlanState::kScanForOrder:
      break;
  }
}

Result<print::Image> MealPlanStage::Shoot(bool dark) {
  return stage_->ShootScreen("tools", "incoming_orders", dark, [&] { prepare(); });
}

}  // namespace qb::screens
