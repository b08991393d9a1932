/*
 * Calls the two actions directly, with no panel or task runner, against a server that answers from
 * a script. The fixture signs in and shares one Reachability between the client and the resolver,
 * so a failed probe by a client changes what the actions decide. Connecting the device to a store
 * is left to each test through Pair(); without it the actions stop at the missing store. Besides
 * the outcomes, the tests look at what reached the server and what the service holds afterwards.
 */
#include "internal/ui/panels/hardware/card_reader_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/card_reader/testing/pairing_fixture.h"
#include "internal/modules/connect/client/reachability.h"

namespace qb::hardware {
namespace {

using namespace std::chrono_literals;
using card_reader::testing::kLocationsPath;
using card_reader::testing::kReadersPath;
using connect::testing::Json;
using ::testing::HasSubstr;

// Each field has spaces around it, so the requests and the saved configuration show whether it was
// trimmed.
const PairFields kTyped{.Code = " simulated-wpe ", .Label = " Front counter ", .LocationID = " tml_1 "};

class CardReaderActionsTest : public card_reader::testing::PairingTest {
 protected:
  void SetUp() override {
    PairingTest::SetUp();
    SignIn();
    client_->SetReachability(reachability_);
    resolver_ = {.AuthStore = auth_, .Reachability = reachability_};
  }

  // A health probe that finds nobody listening judges the backend out of reach.
  void GoOffline() {
    auto unreachable = NewClient("http://127.0.0.1:1");
    unreachable->SetReachability(reachability_);
    unreachable->ProbeReachability(ctx_);
    // A failed assertion here only leaves GoOffline; the calling test carries on.
    ASSERT_TRUE(reachability_->DefinitelyOffline());
  }

  // Built before SetUp runs, from the base class's clock_, so advancing that clock also moves the
  // time the reachability goes by.
  std::shared_ptr<connect::Reachability> reachability_ = connect::NewReachability(nullptr, std::nullopt, clock_);
  storeResolver resolver_;
};

// The first case fails all three checks, the second two and the third one, so each expected
// message shows which check comes first.
TEST_F(CardReaderActionsTest, PairingChecksTheCodeThenTheReachabilityThenTheStore) {
  struct Case {
    const char* name;
    bool paired, offline;
    PairFields fields;
    PairOutcome expected;
  };
  const Case cases[] = {
      {"spaces only, offline and unpaired", false, true, {.Code = "   "}, {.CodeError = "Registration code is required"}},
      {"offline and unpaired", false, true, kTyped,
       {.Status = StatusLine{"Can't pair while offline — reconnect to Quarn and try again.", true}}},
      {"unpaired", false, false, kTyped,
       {.Status = StatusLine{"No store found — pair this device with Quarn first.", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.offline) GoOffline();
    const PairOutcome outcome = PairReader(ctx_, *service_, resolver_, c.fields);
    EXPECT_EQ(outcome.CodeError, c.expected.CodeError);
    EXPECT_EQ(outcome.Status, c.expected.Status);
    EXPECT_FALSE(outcome.ClearCode);
    // The third case expects the store message, so the offline judgement of the second must have
    // lapsed by then.
    clock_->Advance(91s);
  }
  // The checks refuse locally: no request goes out and the cached pairing stays at its default.
  EXPECT_TRUE(server_->Requests().empty());
  EXPECT_EQ(service_->Cached(), card_reader::Config{});
}

TEST_F(CardReaderActionsTest, PairingSendsTheTrimmedFieldsAndSpendsTheCodeOnlyOnSuccess) {
  Pair();
  // Replies are used in order: the first attempt is refused, the second succeeds with an empty
  // label.
  server_->Script("POST", kReadersPath,
                  {Json(400, R"({"error":"registration code expired"})"), Json(200, R"({"id":"tmr_7","label":""})")});

  const PairOutcome refused = PairReader(ctx_, *service_, resolver_, kTyped);
  ASSERT_TRUE(refused.Status);
  EXPECT_TRUE(refused.Status->Error);
  EXPECT_THAT(refused.Status->Text, ::testing::StartsWith("Pairing failed: "));
  EXPECT_THAT(refused.Status->Text, HasSubstr("registration code expired"));
  // The same fields are sent again below, as a user would do after a refusal that kept the code.
  EXPECT_FALSE(refused.ClearCode);

  const PairOutcome paired = PairReader(ctx_, *service_, resolver_, kTyped);
  EXPECT_EQ(paired.Status, (StatusLine{"Reader paired (tmr_7).", false}));
  EXPECT_TRUE(paired.ClearCode);
  EXPECT_EQ(paired.CodeError, "");
  // The reply's label is empty, so the saved one is the trimmed label that was typed.
  EXPECT_EQ(Reloaded(), (card_reader::Config{
                            .ReaderID = "tmr_7", .ReaderLabel = "Front counter", .LocationID = "tml_1", .StoreID = "42"}));
  // The refused attempt also reached the server, so the successful request is at index 1.
  ASSERT_EQ(server_->Requests().size(), 2u);
  EXPECT_EQ(server_->Requests()[1].body,
            R"({"registration_code":"simulated-wpe","label":"Front counter","location_id":"tml_1"})");
  // The registration code must not turn up in the log, neither from the refusal nor from the
  // success.
  for (const std::string& line : log_.Lines()) EXPECT_THAT(line, ::testing::Not(HasSubstr("simulated-wpe")));
}

TEST_F(CardReaderActionsTest, FetchingLocationsChecksTheReachabilityThenTheStore) {
  LocationsOutcome unpaired = FetchLocations(ctx_, *service_, resolver_, "");
  EXPECT_EQ(unpaired.Status, (StatusLine{"No store found — pair this device with Quarn first.", true}));
  GoOffline();
  // With the store now in place, only the reachability can still stop the call. The clock has not
  // moved since the probe, so the offline judgement holds.
  Pair();
  LocationsOutcome offline = FetchLocations(ctx_, *service_, resolver_, "");
  EXPECT_EQ(offline.Status, (StatusLine{"Can't fetch locations while offline.", true}));
  EXPECT_EQ(offline.Hint, "");
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(CardReaderActionsTest, FetchedLocationsMakeTheHintAndFillOnlyAnEmptyField) {
  Pair();
  // The second location has no display name, which brings out "(unnamed)" in the hint. This reply
  // serves the first two fetches.
  const auto two = Json(200, R"({"locations":[{"id":"tml_1","display_name":"Front"},{"id":"tml_2"}]})");
  server_->Script("GET", kLocationsPath,
                  {two, two, Json(200, R"({"locations":[]})"), Json(403, R"({"error":"not your store"})")});

  const LocationsOutcome empty_field = FetchLocations(ctx_, *service_, resolver_, "  ");
  EXPECT_EQ(empty_field.Hint, "Locations: Front — tml_1 · (unnamed) — tml_2");
  EXPECT_EQ(empty_field.FillLocation, "tml_1");
  EXPECT_FALSE(empty_field.Status);

  // Text in the field suppresses the fill but leaves the hint as it was.
  const LocationsOutcome typed = FetchLocations(ctx_, *service_, resolver_, "tml_mine");
  EXPECT_EQ(typed.Hint, empty_field.Hint);
  EXPECT_FALSE(typed.FillLocation);

  const LocationsOutcome none = FetchLocations(ctx_, *service_, resolver_, "");
  EXPECT_EQ(none.Hint, "No Terminal locations found. Create one in Quarn Ostrel first.");
  EXPECT_FALSE(none.FillLocation);

  const LocationsOutcome refused = FetchLocations(ctx_, *service_, resolver_, "");
  ASSERT_TRUE(refused.Status);
  EXPECT_TRUE(refused.Status->Error);
  EXPECT_THAT(refused.Status->Text, ::testing::StartsWith("Couldn't fetch locations: "));
  EXPECT_THAT(refused.Status->Text, HasSubstr("not your store"));
  EXPECT_EQ(refused.Hint, "");
}

// The server waits 3 seconds while the caller allows 200 milliseconds. PairReader derives its own
// limit from the caller's context, so the shorter one ends the call.
TEST_F(CardReaderActionsTest, AReplyPastTheLimitEndsThePairing) {
  Pair();
  server_->Script("POST", kReadersPath, {fakes::Reply{.status = 200, .body = R"({"id":"tmr_1"})", .content_type = "application/json", .delay = 3s}});
  auto [short_limit, cancel] = WithTimeout(ctx_, 200ms);
  const PairOutcome late = PairReader(short_limit, *service_, resolver_, kTyped);
  cancel();
  ASSERT_TRUE(late.Status);
  EXPECT_THAT(late.Status->Text, ::testing::StartsWith("Pairing failed: "));
  // The delayed reply names a reader, so a default configuration shows that it was not taken over.
  EXPECT_EQ(service_->Cached(), card_reader::Config{});
}

}  // namespace
}  // namespace qb::hardware
