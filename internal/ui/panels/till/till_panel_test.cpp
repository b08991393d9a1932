/*
 * Checks the till screen through what it draws and what it sends. A test scripts the fake server's
 * answers, draws frames, clicks and types by the text on screen, and reads back the texts and the
 * recorded requests. Background tasks are held until a test runs them, so it decides in which
 * order loads and submissions end; a result shows after one more frame, because the screen takes
 * results up at a frame's start. The amount tests run one table of typed texts through the three
 * forms.
 */
#include "internal/ui/panels/till/till_panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "internal/modules/auth/module.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/till/service.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/till/testing/screen_driver.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::till_panel {
namespace {

using connect::testing::Json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using toolkit::DrawnItem;

// In these paths 42 is the ID of the store that SelectStore sets, and s-open in the close path is
// the ID in kOpenShift, so a change to either must be made here too.
constexpr const char* kMyShifts = "/v1/api/cash-shifts/42/my-shifts/";
constexpr const char* kRegisters = "/v1/api/cash-registers/42/";
constexpr const char* kOpen = "/v1/api/cash-shifts/42/";
constexpr const char* kClose = "/v1/api/cash-shifts/42/s-open/close/";
constexpr const char* kDrop = "/v1/api/safe-drops/42/";

constexpr const char* kOpenShift = R"({"id": "s-open", "status": "OPEN",
  "cash_register": {"id": "r-1", "register_number": "1"},
  "opening_float": "50.00", "expected_cash": "1250.50", "total_sales": "1200.50", "total_safe_drops": "0.00",
  "opened_at": "2026-11-18T08:00:00Z"})";
// Fills all the lines that the details test expects. The variance is counted less expected cash:
// 312.50 - 300.00 = 12.50.
constexpr const char* kOverShift = R"({"id": "s-over", "status": "CLOSED",
  "cash_register": {"id": "r-2", "register_number": "2"},
  "opening_float": "50.00", "expected_cash": "300.00", "actual_cash": "312.50", "variance": "12.50",
  "variance_status": "OVER", "total_sales": "250.00", "total_safe_drops": "0.00",
  "opened_at": "2026-11-17T08:00:00Z", "closed_at": "2026-11-17T17:30:00Z"})";
// Lacks a register, a close time and totals, so that its row title is the status alone and its
// details have no Closed line. The variance is 300.00 - 1800.00 = -1500.00.
constexpr const char* kShortShift = R"({"id": "s-short", "status": "CLOSED",
  "opening_float": "50.00", "expected_cash": "1800.00", "actual_cash": "300.00", "variance": "-1500.00",
  "variance_status": "SHORT", "opened_at": "2026-11-16T08:00:00Z"})";
// The lower-case status does not count as OVER, so the row reads "Balanced" although the variance
// is 4.00. The time has 15 characters, too few to be reformatted, and the row shows it as it is.
constexpr const char* kLowerCaseShift = R"({"id": "s-lower", "status": "CLOSED",
  "variance": "4.00", "variance_status": "over", "opened_at": "2026-11-15T08:0"})";

// Wraps the items as a result list. The separator is chosen by the last character so far: after
// "[" there is none, after an item it is a comma and a space, so A and B give {"results": [A, B]}
// and no items give an empty list.
std::string Results(std::initializer_list<const char*> items) {
  std::string body = R"({"results": [)";
  for (const char* item : items) body += std::string(body.back() == '[' ? "" : ", ") + item;
  return body + "]}";
}

class TillPanelTest : public connect::testing::ClientTest {
 protected:
  // The session and store are set before the first frame, because the service needs the store for
  // its calls and the panel for its currency. The empty list scripted last is what a test gets
  // unless it scripts its own; one scripted answer serves both requests of a load.
  void SetUp() override {
    ClientTest::SetUp();
    SignIn();
    SelectStore();
    service_ = std::make_shared<till::Service>(state_, client_, log_.Logger());
    panel_ = NewTillPanel({.module = checkout::NewModule(auth::NewModule(state_), nullptr),
                           .service = service_,
                           .window = driver_.get(),
                           .tasks = &tasks_,
                           .logger = log_.Logger()});
    server_->Script("GET", kMyShifts, {Json(200, Results({}))});
  }
  void SelectStore() {
    state_->SetSession("session-1", auth::UserInfo{.ID = "7", .FirstName = "Ada"},
                       auth::StoreInfo{.ID = "42", .Name = "Store", .Currency = "NGN"});
  }

  void Frame() { ASSERT_TRUE(screen_.Frame()); }
  // Runs what the screen handed to its tasks and shows what they brought.
  void Settle() {
    // The first frame starts a load if one is due, RunAll ends the held tasks, and the second
    // frame applies their results. A load started by that second frame stays held.
    Frame();
    tasks_.RunAll();
    Frame();
  }
  std::vector<std::string> Texts() const { return screen_.Texts(); }
  bool Shows(std::string_view text) const { return screen_.Shows(text); }
  std::optional<DrawnItem> Drawn(std::string_view text) const { return screen_.Drawn(text); }
  void Click(std::string_view text) {
    auto clicked = screen_.Click(text);
    ASSERT_TRUE(clicked) << clicked.error().Message();
  }
  void Type(std::string_view label, const std::string& text) {
    auto typed = screen_.Type(label, text);
    ASSERT_TRUE(typed) << typed.error().Message();
  }
  std::vector<fakes::RecordedRequest> Posts(const std::string& path) const {
    std::vector<fakes::RecordedRequest> posts;
    for (const auto& request : RequestsTo(path)) {
      if (request.method == "POST") posts.push_back(request);
    }
    return posts;
  }
  // The home view with the open shift and a closed one loaded.
  void ShowOpenShift() {
    // Also works later in a test, when a load is due or held: the answer is scripted before Settle
    // runs it. After a successful close, for instance, the reload is held and brings this open
    // shift.
    server_->Script("GET", kMyShifts, {Json(200, Results({kOpenShift, kOverShift}))});
    Settle();
    ASSERT_TRUE(Shows("Shift Active"));
  }

  // The order of these members matters. screen_ is built from *driver_, so driver_ comes first,
  // and members are destroyed in reverse, so the panel goes before the tasks and the host it
  // refers to. The closure looks panel_ up when a frame is drawn, which is why SetUp may fill it
  // later.
  std::unique_ptr<toolkit::testing::Headless> driver_ = toolkit::testing::Headless::New({.sizeDp = {1100, 800}});
  shell::testing::HeldTasks tasks_;
  std::shared_ptr<auth::AuthState> state_ = auth::NewAuthState();
  std::shared_ptr<till::Service> service_;
  std::shared_ptr<TillPanel> panel_;
  testing::ScreenDriver screen_{*driver_, [this](toolkit::Context& ctx) { panel_->Layout(ctx, driver_->theme()); }};
};

TEST_F(TillPanelTest, IsTheTillScreen) {
  EXPECT_EQ(panel_->ID(), "till");
  EXPECT_EQ(panel_->Title(), "Till");
  EXPECT_EQ(panel_->Icon(), "");
  EXPECT_NE(dynamic_cast<shell::Refreshable*>(panel_.get()), nullptr);
}

TEST_F(TillPanelTest, TheFirstFrameAndEachRefreshLoadOnce) {
  Frame();
  EXPECT_EQ(tasks_.Held(), 1u) << "the first frame loads";
  Frame();
  EXPECT_EQ(tasks_.Held(), 1u) << "and only the first";
  EXPECT_TRUE(Shows("Loading recent shifts…"));

  // Two refreshes during the load bring one more load, once it has ended.
  panel_->Refresh();
  Frame();
  panel_->Refresh();
  Frame();
  EXPECT_EQ(tasks_.Held(), 1u);
  tasks_.RunAt(0);
  // This frame applies the finished load, which clears loading_; as the refreshes had cleared
  // loaded_, the same frame starts the one further load.
  Frame();
  EXPECT_EQ(tasks_.Held(), 1u);
  tasks_.RunAt(0);
  Frame();
  EXPECT_EQ(tasks_.Held(), 0u);
  // A load asks for the list twice: once for the open shift, once for the rows.
  EXPECT_EQ(RequestsTo(kMyShifts).size(), 4u);
  EXPECT_TRUE(Shows("No recent shifts"));
  EXPECT_TRUE(Shows("No active shift"));
}

TEST_F(TillPanelTest, ThePreviewDrawsHomeAsItStands) {
  auto preview = [&] {
    auto frame = driver_->Frame([&](toolkit::Context& ctx) { panel_->LayoutHomeForPreview(ctx, driver_->theme()); });
    ASSERT_TRUE(frame) << frame.error().Message();
  };
  preview();
  EXPECT_EQ(tasks_.Held(), 0u) << "no load";
  EXPECT_TRUE(Shows("No active shift"));
  EXPECT_TRUE(Shows("No recent shifts"));

  server_->Script("GET", kMyShifts, {Json(200, Results({kOpenShift}))});
  Frame();
  tasks_.RunAll();
  preview();
  EXPECT_FALSE(Shows("Shift Active")) << "the staged load waits for the screen's own frame";
  Frame();
  preview();
  EXPECT_TRUE(Shows("Shift Active"));
}

TEST_F(TillPanelTest, TheNewestLoadWins) {
  // The older of two loads that finishes last is dropped, and the screen
  // waits for the newest.
  Settle();
  // Answers are used in the order the requests are made, not in the order the loads were started.
  // Two go to a load, so the first pair belongs to whichever task runs first.
  server_->Script("GET", kMyShifts,
                  {Json(200, Results({})), Json(200, Results({})), Json(200, Results({kOpenShift})),
                   Json(200, Results({kOpenShift}))});
  Click("Refresh");
  Click("Refresh");
  ASSERT_EQ(tasks_.Held(), 2u);
  // Held tasks keep their starting order, so index 1 is the newer load. It is applied and its slot
  // emptied in the next frame; the older one is then staged into an empty slot, and the generation
  // check in applyStaged drops it.
  tasks_.RunAt(1);  // the newer: no shifts
  Frame();
  EXPECT_TRUE(Shows("No active shift"));
  EXPECT_TRUE(Shows("No recent shifts")) << "the newest load has ended";
  tasks_.RunAt(0);  // the older, with the shift still open
  Frame();
  EXPECT_TRUE(Shows("No active shift"));
  EXPECT_FALSE(Shows("Shift Active"));

  server_->Script("GET", kMyShifts,
                  {Json(200, Results({kOpenShift})), Json(200, Results({kOpenShift})), Json(200, Results({})),
                   Json(200, Results({}))});
  Click("Refresh");
  Click("Refresh");
  // Now the older load comes first. It is taken and dropped, and loading_ stays set, so with no
  // rows the loading text remains.
  tasks_.RunAt(0);  // the older finishes first: still loading
  Frame();
  EXPECT_TRUE(Shows("Loading recent shifts…"));
  EXPECT_FALSE(Shows("Shift Active"));
  tasks_.RunAt(0);
  Frame();
  EXPECT_TRUE(Shows("No recent shifts"));
}

// Sales are taken with no shift open: the card says what a shift is for.
TEST_F(TillPanelTest, WithNoShiftTheCardSaysAShiftCountsTheDrawer) {
  Settle();
  const std::vector<std::string> texts = Texts();
  // One assertion covers both searches: were the heading missing, the first search would give the
  // end, the second would stop there too, and the check on its result would fail.
  auto from = std::find(texts.begin(), texts.end(), "No active shift");
  auto to = std::find(from, texts.end(), "Open Shift");
  ASSERT_NE(to, texts.end());
  std::string copy;
  for (auto line = from + 1; line != to; ++line) copy += *line + " ";
  EXPECT_THAT(copy, HasSubstr("count the cash drawer"));
  EXPECT_THAT(copy, Not(HasSubstr("accepting cash")));
}

TEST_F(TillPanelTest, TheHistoryShowsEachShiftsResult) {
  server_->Script("GET", kMyShifts, {Json(200, Results({kOpenShift, kOverShift, kShortShift, kLowerCaseShift}))});
  Settle();
  const std::vector<std::string> texts = Texts();
  // This sentence is the last text above the rows, so what follows it is the history alone.
  auto from = std::find(texts.begin(), texts.end(), "Review cash shifts completed on this terminal.");
  ASSERT_NE(from, texts.end());
  EXPECT_THAT(std::vector<std::string>(from + 1, texts.end()),
              ElementsAre("Register 2 · CLOSED", "2026-11-17 08:00", "Over ₦12.50",  // not the open shift
                          "CLOSED", "2026-11-16 08:00", "Short ₦-1,500.00",          //
                          "CLOSED", "2026-11-15T08:0", "Balanced"));                 // 15 characters: unchanged
  EXPECT_EQ(Drawn("Over ₦12.50")->color, components::StatusWarning);
  EXPECT_EQ(Drawn("Short ₦-1,500.00")->color, components::StatusDanger);
  EXPECT_EQ(Drawn("Balanced")->color, components::StatusSuccess);

  // The status card of the open shift.
  EXPECT_TRUE(Shows("Register: 1"));
  EXPECT_TRUE(Shows("Expected: ₦1,250.50"));
  EXPECT_TRUE(Shows("Float: ₦50.00"));

  // The rows stay while a reload is under way.
  Click("Refresh");
  EXPECT_TRUE(Shows("Over ₦12.50"));
  EXPECT_FALSE(Shows("Loading recent shifts…"));
}

TEST_F(TillPanelTest, ARowOpensItsDetailsWhichLaterLoadsLeave) {
  server_->Script("GET", kMyShifts, {Json(200, Results({kOpenShift, kOverShift, kShortShift}))});
  Settle();
  Click("Register 2 · CLOSED");
  ASSERT_TRUE(Shows("Shift Details"));
  const std::vector<std::string> texts = Texts();
  auto from = std::find(texts.begin(), texts.end(), "Shift Details");
  EXPECT_THAT(std::vector<std::string>(from + 1, texts.end()),
              ElementsAre("Status", "CLOSED", "Opened", "2026-11-17 08:00", "Closed", "2026-11-17 17:30",
                          "Opening Float", "₦50.00", "Expected Cash", "₦300.00", "Counted Cash", "₦312.50",
                          "Variance (OVER)", "₦12.50", "Total Sales", "₦250.00", "Total Safe Drops", "₦0.00"));
  // The value stands at the far right.
  EXPECT_GT(Drawn("₦312.50")->rect.x1, driver_->SizePx().x - 40);

  Click("← Back");
  // The exact text picks the short shift: the other row's title is "Register 2 · CLOSED".
  Click("CLOSED");
  // The labels that show are collected in the order asked, so one comparison proves both the lines
  // present and the missing Closed line. Totals absent from the answer still have their lines.
  std::vector<std::string> labels;
  for (const char* label : {"Status", "Opened", "Closed", "Opening Float", "Expected Cash", "Counted Cash",
                            "Total Sales", "Total Safe Drops"}) {
    if (Shows(label)) labels.push_back(label);
  }
  EXPECT_THAT(labels, ElementsAre("Status", "Opened", "Opening Float", "Expected Cash", "Counted Cash", "Total Sales",
                                  "Total Safe Drops"))
      << "no close time: no line for it";
  Click("← Back");
  EXPECT_TRUE(Shows("Recent shifts"));
}

TEST_F(TillPanelTest, RegistersFillTheOpenForm) {
  // None: the form says so, and opening is refused without a request.
  server_->Script("GET", kRegisters, {Json(200, Results({}))});
  Settle();
  // This click is on the home view and opens the form, which starts the fetch; the next "Open
  // Shift" below is the form's submit.
  Click("Open Shift");
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(Shows("No registers found. Please set up registers in the Ostrel."));
  Type("Opening Float", "50");
  Click("Open Shift");
  EXPECT_TRUE(Shows("Please select a register"));
  EXPECT_THAT(Posts(kOpen), IsEmpty());

  // The first register's default float replaces what was typed, on each
  // fetch; a pill leaves the field alone.
  server_->Script("GET", kRegisters,
                  {Json(200, Results({R"({"id": "r-1", "register_number": "1", "default_opening_float": "75.00"})",
                                      R"({"id": "r-2", "register_number": "2", "default_opening_float": "20.00"})"}))});
  Click("Cancel");
  Click("Open Shift");
  Type("Opening Float", "12");
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(Shows("75.00"));
  EXPECT_FALSE(Shows("12"));
  // Selects register 2 by its pill. Its own default of 20.00 is not filled in; the request below
  // carries r-2 with the float typed.
  Click("2");
  EXPECT_TRUE(Shows("75.00"));
  Type("Opening Float", "30");
  server_->Script("POST", kOpen, {Json(400, R"({"message": "Register busy"})")});
  Click("Open Shift");
  tasks_.RunAll();
  Frame();
  ASSERT_EQ(Posts(kOpen).size(), 1u);
  EXPECT_EQ(Posts(kOpen)[0].body, R"({"cash_register_id":"r-2","opening_float":"30.00"})");
  EXPECT_TRUE(Shows("open shift: Register busy"));

  // A later visit fetches again: the first register is chosen, its float back.
  Click("Cancel");
  Click("Open Shift");
  Type("Opening Float", "31");
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(Shows("75.00"));

  // A failed fetch keeps the list and shows its reason.
  server_->Script("GET", kRegisters, {Json(400, R"({"message": "Registers are off"})")});
  Click("Cancel");
  Click("Open Shift");
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(Shows("Failed to load registers: list registers: Registers are off"));
  EXPECT_TRUE(Shows("2"));
}

// The fetch stays held for the whole test, so the list is empty and the selected index 0 is
// outside it. The register is checked before the amount, so a valid 50 does not help.
TEST_F(TillPanelTest, OpenShiftBeforeTheFirstFetchEndsIsRefused) {
  Settle();
  Click("Open Shift");
  Type("Opening Float", "50");
  Click("Open Shift");
  EXPECT_TRUE(Shows("Please select a register"));
  EXPECT_TRUE(Shows("No registers found. Please set up registers in the Ostrel."));
  EXPECT_THAT(Posts(kOpen), IsEmpty());
}

// What each amount typed gives: the form's message, or the amount sent.
struct AmountCase {
  const char* typed;
  const char* sent;         // the amount's text in the request; null when refused
  bool belowFloor = false;  // refused as too small once rounded as sent, not as no amount
};

// The texts every form refuses.
constexpr AmountCase kRefusedEverywhere[] = {
    {"", nullptr},     {"   ", nullptr}, {"1,000", nullptr},     {"abc", nullptr},          {"1e3", nullptr},
    {"0x10", nullptr}, {"inf", nullptr}, {"nan", nullptr},       {".5", nullptr},           {"5.", nullptr},
    {"--5", nullptr},  {"5 5", nullptr}, {"-50", nullptr, true}, {"-0.01", nullptr, true}, {"₦50", nullptr},
};

class TillAmountsTest : public TillPanelTest {
 protected:
  // Types each case into the field and submits the form; a refused submit
  // leaves the form with its message, an accepted one is answered with a
  // refusal by the fake, so that the form stays for the next case.
  void Check(const std::vector<AmountCase>& cases, const char* field, const char* submit, const char* message,
             const std::string& path, const char* key, const char* belowFloorMessage = nullptr) {
    server_->Script("POST", path, {Json(400, R"({"message": "refused"})")});
    for (const AmountCase& c : cases) {
      SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
      // Requests add up over the cases, so a case is judged by the change in their number.
      const std::size_t before = Posts(path).size();
      Type(field, c.typed);
      Click(submit);
      // Run for refused cases too: a task wrongly started would then send its request and the
      // count would show it.
      tasks_.RunAll();
      Frame();
      if (c.sent == nullptr) {
        // The second message is used where the form has one. So -50 expects "Invalid opening float
        // amount" for the float and "Drop amount must be at least 0.01" for the drop.
        EXPECT_TRUE(Shows(c.belowFloor && belowFloorMessage ? belowFloorMessage : message));
        EXPECT_EQ(Posts(path).size(), before);
        continue;
      }
      ASSERT_EQ(Posts(path).size(), before + 1);
      EXPECT_EQ(nlohmann::json::parse(Posts(path).back().body).at(key), c.sent);
      // submit clears errorMsg_, so the message of an earlier refused case must be gone.
      EXPECT_FALSE(Shows(message));
    }
  }
  // The refused texts come first, so that the first accepted one follows a message that it must
  // clear.
  static std::vector<AmountCase> With(std::initializer_list<AmountCase> own) {
    std::vector<AmountCase> cases(std::begin(kRefusedEverywhere), std::end(kRefusedEverywhere));
    cases.insert(cases.end(), own);
    return cases;
  }
};

// The register here has no default float, so the fetch leaves the field alone. Zero is a valid
// float, and so is 0.004, sent as 0.00; 12.345 is rounded up to 12.35.
TEST_F(TillAmountsTest, TheOpeningFloat) {
  server_->Script("GET", kRegisters, {Json(200, Results({R"({"id": "r-1", "register_number": "1"})"}))});
  Settle();
  Click("Open Shift");
  tasks_.RunAll();
  Frame();
  Check(With({{" 25 ", "25.00"},
              {"0", "0.00"},
              {"0.00", "0.00"},
              {"-0", "0.00"},
              {"+5", "5.00"},
              {"12.5", "12.50"},
              {"12.345", "12.35"},
              {"0.004", "0.00"},
              {"1000", "1000.00"}}),
        "Opening Float", "Open Shift", "Invalid opening float amount", kOpen, "opening_float");
}

// Rounding can carry into the whole part: 99.995 is sent as 100.00. A count of zero is accepted,
// unlike a drop of zero.
TEST_F(TillAmountsTest, TheCashCount) {
  ShowOpenShift();
  Click("Close Shift");
  Check(With({{"120.5", "120.50"}, {"0", "0.00"}, {" 7 ", "7.00"}, {"99.995", "100.00"}}), "Physical Cash Count",
        "Close Shift", "Invalid cash count amount", kClose, "total");
}

TEST_F(TillAmountsTest, TheDropAmount) {
  ShowOpenShift();
  Click("Safe Drop");
  // A drop is checked as it is sent, in cents: 0.004 would go out as 0.00.
  Check(With({{"0", nullptr, true},
              {"0.00", nullptr, true},
              {"-10", nullptr, true},
              {"0.004", nullptr, true},
              {"0.005", "0.01"},
              {"0.01", "0.01"},
              {"20", "20.00"}}),
        "Drop Amount", "Record Drop", "Invalid drop amount", kDrop, "amount", "Drop amount must be at least 0.01");
}

TEST_F(TillPanelTest, OpeningShowsTheShiftAndReloads) {
  server_->Script("GET", kRegisters, {Json(200, Results({R"({"id": "r-1", "register_number": "1"})"}))});
  server_->Script("POST", kOpen, {Json(201, kOpenShift)});
  Settle();
  Click("Open Shift");
  tasks_.RunAll();
  Frame();
  Type("Opening Float", "50");
  Click("Open Shift");
  EXPECT_TRUE(Shows("Opening..."));
  // Just the submission: the register fetch has been run and no load is due. Its outcome brings
  // the returned shift at once and starts the reload, which is held in its place.
  ASSERT_EQ(tasks_.Held(), 1u);
  tasks_.RunAt(0);
  Frame();
  EXPECT_TRUE(Shows("Shift Active")) << "the shift the backend returned, before the reload";
  EXPECT_EQ(tasks_.Held(), 1u) << "the reload";
  server_->Script("GET", kMyShifts, {Json(200, Results({kOpenShift, kOverShift}))});
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(Shows("Shift Active"));
  EXPECT_TRUE(Shows("Register 2 · CLOSED")) << "the reloaded history";
  EXPECT_EQ(Posts(kOpen)[0].body, R"({"cash_register_id":"r-1","opening_float":"50.00"})");
}

TEST_F(TillPanelTest, ClosingEmptiesItsFieldsAndAFailureKeepsThem) {
  ShowOpenShift();
  // A refusal first, then a success. The screen does not use the shift in the success body: on a
  // close it empties its current shift whatever comes back, so the status OPEN in it has no
  // effect.
  server_->Script("POST", kClose, {Json(400, R"({"message": "Count again"})"), Json(200, kOpenShift)});
  Click("Close Shift");
  Type("Physical Cash Count", "1240.5");
  Type("Notes (optional)", "   ");
  Click("Close Shift");
  EXPECT_TRUE(Shows("Closing..."));
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(Shows("close shift: Count again"));
  EXPECT_TRUE(Shows("1240.5"));
  EXPECT_EQ(Posts(kClose).back().body, R"({"total":"1240.50"})") << "blank notes are not sent";

  Type("Notes (optional)", "  two notes short ");
  server_->Script("GET", kMyShifts, {Json(200, Results({}))});
  Click("Close Shift");
  tasks_.RunAll();
  Frame();
  EXPECT_EQ(Posts(kClose).back().body, R"({"total":"1240.50","shift_notes":"two notes short"})");
  EXPECT_TRUE(Shows("No active shift"));
  EXPECT_FALSE(Shows("Till action failed"));
  ShowOpenShift();
  Click("Close Shift");
  EXPECT_FALSE(Shows("1240.5"));
  EXPECT_FALSE(Shows("two notes short"));
}

TEST_F(TillPanelTest, AFailureAfterCancelShowsOnHome) {
  ShowOpenShift();
  server_->Script("POST", kDrop, {Json(400, R"({"message": "Drawer locked"})")});
  Click("Safe Drop");
  Type("Drop Amount", "20");
  Type("Notes (optional)", "to safe");
  Click("Record Drop");
  // Cancel changes the view but does not stop the task, so its failure arrives on the home view
  // and shows in the banner there.
  Click("Cancel");
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(Shows("Till action failed"));
  EXPECT_TRUE(Shows("create safe drop: Drawer locked"));
  // The fields keep their texts; opening a form clears the message.
  Click("Safe Drop");
  EXPECT_TRUE(Shows("20"));
  EXPECT_TRUE(Shows("to safe"));
  EXPECT_FALSE(Shows("create safe drop: Drawer locked"));
}

TEST_F(TillPanelTest, ASafeDropIsSentOnceWhileALoadEnds) {
  ShowOpenShift();
  server_->Script("POST", kDrop, {Json(201, R"({"id": "d-1", "amount": "20.00"})")});
  Click("Refresh");  // a load under way
  Click("Safe Drop");
  Type("Drop Amount", "20");
  Click("Record Drop");
  ASSERT_EQ(tasks_.Held(), 2u);
  // The load is at index 0 since Refresh was clicked before the drop. Its end clears loading_ but
  // not submitting_, so clicks on the button are still dropped.
  tasks_.RunAt(0);  // the load ends while the drop is on its way
  Frame();
  EXPECT_TRUE(Shows("Recording..."));
  Click("Recording...");
  Click("Recording...");
  EXPECT_EQ(tasks_.Held(), 1u) << "no second drop";
  tasks_.RunAll();
  Frame();
  EXPECT_EQ(Posts(kDrop).size(), 1u);
  EXPECT_EQ(Posts(kDrop)[0].body, R"({"cash_shift_id":"s-open","amount":"20.00"})");
  EXPECT_TRUE(Shows("Recent shifts")) << "home after the drop";
  EXPECT_EQ(tasks_.Held(), 1u) << "and a reload";
  tasks_.RunAll();
  Frame();
  Click("Safe Drop");
  EXPECT_FALSE(Shows("20")) << "the drop's fields are emptied";
}

TEST_F(TillPanelTest, WithoutAStoreEveryCallFails) {
  ShowOpenShift();
  state_->Clear();
  // The form still opens because the panel keeps the shift it loaded; the store is missed when the
  // task calls the service.
  Click("Close Shift");
  Type("Physical Cash Count", "10");
  Click("Close Shift");
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(Shows("no store selected"));
  Click("Cancel");
  Click("Refresh");
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(Shows("No active shift")) << "a failed load shows no shift";
  EXPECT_TRUE(Shows("Register 2 · CLOSED")) << "and keeps the rows";
  // Load failures go to the log and not to errorMsg_, so no banner shows; a failed register fetch
  // below does show its reason.
  EXPECT_FALSE(Shows("Till action failed"));
  EXPECT_TRUE(log_.Has("failed to get current shift"));
  EXPECT_TRUE(log_.Has("failed to list my shifts"));
  Click("Open Shift");
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(Shows("Failed to load registers: no store selected"));
}

}  // namespace
}  // namespace qb::till_panel
