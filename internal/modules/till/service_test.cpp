/*
 * Tests the till service against a scripted fake HTTP server, checking what it sends, returns,
 * logs and tracks. The fixture signs in, selects store "42" and records analytics events in a
 * sink. A test scripts replies per path, calls the service, then compares request bodies, paths,
 * events or log lines. Several replies scripted for one path are served in order.
 */
#include "internal/modules/till/service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

#include "internal/modules/analytics/testing/fakes.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/connect/testing/client_fixture.h"

namespace qb::till {
namespace {

using connect::testing::Json;
using nlohmann::json;

// The opened_by object is later compared as raw text, so its spacing matters, while
// opened_by_detail is read into fields. The ID "s-2" also turns up in expected results and as the
// tracking key of opened shifts.
constexpr const char* kShift = R"({"id": "s-2", "status": "OPEN", "opened_by": {"id": 7, "name": "Ada"},
  "opened_by_detail": {"id": 7, "display_name": "Ada L.", "first_name": "Ada"},
  "cash_register": {"id": "r-1", "register_number": "1", "location": "Front", "status": "active",
                    "default_opening_float": "50.00"},
  "opening_float": "50.00", "expected_cash": "75.50", "total_sales": "25.50", "opened_at": "2026-12-16T08:00:00Z"})";

// The failure of a call, or nothing when it succeeded.
template <typename T>
std::optional<Error> Failure(const Result<T>& result) {
  if (result) return std::nullopt;
  return result.error();
}

// GoogleTest builds a new fixture for each test, so the sign-in state and the event sink start
// anew each time.
class TillServiceTest : public connect::testing::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    SignIn();
    state_->SetAnalytics(analytics::NewFacade(sink_, "device-1", "1.0.0", logging::Discard(), clock_));
    SelectStore("42");
    service_ = std::make_unique<Service>(state_, client_, log_.Logger());
  }
  void SelectStore(const std::string& id) {
    // The service takes the store from this session on every call, so a test can switch stores
    // without building a new service.
    state_->SetFirebaseUID("firebase-ada");
    state_->SetSession("session-1", auth::UserInfo{.ID = "7", .FirstName = "Ada"},
                       auth::StoreInfo{.ID = id, .Name = "Store"});
  }
  // The events sent, as name and properties.
  std::vector<json> Events(std::string_view name) const {
    std::vector<json> found;
    for (const auto& line : sink_->Events()) {
      json event = json::parse(line);
      if (event["event_name"] == name) found.push_back(std::move(event));
    }
    return found;
  }

  std::shared_ptr<analytics::testing::RecordingSink> sink_ = std::make_shared<analytics::testing::RecordingSink>();
  std::shared_ptr<auth::AuthState> state_ = auth::NewAuthState();
  std::unique_ptr<Service> service_;
};

decimal::Decimal Amount(std::string_view text) { return decimal::Decimal::Parse(text).value(); }

TEST_F(TillServiceTest, WithoutAStoreOrWithABadAmountNothingIsSent) {
  // Amounts are judged as they would be sent, in cents.
  EXPECT_EQ(service_->OpenShift(ctx_, "r-1", Amount("-0.01")).error().Message(), "open shift: invalid amount");
  EXPECT_EQ(service_->CloseShift(ctx_, "s-1", Amount("-5"), "").error().Message(), "close shift: invalid amount");
  // 0.004 is above zero as given but rounds to 0.00 in cents, which a drop does not allow.
  EXPECT_TRUE(Is(service_->CreateSafeDrop(ctx_, "s-1", Amount("0.004"), "x").error(), ErrInvalidAmount));
  EXPECT_TRUE(Is(service_->CreateSafeDrop(ctx_, "s-1", Amount("0"), "x").error(), ErrInvalidAmount));

  // Clearing the state removes the store. The amounts below are valid, so the missing store is the
  // one reason left to fail.
  state_->Clear();
  // Failure reduces the different result types to one, which lets all seven public calls share a
  // list.
  const std::vector<std::function<std::optional<Error>()>> calls = {
      [&] { return Failure(service_->ListRegisters(ctx_)); },
      [&] { return Failure(service_->MyShifts(ctx_)); },
      [&] { return Failure(service_->CurrentOpenShift(ctx_)); },
      [&] { return Failure(service_->GetShift(ctx_, "s-1")); },
      [&] { return Failure(service_->OpenShift(ctx_, "r-1", Amount("50"))); },
      [&] { return Failure(service_->CloseShift(ctx_, "s-1", Amount("50"), "n")); },
      [&] { return Failure(service_->CreateSafeDrop(ctx_, "s-1", Amount("50"), "n")); },
  };
  for (const auto& call : calls) {
    const std::optional<Error> failure = call();
    ASSERT_TRUE(failure);
    EXPECT_TRUE(Is(*failure, ErrNoStoreSelected));
  }
  // This also covers the four bad amounts above, which were refused while a store was still
  // selected.
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(TillServiceTest, OpenShiftSendsTwoDecimalsAndIsTrackedOnce) {
  const std::string path = "/v1/api/cash-shifts/42/";
  // The one scripted reply answers all five posts below.
  server_->Script("POST", path, {Json(201, kShift)});
  struct Case {
    std::string amount;
    std::string text;
  };
  // The cases cover padding (12.5), rounding up (19.999) and a negative amount that rounds to zero
  // and so passes the floor (-0.004).
  for (const Case& c : {Case{"50", "50.00"}, Case{"12.5", "12.50"}, Case{"19.999", "20.00"}, Case{"0.30", "0.30"},
                        Case{"-0.004", "0.00"}}) {
    auto shift = service_->OpenShift(ctx_, "r-1", Amount(c.amount));
    ASSERT_TRUE(shift) << shift.error().Message();
    EXPECT_EQ(shift->ID, "s-2");
    EXPECT_EQ(RequestsTo(path).back().body, R"({"cash_register_id":"r-1","opening_float":")" + c.text + R"("})");
  }
  // Repeats carry one event ID, so the ingest counts the shift once.
  auto opened = Events("register_opened");
  // All five replies name shift "s-2", so the tracking key is the same each time, yet every repeat
  // still reaches the sink.
  ASSERT_EQ(opened.size(), 5u);
  EXPECT_EQ(opened[0]["properties"], json({{"store_id", "42"}}));
  EXPECT_EQ(opened[0]["event_id"], opened[4]["event_id"]);
  EXPECT_TRUE(log_.Has("shift opened"));
}

TEST_F(TillServiceTest, CloseAndSafeDropSendNotesOnlyWhenGiven) {
  server_->Script("POST", "/v1/api/cash-shifts/42/s-1/close/", {Json(200, kShift)});
  server_->Script("POST", "/v1/api/safe-drops/42/", {Json(201, R"({"id": "d-1", "amount": "20.00"})")});
  ASSERT_TRUE(service_->CloseShift(ctx_, "s-1", Amount("120.5"), ""));
  ASSERT_TRUE(service_->CloseShift(ctx_, "s-1", Amount("120.5"), "short \"5\""));
  auto drop = service_->CreateSafeDrop(ctx_, "s-1", Amount("20"), "");
  ASSERT_TRUE(drop) << drop.error().Message();
  EXPECT_EQ(*drop, (SafeDrop{.ID = "d-1", .Amount = "20.00"}));
  ASSERT_TRUE(service_->CreateSafeDrop(ctx_, "s-1", Amount("20"), "to safe"));

  std::vector<std::string> bodies;
  for (const auto& request : server_->Requests()) bodies.push_back(request.body);
  // Bodies are matched in sending order: two closes, then two drops, each first without and then
  // with notes.
  EXPECT_EQ(bodies, (std::vector<std::string>{
                        R"({"total":"120.50"})",
                        R"({"total":"120.50","shift_notes":"short \"5\""})",
                        R"({"cash_shift_id":"s-1","amount":"20.00"})",
                        R"({"cash_shift_id":"s-1","amount":"20.00","notes":"to safe"})",
                    }));
  EXPECT_EQ(Events("register_closed").size(), 2u);
  // The close replies carry the status "OPEN", yet no opening is tracked: the event follows the
  // call made, not the returned status.
  EXPECT_TRUE(Events("register_opened").empty());
  EXPECT_TRUE(log_.Has("shift closed"));
  EXPECT_TRUE(log_.Has("safe drop created"));
}

TEST_F(TillServiceTest, CurrentOpenShiftIsTheFirstExactlyOpen) {
  const std::string path = "/v1/api/cash-shifts/42/my-shifts/";
  // Three calls get these replies in turn: a closed shift before two open ones, a lower-case
  // "open", and a server error.
  server_->Script("GET", path,
                  {Json(200, std::string(R"({"results": [{"id": "s-1", "status": "CLOSED"}, )") + kShift +
                                 R"(, {"id": "s-3", "status": "OPEN"}]})"),
                   Json(200, R"({"results": [{"id": "s-4", "status": "open"}]})"),
                   Json(500, R"({"detail": "down"})")});
  auto first = service_->CurrentOpenShift(ctx_);
  ASSERT_TRUE(first) << first.error().Message();
  ASSERT_TRUE(first->has_value());
  const CashShift& shift = **first;
  EXPECT_EQ(shift.ID, "s-2");
  EXPECT_EQ(shift.OpenedBy, R"({"id": 7, "name": "Ada"})");
  EXPECT_EQ(shift.OpenedByDetail, (ShiftUser{.ID = 7, .DisplayName = "Ada L.", .FirstName = "Ada"}));
  EXPECT_FALSE(shift.ClosedByDetail);
  ASSERT_TRUE(shift.Register);
  EXPECT_EQ(shift.Register->DefaultOpeningFloat, "50.00");
  EXPECT_EQ(shift.ExpectedCash, "75.50");

  // The status is matched by case, so "open" gives a success without a shift, not an error.
  auto lower_case = service_->CurrentOpenShift(ctx_);
  ASSERT_TRUE(lower_case);
  EXPECT_FALSE(lower_case->has_value());
  // The prefix checked below comes from MyShifts, which CurrentOpenShift calls and whose error it
  // hands on unchanged.
  auto failed = service_->CurrentOpenShift(ctx_);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().Message().starts_with("list my shifts: ")) << failed.error().Message();
}

TEST_F(TillServiceTest, AnUnreadableRegisterOrShiftIsLeftOutOfItsList) {
  // Location 4 is a number where text is expected, so r-2 cannot be read; its neighbours must
  // still be listed.
  server_->Script("GET", "/v1/api/cash-registers/42/",
                  {Json(200, R"({"results": [{"id": "r-1"}, {"id": "r-2", "location": 4}, {"id": "r-3"}]})")});
  // s-2 would be the first open shift, but its numeric opening_float makes it unreadable, so s-3
  // is found instead.
  server_->Script("GET", "/v1/api/cash-shifts/42/my-shifts/",
                  {Json(200, R"({"results": [{"id": "s-1", "status": "CLOSED"},
                                             {"id": "s-2", "status": "OPEN", "opening_float": 50},
                                             {"id": "s-3", "status": "OPEN"}]})")});
  const struct {
    const char* name;
    std::function<Result<std::vector<std::string>>()> list;
    std::vector<std::string> ids;
    const char* left_out;
  } cases[] = {
      {"registers",
       [&]() -> Result<std::vector<std::string>> {
         auto registers = service_->ListRegisters(ctx_);
         if (!registers) return Fail(registers.error());
         std::vector<std::string> ids;
         for (const CashRegister& r : *registers) ids.push_back(r.ID);
         return ids;
       },
       {"r-1", "r-3"}, R"("id":"r-2")"},
      {"shifts",
       [&]() -> Result<std::vector<std::string>> {
         auto shift = service_->CurrentOpenShift(ctx_);
         if (!shift) return Fail(shift.error());
         // No shift becomes an empty ID, so it shows up as a mismatch and not as a bad access.
         return std::vector<std::string>{*shift ? (*shift)->ID : ""};
       },
       {"s-3"}, R"("id":"s-2")"},
  };
  for (const auto& c : cases) {
    auto ids = c.list();
    ASSERT_TRUE(ids) << c.name << ": " << ids.error().Message();
    EXPECT_EQ(*ids, c.ids) << c.name;
    // Log lines of earlier cases stay, so only the last one belongs to the case at hand.
    const auto logged = log_.WithMessage("unreadable list record left out");
    ASSERT_FALSE(logged.empty()) << c.name;
    EXPECT_NE(logged.back().find(c.left_out), std::string::npos) << logged.back();
  }
  EXPECT_EQ(log_.WithMessage("unreadable list record left out").size(), 2u);
}

TEST_F(TillServiceTest, IdentifiersAreOnePathSegment) {
  SelectStore("4/2");
  server_->Script("GET", "/v1/api/cash-registers/4%2F2/", {Json(200, R"({"results": [{"id": "r-1"}]})")});
  // The dots stay as they are, but with the slashes escaped they form no path step of their own.
  server_->Script("GET", "/v1/api/cash-shifts/4%2F2/s%2F..%2F1/", {Json(200, kShift)});
  auto registers = service_->ListRegisters(ctx_);
  ASSERT_TRUE(registers) << registers.error().Message();
  EXPECT_EQ(*registers, (std::vector<CashRegister>{{.ID = "r-1"}}));
  auto shift = service_->GetShift(ctx_, "s/../1");
  ASSERT_TRUE(shift) << shift.error().Message();
  // No reply is scripted for this path, so the close fails, but the request is still recorded for
  // the path check below.
  auto closed = service_->CloseShift(ctx_, "s?1", Amount("1"), "");
  ASSERT_FALSE(closed);
  EXPECT_TRUE(closed.error().Message().starts_with("close shift: "));
  EXPECT_EQ(server_->Requests().back().path, "/v1/api/cash-shifts/4%2F2/s%3F1/close/");
  // The store's own analytics stand for store "4/2"; a refused close is not tracked.
  EXPECT_TRUE(Events("register_closed").empty());
}

}  // namespace
}  // namespace qb::till
