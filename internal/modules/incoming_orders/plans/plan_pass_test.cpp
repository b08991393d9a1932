/*
 * Pins down how counter input becomes requests and how refusals are read back, without a server.
 * The cases run from scanned text and subscriber search, through the allowed-action checks, to the
 * exact path and JSON text of each pass action, and end with the classes of failure that decide on
 * a retry. Bodies are compared as whole strings, so a change in member order or spacing fails a
 * test. Idempotency keys are random, so WithoutKey masks them first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/ids/uuid.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/modules/incoming_orders/model/detail.h"
#include "internal/modules/incoming_orders/plans/pass_actions.h"
#include "internal/modules/incoming_orders/plans/plan_pass.h"
#include "internal/modules/incoming_orders/plans/scheduled_request.h"

namespace qb::incoming_orders {
namespace {

using ::testing::ElementsAre;

// The two sides of the six-digit limit, five and seven digits, both fall back to a token. The last
// but one case keeps its inner space and hyphen and has its quote escaped in the JSON, while the
// empty scan still gives a well-formed body.
TEST(ScanPayloadTest, SixDigitsAreAShortCodeAnythingElseAToken) {
  const struct {
    const char* scanned;
    const char* body;
  } cases[] = {
      {"123456", R"({"short_code":"123456"})"},
      {" 123 456\n", R"({"short_code":"123456"})"},
      {"123-456", R"({"short_code":"123456"})"},
      {"1 2-3 4-5 6", R"({"short_code":"123456"})"},
      {"12345", R"({"token":"12345"})"},
      {"1234567", R"({"token":"1234567"})"},
      {"١٢٣٤٥٦", R"({"token":"١٢٣٤٥٦"})"},  // digits, but not ASCII ones
      {"  qp1-A b\"c ", R"({"token":"qp1-A b\"c"})"},
      {"", R"({"token":""})"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScanPayload(c.scanned), c.body) << c.scanned;
}

// Builds a subscriber with just the fields the search looks at. The optional pair is name, then
// phone number; nullopt leaves Customer unset, the record that a search has to skip.
PlanSubscriber Subscriber(std::string id, std::optional<std::pair<std::string, std::string>> customer) {
  PlanSubscriber s;
  s.ID = std::move(id);
  if (customer) s.Customer = PlanCustomer{.ID = 1, .Name = customer->first, .PhoneNumber = customer->second};
  return s;
}

// Reduces matches to their IDs in the order found, so that one comparison checks membership, order
// and limit together.
std::vector<std::string> IDs(const std::vector<PlanSubscriber>& subscribers) {
  std::vector<std::string> ids;
  for (const PlanSubscriber& s : subscribers) ids.push_back(s.ID);
  return ids;
}

// The numbers are written in different styles on purpose: international, national with a leading
// zero, and with brackets. "Emeka 0801" has digits in the name, so "0801" finds it by name
// although 801 is too short for the phone search. "08035" leaves 8035, four digits, which occurs
// in 08035551234 but not in 2348031234567.
TEST(MatchSubscribersTest, ByNameOrByThePhoneNumbersDigits) {
  const std::vector<PlanSubscriber> all = {
      Subscriber("ada", std::pair{"Ada Okafor", "+234 803 123 4567"}),
      Subscriber("nobody", std::nullopt),
      Subscriber("emeka", std::pair{"Emeka 0801", "0801 999 0000"}),
      Subscriber("zoe", std::pair{"ZOË Nwachukwu", "(0803) 555-1234"}),
  };
  const struct {
    const char* query;
    int limit;
    std::vector<std::string> ids;
  } cases[] = {
      {"0803 123 4567", 0, {"ada"}},      // leading zero dropped, found in +234…
      {"0801", 0, {"emeka"}},             // three digits left: the name only
      {"801", 0, {"emeka"}},
      {"+234 (803) 123-4567", 0, {"ada"}},
      {"0803", 0, {}},                    // 803: too few digits for numbers
      {"08035", 0, {"zoe"}},
      {"  OKAFOR ", 0, {"ada"}},
      {"zoë", 0, {"zoe"}},
      {"a", 0, {"ada", "emeka", "zoe"}},
      {"a", 2, {"ada", "emeka"}},
      {"a", -1, {"ada", "emeka", "zoe"}},
      {"   ", 0, {}},
      {"0000", 0, {}},  // nothing but zeros: no phone query
  };
  for (const auto& c : cases) EXPECT_EQ(IDs(MatchSubscribers(all, c.query, c.limit)), c.ids) << c.query;
  // The final character is a digit outside ASCII; none of its UTF-8 bytes lies between '0' and
  // '9', so it is dropped like the letter and the punctuation.
  EXPECT_EQ(onlyDigits("+234 (803) x-1٢"), "2348031");
}

// Allowed-action names are matched exactly: the list's "check_in" differs from the path segment
// "check-in", and case counts too. A caller that asks with the path spelling would find the action
// missing.
TEST(PlanActionsTest, OnlyActionsTheBackendOffersAndNeverMarkFulfilledForAPlanOrder) {
  PlanOccurrence occurrence;
  occurrence.AllowedActions = {"check_in", "release"};
  EXPECT_TRUE(occurrence.Allows("check_in"));
  EXPECT_FALSE(occurrence.Allows("check-in"));
  EXPECT_FALSE(occurrence.Allows("handover"));
  PlanResolution resolution;
  resolution.AllowedActions = {"walk_in"};
  EXPECT_TRUE(resolution.Allows("walk_in"));
  EXPECT_FALSE(resolution.Allows("Walk_in"));

  IncomingOrderDetail detail;
  detail.AvailableFulfillmentActions = {{"mark_ready", "Ready"}, {"mark_fulfilled", "Done"}, {"cancel", "Cancel"}};
  // Without ScheduledCommerce the available actions come back unchanged.
  EXPECT_EQ(detail.SafeFulfillmentActions(), detail.AvailableFulfillmentActions);
  // Emplacing ScheduledCommerce is what turns the detail into a plan order; from then on
  // "mark_fulfilled" is filtered out and the other two keep their order.
  detail.Entry.ScheduledCommerce.emplace().OccurrenceID = "occ-1";
  EXPECT_THAT(detail.SafeFulfillmentActions(), ElementsAre(FulfillmentActionOption{"mark_ready", "Ready"},
                                                           FulfillmentActionOption{"cancel", "Cancel"}));
}

// The slash in store "s/7" must become %2F, or it would split the path into another segment;
// StoreID itself keeps the unescaped form. Compacting removes blanks between tokens but leaves the
// number as written, so 3.10 does not turn into 3.1.
TEST(ScheduledRequestTest, PathUnderTheEscapedStoreAndACompactBody) {
  auto request = NewScheduledRequest("u 1", "s/7", "occurrences/occ-9/actions/check-in",
                                     R"( { "resolution_token" : "tok", "expected_version": 3.10 } )");
  ASSERT_TRUE(request) << request.error().Message();
  EXPECT_EQ(request->Path, "/v1/api/plans/s%2F7/occurrences/occ-9/actions/check-in/");
  EXPECT_EQ(request->Body, R"({"resolution_token":"tok","expected_version":3.10})");
  EXPECT_EQ(request->ActorID, "u 1");
  EXPECT_EQ(request->StoreID, "s/7");
  EXPECT_EQ(request->Label, "");
  EXPECT_EQ(request->Resource(), "/v1/api/plans/s%2F7/occurrences/occ-9");
  // A path without "/actions/" has nothing to cut, so the resource is the whole path, its closing
  // slash included.
  ScheduledRequest odd;
  odd.Path = "/v1/api/plans/7/odd/";
  EXPECT_EQ(odd.Resource(), "/v1/api/plans/7/odd/");

  // The failure names where the body broke, never what it holds.
  auto broken = NewScheduledRequest("u", "7", "x", R"({"resolution_token":secret-token})");
  // The opening brace, the quoted key of 18 bytes and the colon take 20 bytes, so the unquoted "s"
  // is the 21st, where parsing stops. Comparing the whole message also proves that the value is
  // not quoted in it.
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().Message(), "action body is not valid JSON (stopped at byte 21)");
}

// The body's idempotency key, replaced by "KEY" in the body, once checked.
std::string WithoutKey(std::string body) {
  const std::string_view marker = R"("idempotency_key":")";
  const std::size_t at = body.find(marker);
  // A body without a key is returned unchanged, so the caller's comparison with a text holding
  // "KEY" fails and shows the body as it was.
  if (at == std::string::npos) return body;
  const std::size_t begin = at + marker.size();
  const std::size_t end = body.find('"', begin);
  EXPECT_TRUE(ids::IsUUID(body.substr(begin, end - begin))) << body;
  return body.replace(begin, end - begin, "KEY");
}

// The slash in "occ/1" checks that the occurrence ID is escaped as a path segment. The recipient
// name is passed for all three actions, but just the handover body may carry it, together with its
// confirmation; check-in and release must leave it out.
TEST(PassActionsTest, OccurrenceActionsCarryTheTokenANewKeyAndTheExpectedVersion) {
  PlanOccurrence occurrence;
  occurrence.ID = "occ/1";
  occurrence.Version = 4;
  const struct {
    OccurrenceAction action;
    const char* allowed;
    const char* path;
    const char* body;
  } cases[] = {
      {OccurrenceAction::kCheckIn, "check_in", "/v1/api/plans/7/occurrences/occ%2F1/actions/check-in/",
       R"({"resolution_token":"tok","idempotency_key":"KEY","expected_version":4})"},
      {OccurrenceAction::kRelease, "release", "/v1/api/plans/7/occurrences/occ%2F1/actions/release/",
       R"({"resolution_token":"tok","idempotency_key":"KEY","expected_version":4})"},
      {OccurrenceAction::kHandover, "handover", "/v1/api/plans/7/occurrences/occ%2F1/actions/handover/",
       R"({"resolution_token":"tok","idempotency_key":"KEY","expected_version":4,)"
       R"("recipient_name":"Tunde","recipient_confirmed":true})"},
  };
  for (const auto& c : cases) {
    auto request = NewOccurrenceAction("u1", "7", occurrence, c.action, "tok", "Tunde");
    ASSERT_TRUE(request) << request.error().Message();
    EXPECT_EQ(AllowedName(c.action), c.allowed);
    EXPECT_EQ(request->Path, c.path);
    EXPECT_EQ(WithoutKey(request->Body), c.body);
  }
  // Same arguments twice: the key is all that can differ between the bodies. A shared key would
  // make two separate actions look like one retried action.
  const auto first = NewOccurrenceAction("u1", "7", occurrence, OccurrenceAction::kRelease, "tok");
  const auto second = NewOccurrenceAction("u1", "7", occurrence, OccurrenceAction::kRelease, "tok");
  EXPECT_NE(first->Body, second->Body) << "every action has its own key";
}

// One item has a product and the other a bundle, to show how absent values are written:
// product_id, options and menu_version_id appear as null, whereas bundle_id is left out when
// unset. An empty unit stays an empty string, and the raw options text is embedded as compacted
// JSON, not as a quoted string.
TEST(PassActionsTest, AWalkInListsTheChosenItems) {
  PlanSubscription subscription;
  subscription.ID = "sub-1";
  subscription.Version = 9;
  PlanItem plain;
  plain.ProductID = 12;
  plain.Quantity = "1";
  plain.Unit = "plate";
  PlanItem bundle;
  bundle.BundleID = 3;
  bundle.Quantity = "2";
  bundle.Options = R"({ "side": "rice" })";
  const WalkInChoice choice{.MenuVersionID = std::nullopt,
                            .SelectionIDs = {"fixed:lunch"},
                            .Items = {plain, bundle},
                            .FulfillmentChannelID = 2,
                            .AcceptEstimatedReadyAt = "2026-12-16T12:30:00Z"};
  auto request = NewWalkIn("u1", "7", subscription, "tok", choice);
  ASSERT_TRUE(request) << request.error().Message();
  EXPECT_EQ(request->Path, "/v1/api/plans/7/subscriptions/sub-1/actions/walk-in/");
  EXPECT_EQ(WithoutKey(request->Body),
            R"({"resolution_token":"tok","idempotency_key":"KEY","expected_version":9,"menu_version_id":null,)"
            R"("selection_ids":["fixed:lunch"],"items":[{"product_id":12,"quantity":"1","unit":"plate","options":null},)"
            R"({"product_id":null,"quantity":"2","unit":"","options":{"side":"rice"},"bundle_id":3}],)"
            R"("fulfillment_channel_id":2,"accept_estimated_ready_at":"2026-12-16T12:30:00Z"})");
}

// Makes the error a real refused call would give; the URL and method are fillers that the
// classification does not look at.
Error Refused(int status, std::string body) { return connect::NewAPIError(status, std::move(body), "u", "POST"); }

// Permanent means that repeating the same request is of no use. The cases pair the status rule
// with the body's own "retryable": false settles even a 429 or a 503, but true does not reopen a
// 409. A null counts as not stated, so the 503 stays open to a retry.
TEST(ClassifyScheduledErrorTest, FourHundredsSettleTheActionButForTheRetryableOnes) {
  const struct {
    int status;
    const char* body;
    ScheduledErrorClass want;
  } cases[] = {
      {409, R"({"code":"version_conflict","message":" Changed meanwhile ","retryable":true})",
       {true, 409, "version_conflict", "Changed meanwhile"}},
      {400, R"({"detail":" Pass expired "})", {true, 400, "", "Pass expired"}},
      {400, R"({"message":"","detail":{"field":"x"}})", {true, 400, "", ""}},
      {400, R"({"code":"idempotency_in_progress"})", {false, 400, "idempotency_in_progress", ""}},
      {408, "", {false, 408, "", ""}},
      {429, R"({"retryable":false})", {true, 429, "", ""}},
      {503, "upstream down", {false, 503, "", ""}},
      {503, R"({"retryable":false,"message":"closed"})", {true, 503, "", "closed"}},
      {503, R"({"retryable":null})", {false, 503, "", ""}},
      // A body of another shape tells nothing, not even its message.
      {503, R"({"retryable":"no","message":"m"})", {false, 503, "", ""}},
      {422, R"([1])", {true, 422, "", ""}},
  };
  for (const auto& c : cases) {
    // Wrapped first, because callers add context to errors; the API error must still be found
    // beneath it.
    const ScheduledErrorClass got = ClassifyScheduledError(Refused(c.status, c.body).Wrapped("check in"));
    EXPECT_EQ(got.Permanent, c.want.Permanent) << c.status << " " << c.body;
    EXPECT_EQ(got.Status, c.want.Status) << c.body;
    EXPECT_EQ(got.Code, c.want.Code) << c.body;
    EXPECT_EQ(got.Message, c.want.Message) << c.body;
  }
  // No server answered, so nothing is known about the action: it must not count as settled, and
  // status 0 marks the lack of a reply.
  const ScheduledErrorClass offline = ClassifyScheduledError(Error("dial tcp: connection refused"));
  EXPECT_FALSE(offline.Permanent);
  EXPECT_EQ(offline.Status, 0);
}

}  // namespace
}  // namespace qb::incoming_orders
