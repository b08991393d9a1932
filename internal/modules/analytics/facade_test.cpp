/*
 * Tests Facade from the outside: events go into a recording sink, time moves only through a fake
 * clock, and log records are captured. Each test calls the facade, then parses what the sink
 * received and compares single members. Together they pin the session limits, the derived event
 * IDs, the identity rules and the silence of an absent facade.
 */
#include "internal/modules/analytics/facade.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/clock/fake_clock.h"
#include "internal/modules/analytics/testing/fakes.h"
#include "internal/testsupport/testsupport.h"

namespace qb::analytics {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::RecordingSink;

// The expected IDs below were computed with this device ID, so changing it invalidates them all.
constexpr std::string_view kDevice = "01J0ABCDEFGHJKMNPQRSTVWXYZ";

// Event IDs of TrackOnce computed independently (Python's uuid.uuid5 over
// NAMESPACE_URL) for "quarn-brenk:<device>:<store>:<name>:<key>".
constexpr std::string_view kOrderStore1 = "b907a265-3cc2-5bd3-8b97-f31c10d7cf8a";   // store-1, order_created, order-42
// The store part is empty here, so the hashed text has two colons in a row between device and
// name.
constexpr std::string_view kOrderNoStore = "586fe21f-d02d-5232-a3c7-3d98d066cb23";  // no store
constexpr std::string_view kOrderStore2 = "48901f9f-854b-5bb1-adba-7045d5724f8a";   // store-2
// Covers a store that comes from an attribution instead of the facade's context.
constexpr std::string_view kVoidStore9 = "746069a7-cd5e-5162-8b27-bb2a7c4a6b6f";    // store-9, order_voided, sale-7

// Gives each test a fresh sink, clock, log and facade, so no linked user or session carries over.
class FacadeTest : public ::testing::Test {
 protected:
  // Parses every recorded event anew on each call; text that is not valid JSON throws and fails
  // the test.
  std::vector<json> Events() const {
    std::vector<json> out;
    for (const auto& line : sink_->Events()) out.push_back(json::parse(line));
    return out;
  }
  // Needs at least one recorded event, because back() on an empty vector is undefined.
  json Last() const { return Events().back(); }

  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  std::shared_ptr<clock::FakeClock> clock_ = std::make_shared<clock::FakeClock>();
  testsupport::CapturedLog log_;
  // Must stay the last member: members are initialised in order of declaration, and this one uses
  // the sink, the log and the clock.
  Facade facade_ = NewFacade(sink_, std::string(kDevice), "1.4.2", log_.Logger(), clock_);
};

TEST_F(FacadeTest, TrackWritesTheEnvelopeOfTheFacade) {
  clock_->Advance(1250ms);
  facade_.Track("order_created", {{"total", "12.50"}});
  json event = Last();
  EXPECT_EQ(event["event_name"], "order_created");
  EXPECT_EQ(event["client_ts"], "2025-01-01T00:00:01.250Z");
  EXPECT_EQ(event["anonymous_id"], kDevice);
  EXPECT_EQ(event["app_version"], "1.4.2");
  EXPECT_EQ(event["properties"], json({{"total", "12.50"}}));
  std::string id = event["event_id"];
  EXPECT_EQ(id.size(), 36u);
  // In the 8-4-4-4-12 form, index 14 is the first digit of the third group, the UUID version. A 4
  // means a random ID.
  EXPECT_EQ(id[14], '4');
  EXPECT_FALSE(event.contains("user_id") || event.contains("store_id") || event.contains("org_id"));

  facade_.Track("order_created", {});
  EXPECT_FALSE(Last().contains("properties"));
  // The same name tracked twice must get two different IDs, unlike with TrackOnce.
  EXPECT_NE(Last()["event_id"], id);
  EXPECT_FALSE(log_.Has("analytics: unregistered event name"));
}

TEST_F(FacadeTest, SessionsEndAfterIdlenessOrAge) {
  auto session = [&] { return Last()["session_id"].get<std::string>(); };
  facade_.Track("page_viewed");
  std::string first = session();
  EXPECT_TRUE(first.starts_with("macos.")) << first;
  // Six characters for "macos." and 36 for the UUID.
  EXPECT_EQ(first.size(), 6u + 36u);

  clock_->Advance(29min);
  facade_.Track("page_viewed");
  EXPECT_EQ(session(), first);
  clock_->Advance(30min);  // exactly the limit keeps it
  facade_.Track("page_viewed");
  EXPECT_EQ(session(), first);
  // One millisecond over the limit is enough to start a new session.
  clock_->Advance(30min + 1ms);
  facade_.Track("page_viewed");
  std::string second = session();
  EXPECT_NE(second, first);

  // Activity every 29 minutes keeps the session until it is older than 12 h.
  int renewed_after = 0;
  // The second session began at the event just tracked, so its age is step x 29 minutes: 696 after
  // step 24, still under 720, and 725 after step 25. The cap of 30 ends the loop even if the
  // session is never renewed.
  for (int step = 1; step <= 30 && session() == second; ++step) {
    clock_->Advance(29min);
    facade_.Track("page_viewed");
    renewed_after = step;
  }
  EXPECT_EQ(renewed_after, 25);  // 25 x 29 min is the first step past 12 h
}

TEST_F(FacadeTest, TrackOnceDerivesTheIDFromDeviceStoreNameAndKey) {
  facade_.TrackOnce("order_created", "order-42");
  EXPECT_EQ(Last()["event_id"], kOrderNoStore);
  facade_.SetContext("store-1", "");
  facade_.TrackOnce("order_created", "order-42");
  // The extra property must not affect the ID; only device, store, name and key do.
  facade_.TrackOnce("order_created", "order-42", {{"again", true}});
  auto events = Events();
  EXPECT_EQ(events[1]["event_id"], kOrderStore1);
  EXPECT_EQ(events[2]["event_id"], kOrderStore1);
  facade_.SetContext("store-2", "");
  facade_.TrackOnce("order_created", "order-42");
  EXPECT_EQ(Last()["event_id"], kOrderStore2);

  // The empty key sends nothing, so the count of five is one event without a store, two for
  // store-1, one for store-2 and the made-up name.
  facade_.TrackOnce("order_created", "");
  facade_.TrackOnce("made_up_name", "k");  // never warns
  EXPECT_EQ(sink_->Events().size(), 5u);
  EXPECT_FALSE(log_.Has("analytics: unregistered event name"));
}

TEST_F(FacadeTest, TrackAttributedOnceUsesTheAttribution) {
  facade_.Identify("cashier");
  facade_.SetContext("store-1", "org-1");
  std::string own_session = facade_.Attribution().SessionID;
  // Identify has already sent identity_linked, so the checks count from here instead of from zero.
  std::size_t before = sink_->Events().size();

  facade_.TrackAttributedOnce({"manager", "store-9", "", ""}, "order_voided", "sale-7");
  json event = Last();
  EXPECT_EQ(event["event_id"], kVoidStore9);
  EXPECT_EQ(event["user_id"], "manager");
  EXPECT_EQ(event["store_id"], "store-9");
  // The facade has org-1, but the attribution's empty organisation wins and the member is left
  // out.
  EXPECT_FALSE(event.contains("org_id"));
  EXPECT_EQ(event["session_id"], own_session);

  facade_.TrackAttributedOnce({"manager", "store-9", "org-9", "macos.sale-session"}, "order_voided", "sale-7");
  // Organisation and session differ from the first call, yet the ID is the same, as neither is
  // part of it.
  EXPECT_EQ(Last()["event_id"], kVoidStore9);
  EXPECT_EQ(Last()["org_id"], "org-9");
  EXPECT_EQ(Last()["session_id"], "macos.sale-session");

  for (const Attribution& incomplete : {Attribution{"", "store-9", "", ""}, Attribution{"manager", "", "", ""}}) {
    facade_.TrackAttributedOnce(incomplete, "order_voided", "sale-7");
  }
  facade_.TrackAttributedOnce({"manager", "store-9", "", ""}, "order_voided", "");
  // Only the two complete calls arrived; a missing user, store or key each sent nothing.
  EXPECT_EQ(sink_->Events().size(), before + 2);
  // The facade's own identity is untouched.
  EXPECT_EQ(facade_.Attribution().UserID, "cashier");
}

TEST_F(FacadeTest, IdentifyLinksEachNewUserOnce) {
  facade_.Identify("");
  facade_.Identify("u1");
  facade_.Identify("u1");
  facade_.Identify("u2");
  auto events = Events();
  // Four calls give two events: the empty ID is ignored and the repeated u1 is already linked.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["event_name"], "identity_linked");
  EXPECT_EQ(events[0]["properties"], json({{"anonymous_id", kDevice}, {"user_id", "u1"}}));
  EXPECT_EQ(events[0]["user_id"], "u1");
  EXPECT_EQ(events[1]["properties"]["user_id"], "u2");
}

TEST_F(FacadeTest, ContextAndResetChangeTheIdentityButNotTheSession) {
  facade_.Identify("u1");
  facade_.SetContext("s1", "o1");
  // The empty store argument must keep s1 while the organisation changes to o2.
  facade_.SetContext("", "o2");
  Attribution now = facade_.Attribution();
  EXPECT_EQ(now.UserID, "u1");
  EXPECT_EQ(now.StoreID, "s1");
  EXPECT_EQ(now.OrgID, "o2");
  facade_.Reset();
  Attribution after = facade_.Attribution();
  EXPECT_EQ(after.UserID, "");
  EXPECT_EQ(after.StoreID, "");
  EXPECT_EQ(after.OrgID, "");
  EXPECT_EQ(after.SessionID, now.SessionID);
  facade_.Identify("u1");  // still linked: no second event
  EXPECT_EQ(sink_->Events().size(), 1u);
}

TEST_F(FacadeTest, ForOperatorMakesAFacadeWithItsOwnSession) {
  Facade op = facade_.ForOperator("u7", "s1", "o1");
  ASSERT_TRUE(op);
  auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event_name"], "identity_linked");
  EXPECT_EQ(events[0]["user_id"], "u7");
  // Store and organisation are present in the very first event, which holds only if ForOperator
  // sets the context before it identifies the user.
  EXPECT_EQ(events[0]["store_id"], "s1");
  EXPECT_EQ(events[0]["org_id"], "o1");
  EXPECT_NE(op.Attribution().SessionID, facade_.Attribution().SessionID);
  // The operator's identity must not leak into the facade it was made from.
  EXPECT_EQ(facade_.Attribution().UserID, "");

  // The record of linked users belongs to each facade, so a new one for the same operator sends
  // the event again.
  Facade again = facade_.ForOperator("u7", "s1", "o1");  // a fresh facade links again
  EXPECT_EQ(sink_->Events().size(), 2u);
  EXPECT_FALSE(facade_.ForOperator("u7", "", "o1"));
  EXPECT_FALSE(facade_.ForOperator("", "s1", "o1"));
}

TEST_F(FacadeTest, AbsentFacadeDoesNothing) {
  // An empty store gives the absent facade that the calls below run on.
  Facade absent = facade_.ForOperator("u7", "", "");
  absent.Track("order_created");
  absent.TrackOnce("order_created", "k");
  absent.TrackAttributedOnce({"u", "s", "", ""}, "order_voided", "k");
  absent.Screen("dashboard");
  absent.Identify("u");
  absent.SetContext("s", "o");
  absent.Reset();
  absent.Flush();
  EXPECT_FALSE(absent.ForOperator("u", "s", "o"));
  Attribution none = absent.Attribution();
  EXPECT_TRUE(none.UserID.empty() && none.StoreID.empty() && none.OrgID.empty() && none.SessionID.empty());
  // The absent facade came from one with a working sink, so an empty sink shows that no call got
  // through.
  EXPECT_TRUE(sink_->Events().empty());
  EXPECT_EQ(sink_->Flushes(), 0);
  EXPECT_FALSE(NewFacade(nullptr, "d", "v", std::nullopt, clock_));
}

TEST_F(FacadeTest, ScreenTracksScreenViewed) {
  facade_.Screen("dashboard");
  EXPECT_EQ(Last()["event_name"], "screen_viewed");
  EXPECT_EQ(Last()["properties"], json({{"screen", "dashboard"}}));
  // The caller's own "screen" value loses to the name argument, while its other properties are
  // kept.
  facade_.Screen("checkout", {{"screen", "overwritten"}, {"from", "dashboard"}});
  EXPECT_EQ(Last()["properties"], json({{"from", "dashboard"}, {"screen", "checkout"}}));
}

TEST_F(FacadeTest, BadNamesWarnAndBadPropertiesDrop) {
  facade_.Track("made_up_name");
  EXPECT_EQ(Last()["event_name"], "made_up_name");
  auto warned = log_.WithMessage("analytics: unregistered event name");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(json::parse(warned[0])["event"], "made_up_name");

  struct Opaque {};
  facade_.Track("order_created", {{"bad", Opaque{}}});
  facade_.TrackOnce("order_created", "k", {{"bad", Opaque{}}});
  // The one event is the unregistered name, sent despite its warning. Both events with an Opaque
  // value were dropped.
  EXPECT_EQ(sink_->Events().size(), 1u);
  auto failed = log_.WithMessage("analytics: envelope marshal failed");
  ASSERT_EQ(failed.size(), 2u);
  // Track reports a dropped event as an error with its cause; TrackOnce gives only a warning with
  // the event name.
  json track = json::parse(failed[0]), once = json::parse(failed[1]);
  EXPECT_EQ(track["level"], "ERROR");
  EXPECT_TRUE(track.contains("error"));
  EXPECT_EQ(once["level"], "WARN");
  EXPECT_EQ(once["event"], "order_created");
  EXPECT_FALSE(once.contains("error"));
}

TEST_F(FacadeTest, FlushAsksTheSink) {
  // Flush passes straight to the sink without needing any event first.
  facade_.Flush();
  EXPECT_EQ(sink_->Flushes(), 1);
}

}  // namespace
}  // namespace qb::analytics
