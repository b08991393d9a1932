/*
 * Runs the plan calls against the fixture's scripted server and checks both sides: the request
 * that went out, and the record or error that came back. Replies queued with Script for one method
 * and path are used up in order, so the calls in a test must follow the order of its script. The
 * fixture supplies the service, the context, the server and the captured log that the tests share.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "internal/modules/connect/client/api_error.h"
#include "internal/modules/incoming_orders/plans/plan_errors.h"
#include "internal/modules/incoming_orders/plans/plan_pass.h"
#include "internal/modules/incoming_orders/testing/service_fixture.h"

namespace qb::incoming_orders {
namespace {

using connect::testing::Json;

using testing::Done;
using PlanServiceTest = testing::ServiceTest;

// Sends one request for each table row and compares method, path, query, body and credentials. The
// store "s/7" holds a slash on purpose: unescaped, it would become two path segments, while
// escaped it is the single segment "s%2F7".
TEST_F(PlanServiceTest, EachCallGoesAsStaffToItsEscapedPath) {
  const std::string plans = "/v1/api/plans/s%2F7/";
  ScheduledRequest action{.Path = plans + "occurrences/o%201/actions/release/",
                          .Body = R"({"resolution_token":"tok-1","idempotency_key":"k","expected_version":2})",
                          .ActorID = "u1",
                          .StoreID = "s/7",
                          .Label = ""};
  // Each row pairs a call with the request it must produce and a reply good enough to be read. The
  // scan row also shows that the blank in "123 456" is dropped from the short code, and the last
  // row that "o 1?/x" becomes "o%201%3F%2Fx", so its question mark cannot start a query.
  const struct {
    const char* name;
    const char* method;
    std::string path;
    const char* query;
    std::function<Status()> call;
    std::string body;
    std::string reply;
  } cases[] = {
      {"resolve", "POST", plans + "passes/resolve/", "",
       [&] { return Done(service_->ResolvePlanPass(ctx_, "s/7", ScanPayload("123 456"), false)); },
       R"({"short_code":"123456"})", R"({"store_id":7,"resolution_token":"t"})"},
      {"assisted resolve", "POST", plans + "passes/assisted-resolve/", "",
       [&] {
         return Done(service_->ResolvePlanPass(
             ctx_, "s/7", R"({"recipient_identity_checked":true,"reason":"id card","subscription_id":"sub-1"})", true));
       },
       R"({"recipient_identity_checked":true,"reason":"id card","subscription_id":"sub-1"})",
       R"({"store_id":7,"resolution_token":"t"})"},
      {"action", "POST", action.Path, "", [&] { return Done(service_->ExecuteScheduled(ctx_, action)); }, action.Body,
       R"({"id":"o 1"})"},
      {"subscribers", "GET", plans + "subscriptions/", "status=Active",
       [&] { return Done(service_->ListActiveSubscribers(ctx_, "s/7")); }, "", "[]"},
      {"occurrence reference", "GET", plans + "occurrences/o%201%3F%2Fx/", "",
       [&] { return Done(service_->OccurrenceReference(ctx_, "s/7", "o 1?/x")); }, "", "{}"},
  };
  for (const auto& c : cases) {
    server_->Script(c.method, c.path, {Json(200, c.reply)});
    // Requests pile up over the rows, so the count is taken before each call. Exactly one more
    // afterwards proves that no other attempt was made beside the staff one.
    const std::size_t before = server_->Requests().size();
    Status done = c.call();
    // The store check refuses "s/7" for store 7; only the request matters here.
    if (!done) {
      EXPECT_TRUE(done.error().Is(ErrPassOtherStore)) << c.name << ": " << done.error().Message();
    }
    auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), before + 1) << c.name;
    const fakes::RecordedRequest& sent = requests.back();
    EXPECT_EQ(sent.method, c.method) << c.name;
    EXPECT_EQ(sent.path, c.path) << c.name;
    EXPECT_EQ(sent.query, c.query) << c.name;
    EXPECT_EQ(sent.body, c.body) << c.name;
    EXPECT_EQ(sent.Header("Authorization"), "id-token") << c.name;
    EXPECT_EQ(sent.Header("X-Session-Token"), "session-1") << c.name;
    // The staff credentials are present and the device token is absent, which rules out the device
    // form used by the order calls.
    EXPECT_EQ(sent.Header("X-Brenk-Device-Token"), std::nullopt) << c.name;
  }
}

// Covers the two checks made after a successful reply, then a refusal by the server, then a full
// record.
TEST_F(PlanServiceTest, AResolutionForAnotherStoreOrWithoutATokenIsRefused) {
  // The server answers for store 7 and sends a token, yet "07" and "7" differ as text, so the call
  // is refused.
  server_->Script("POST", "/v1/api/plans/07/passes/resolve/", {Json(200, R"({"store_id":7,"resolution_token":"t"})")});
  EXPECT_TRUE(service_->ResolvePlanPass(ctx_, "07", "{}", false).error().Is(ErrPassOtherStore));

  const std::string path = "/v1/api/plans/7/passes/resolve/";
  // The first reply names the right store but has an empty token, so it passes the store check and
  // fails the token check. The second is a refusal from the server itself.
  server_->Script("POST", path,
                  {Json(200, R"({"store_id":7,"resolution_token":""})"),
                   Json(410, R"({"message":"Pass revoked","code":"pass_revoked"})")});
  EXPECT_EQ(service_->ResolvePlanPass(ctx_, "7", "{}", false).error().Message(),
            "server returned no pass authorization; scan again");
  // A refusal comes back as the client gave it, unwrapped.
  auto refused = service_->ResolvePlanPass(ctx_, "7", "{}", false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "Pass revoked");
  ASSERT_NE(connect::BareAPIError(refused.error()), nullptr);

  // Mixes the awkward forms a reply may take: null identifiers, an empty list, a blocker that is
  // an object beside one that is plain text, and an options object whose content is free.
  const std::string full = R"({
    "timezone": "Africa/Lagos", "resolution_token": "tok-9", "store_id": 7,
    "customer": {"id": 3, "name": "Ada", "phone_number": "+2348031234567"},
    "subscription": {"id": "sub-1", "version": 4, "available_units": 9, "paused": false},
    "occurrence": {"id": "occ-1", "version": 2, "subscription_id": null, "allowed_actions": ["check_in"],
                   "paid_amount": {"amount": 1500.00, "currency": "NGN"}, "blockers": [{"code": "x"}, "late"],
                   "items": [{"product_id": null, "bundle_id": 5, "quantity": "1", "options": {"size": "L"}}]},
    "eligible_occurrences": [], "default_fulfillment_channel_id": null,
    "fulfillment_channels": [{"id": 2, "name": "Front desk"}], "allowed_actions": ["walk_in"]})";
  server_->Script("POST", path, {Json(200, full)});
  auto resolved = service_->ResolvePlanPass(ctx_, "7", "{}", false);
  ASSERT_TRUE(resolved) << resolved.error().Message();
  EXPECT_EQ(resolved->ResolutionToken, "tok-9");
  EXPECT_EQ(resolved->Customer.Name, "Ada");
  // Both parts are optional in the record, so their presence is asserted before they are
  // dereferenced below.
  ASSERT_TRUE(resolved->Subscription && resolved->Occurrence);
  EXPECT_EQ(resolved->Subscription->AvailableUnits, 9);
  const PlanOccurrence& occurrence = *resolved->Occurrence;
  EXPECT_EQ(occurrence.SubscriptionID, std::nullopt);
  EXPECT_TRUE(occurrence.Allows("check_in"));
  // The amount is a bare JSON number, and its text must still show both decimals: 1500.00, not
  // 1500.
  EXPECT_EQ(occurrence.PaidAmount.String(), "NGN 1500.00");
  // Blockers are kept as their JSON text, whatever their kind. The object keeps the blank after
  // its colon and the text value keeps its quotes.
  EXPECT_EQ(occurrence.Blockers, (std::vector<std::string>{R"({"code": "x"})", R"("late")"}));
  ASSERT_EQ(occurrence.Items.size(), 1u);
  EXPECT_EQ(occurrence.Items[0].ProductID, std::nullopt);
  EXPECT_EQ(occurrence.Items[0].BundleID, 5);
  EXPECT_EQ(occurrence.Items[0].Options, R"({"size": "L"})");
  EXPECT_EQ(resolved->DefaultFulfillmentChannelID, std::nullopt);
  EXPECT_EQ(resolved->FulfillmentChannels.at(0).Name, "Front desk");
  EXPECT_TRUE(resolved->Allows("walk_in"));
}

// Plays one action request four times: a reply without an ID, an empty body, a complete reply and
// a version conflict. It ties the errors of ExecuteScheduled to the verdict of
// ClassifyScheduledError.
TEST_F(PlanServiceTest, AnActionReplyWithoutItsIDLeavesTheOutcomeUnknown) {
  auto request = NewScheduledRequest("u1", "7", "occurrences/occ-1/actions/check-in",
                                     R"({"resolution_token":"tok","idempotency_key":"k1","expected_version":2})");
  ASSERT_TRUE(request);
  server_->Script("POST", request->Path,
                  {Json(200, R"({"version":3})"), Json(200, ""), Json(200, R"({"id":"occ-1","version":3})"),
                   Json(409, R"({"code":"version_conflict","retryable":true})")});
  // Takes the first two replies. Both are status 200 and both lack the occurrence's ID, so neither
  // counts as success or as a permanent failure.
  for (int i = 0; i < 2; ++i) {
    auto incomplete = service_->ExecuteScheduled(ctx_, *request);
    ASSERT_FALSE(incomplete);
    EXPECT_TRUE(incomplete.error().Is(ErrScheduledResultIncomplete));
    EXPECT_FALSE(ClassifyScheduledError(incomplete.error()).Permanent) << "the journal row must stay";
  }
  auto done = service_->ExecuteScheduled(ctx_, *request);
  ASSERT_TRUE(done) << done.error().Message();
  EXPECT_EQ(done->Version, 3);
  // The conflict is classed as permanent although its body says "retryable":true, so that flag
  // does not decide the verdict for this code.
  auto conflict = service_->ExecuteScheduled(ctx_, *request);
  ASSERT_FALSE(conflict);
  EXPECT_TRUE(ClassifyScheduledError(conflict.error()).Permanent);
  // Repeats must carry the same idempotency key and version, so the body may not be rebuilt
  // between attempts.
  for (const auto& sent : RequestsTo(request->Path)) EXPECT_EQ(sent.body, request->Body) << "sent byte for byte";
}

// One script feeds all five calls: a bare list, a page, a reply that is neither, then a list and a
// page that hold unreadable entries.
TEST_F(PlanServiceTest, SubscribersComeAsABareListOrAPage) {
  const std::string path = "/v1/api/plans/7/subscriptions/";
  const std::string subscriber =
      R"({"id":"sub-1","customer":{"id":3,"name":"Ada","phone_number":"0803"},"plan":{"name":"Lunch"},)"
      R"("available_units":4,"use_by_date":"2026-12-31","paused":true})";
  server_->Script("GET", path,
                  {Json(200, "[" + subscriber + R"(,{"id":"sub-2","customer":null}])"),
                   Json(200, R"({"count":1,"results":[)" + subscriber + "]}"), Json(200, R"({"results":"none"})"),
                   Json(200, "[" + subscriber + R"(,{"id":5},{"id":"sub-3","available_units":"4"},{"id":"sub-4"}])"),
                   Json(200, R"({"results":[{"id":"sub-5","paused":1},)" + subscriber + "]}")});
  // Form 0 is the bare list with two subscribers, form 1 the page with one. The first subscriber
  // is the same in both, so the same checks serve for each.
  for (int form = 0; form < 2; ++form) {
    auto listed = service_->ListActiveSubscribers(ctx_, "7");
    ASSERT_TRUE(listed) << listed.error().Message();
    ASSERT_EQ(listed->size(), form == 0 ? 2u : 1u);
    const PlanSubscriber& first = listed->front();
    EXPECT_EQ(first.ID, "sub-1");
    ASSERT_TRUE(first.Customer);
    EXPECT_EQ(first.Customer->Name, "Ada");
    EXPECT_EQ(first.Plan.Name, "Lunch");
    EXPECT_EQ(first.AvailableUnits, 4);
    EXPECT_TRUE(first.Paused);
    // In the bare list the second subscriber has a null customer, which reads as absent and does
    // not make the entry unreadable.
    if (form == 0) {
      EXPECT_FALSE(listed->back().Customer);
    }
  }
  // Neither form: the bare list's own failure.
  EXPECT_EQ(service_->ListActiveSubscribers(ctx_, "7").error().Message(),
            "unmarshal response: cannot read an object as an array");
  // An unreadable subscriber costs only itself, in either form.
  for (const std::vector<std::string>& ids : {std::vector<std::string>{"sub-1", "sub-4"},
                                              std::vector<std::string>{"sub-1"}}) {
    // From the bare list, the numeric ID 5 and the units given as text are left out, so sub-1 and
    // sub-4 remain. From the page, sub-5 goes because its paused flag is a number.
    auto listed = service_->ListActiveSubscribers(ctx_, "7");
    ASSERT_TRUE(listed) << listed.error().Message();
    std::vector<std::string> read;
    for (const PlanSubscriber& s : *listed) read.push_back(s.ID);
    EXPECT_EQ(read, ids);
  }
  const auto logged = log_.WithMessage("unreadable list record left out");
  // Two entries dropped from the bare list and one from the page make three log records, in the
  // order the replies were read.
  ASSERT_EQ(logged.size(), 3u);
  for (std::size_t i = 0; i < logged.size(); ++i) {
    // The expected text has an opening quote before the value, so the numeric ID 5 must also be
    // logged as text.
    EXPECT_THAT(logged[i], ::testing::HasSubstr(std::string(R"("id":")") + std::vector{"5", "sub-3", "sub-5"}[i]));
  }
}

// Reads a reference whose subscription is null, then a 404. The null reads as absent, and the
// error keeps its status code for the caller to examine.
TEST_F(PlanServiceTest, AnOccurrenceReferenceMayHoldEitherID) {
  const std::string path = "/v1/api/plans/7/occurrences/occ-1/";
  server_->Script("GET", path,
                  {Json(200, R"({"execution_order_id":"ord-5","subscription_id":null})"),
                   Json(404, R"({"detail":"Not found."})")});
  auto reference = service_->OccurrenceReference(ctx_, "7", "occ-1");
  ASSERT_TRUE(reference) << reference.error().Message();
  EXPECT_EQ(reference->ExecutionOrderID, "ord-5");
  EXPECT_EQ(reference->SubscriptionID, std::nullopt);
  auto missing = service_->OccurrenceReference(ctx_, "7", "occ-1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(connect::BareAPIError(missing.error())->StatusCode, 404);
}

}  // namespace
}  // namespace qb::incoming_orders
