/*
 * Tests the void wire format, plus the request bodies, reason codes and refusal rules that sit
 * around it. Literal JSON or small structs go into the functions and the results are compared,
 * often as exact text, so key order, number formatting and error wording are held fixed too.
 * Backend replies are built in place, and the list test reads its log entries from a captured log.
 * The tests share no state and can run in any order.
 */
#include "internal/modules/checkout/voids/records/void_wire.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "internal/jsonx/record_list.h"
#include "internal/modules/checkout/testing/ids.h"
#include "internal/modules/checkout/voids/records/void_bodies.h"
#include "internal/modules/checkout/voids/texts/void_reasons.h"
#include "internal/modules/checkout/voids/texts/void_refusal.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/testsupport/testsupport.h"
#include "internal/timetext/timetext.h"

namespace qb::checkout {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using testing::IDs;

// An id may come as 12 or "12", and both must become the text "12". The three inputs are a bare
// void, a wrapped one, and one whose null "void" leaves the outer object as the void.
TEST(VoidWireTest, LenientTextsKeepNumberLiteralsInEveryForm) {
  for (const char* raw : {R"({"id": 12, "status": "approved"})", R"({"void": {"id": "12", "status": "approved"}})",
                          R"({"void": null, "id": 12, "status": "approved"})"}) {
    auto wire = parseVoidEnvelope(raw);
    ASSERT_TRUE(wire) << raw << ": " << wire.error().Message();
    EXPECT_EQ(wire->ID, "12") << raw;
    EXPECT_EQ(wire->Status, "approved");
  }

  // Number literals keep their spelling, so 12.50 does not shrink to 12.5. A null reads as empty,
  // and true is kept as the text "true" rather than refused.
  const std::pair<const char*, const char*> cash[] = {{"5.5", "5.5"}, {R"("5.50")", "5.50"}, {"null", ""},
                                                      {"true", "true"}, {"12.50", "12.50"}};
  for (auto [value, want] : cash) {
    auto wire = ParseVoidWire(std::string(R"({"id":"v","status":"approved","cash_to_return":)") + value + "}");
    ASSERT_TRUE(wire) << value;
    EXPECT_EQ(wire->CashToReturn, want) << value;
  }
}

// Runs the normalising steps on one void: numeric ids become text, names are trimmed, refund
// methods are trimmed and lowered, and the reason note keeps its spaces. The blank
// requested_device_id gives way to requested_device, and the unknown key is ignored.
TEST(VoidWireTest, ReadsAndNormalisesAWholeVoid) {
  auto wire = ParseVoidWire(R"({
    "id": "v1", "order_id": 77, "order_number": "A-7", "client_ref": "ref", "status": "completed",
    "approval_mode": "manager", "reason_code": "other", "reason_note": " note ",
    "requested_by": {"id": 5, "name": "  Ada  "}, "decided_by": null,
    "till_refunds": [{"payment_id": 1234567, "method": "  Cash ", "amount": 10.00, "status": "required"},
                     {"payment_id": "p2", "method": "CARD", "amount": "4", "status": "Required"}],
    "station_sent": true, "requested_device": "dev-a", "requested_device_id": "  ", "unknown": [1, 2]
  })");
  ASSERT_TRUE(wire) << wire.error().Message();
  EXPECT_EQ(wire->OrderID, "77");
  EXPECT_EQ(wire->ReasonNote, " note ");
  ASSERT_TRUE(wire->RequestedBy);
  EXPECT_EQ(wire->RequestedBy->ID, "5");
  EXPECT_EQ(wire->RequestedByName(), "Ada");
  EXPECT_FALSE(wire->DecidedBy);
  EXPECT_EQ(wire->DecidedByName(), "");
  EXPECT_TRUE(wire->StationSent);
  EXPECT_EQ(wire->RequestedDevice, "dev-a");
  ASSERT_EQ(wire->TillRefunds.size(), 2u);
  EXPECT_EQ(wire->TillRefunds[0].PaymentID, "1234567");
  EXPECT_EQ(wire->TillRefunds[0].Amount, "10.00");
  EXPECT_TRUE(wire->TillRefunds[0].IsCash());
  EXPECT_EQ(wire->TillRefunds[1].Method, "card");
  // The second refund says "Required" with a capital, and the status is compared exactly, so just
  // the first counts.
  ASSERT_EQ(wire->RequiredRefunds().size(), 1u);
  EXPECT_EQ(wire->RequiredRefunds()[0].PaymentID, "1234567");

  auto device = ParseVoidWire(R"({"id":"v","status":"approved","requested_device":"a","requested_device_id":" b "})");
  ASSERT_TRUE(device);
  EXPECT_EQ(device->RequestedDevice, " b ");
}

// Blank text and null are caught before parsing, then the id is checked before the status, so the
// case where both are empty names the id.
TEST(VoidWireTest, ErrorsComeInTheirOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "empty void"},
      {"  null ", "empty void"},
      {R"({"id": "", "status": ""})", "void has no id"},
      {R"({"status": "approved"})", "void has no id"},
      {R"({"id": "v"})", "void has no status"},
      {R"({"id": "v", "status": ""})", "void has no status"},
  };
  for (auto [raw, want] : cases) {
    auto wire = ParseVoidWire(raw);
    ASSERT_FALSE(wire) << raw;
    EXPECT_EQ(wire.error().Message(), want) << raw;
  }
  // order_number is a lenient text, but leniency stops short of objects: this one fails and the
  // message quotes its raw text.
  auto object = ParseVoidWire(R"({"id": "v", "status": "approved", "order_number": {"a": 1}})");
  ASSERT_FALSE(object);
  EXPECT_EQ(object.error().Message(), R"(parse void: expected string or number, got {"a": 1})");
  // The cause follows the prefix directly, since a lenient failure in a refund travels through the
  // shared slot in decodeLenient and not through the refund's own status.
  auto nested = ParseVoidWire(R"({"id": "v", "status": "approved", "till_refunds": [{"amount": [1]}]})");
  ASSERT_FALSE(nested);
  EXPECT_THAT(nested.error().Message(), StartsWith("parse void: expected string or number, got [1]"));
  for (const char* raw : {"{not json", R"({"id": "v", "status": 5})", R"({"id": "v", "status": "x", "station_sent": "yes"})"}) {
    auto bad = ParseVoidWire(raw);
    ASSERT_FALSE(bad) << raw;
    EXPECT_THAT(bad.error().Message(), StartsWith("parse void: ")) << raw;
  }
}

// The array holds two readable voids, the second one wrapped. Left out are the empty id, the bare
// 7 and the numeric status, which makes the three log entries counted below.
TEST(VoidWireTest, ListsKeepGoodElementsInOrderAndLogTheOthers) {
  testsupport::CapturedLog log;
  const jsonx::RecordListLog voids{log.Logger(), "voids"};
  auto array = parseVoidList(R"([{"id": "a", "status": "approved"}, {"id": "", "status": "approved"}, 7,
                                 {"void": {"id": "c", "status": "completed"}}, {"id": "d", "status": 5}])",
                             voids);
  ASSERT_TRUE(array);
  EXPECT_THAT(IDs(*array), ElementsAre("a", "c"));
  const auto logged = log.WithMessage("unreadable list record left out");
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_THAT(logged[2], ::testing::HasSubstr(R"("id":"d")"));

  // results stands first in the text, yet B from voids leads the joined list. X has no status and
  // adds one log entry to the three already captured, giving four.
  auto joined = parseVoidList(R"({"results": [{"id": "A", "status": "approved"}, {"id": "X"}],
                                  "voids": [{"id": "B", "status": "approved"}]})",
                              voids);
  ASSERT_TRUE(joined);
  EXPECT_THAT(IDs(*joined), ElementsAre("B", "A"));
  EXPECT_EQ(log.WithMessage("unreadable list record left out").size(), 4u);

  auto none = parseVoidList(R"({"count": 0})", voids);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // Unlike a bad element, these spoil the whole list: a cut-off array, an empty text, a root that
  // is a string, and an object where voids should hold an array.
  for (const char* raw : {"[1,", "", "\"text\"", R"({"voids": {"id": "a"}})"}) {
    auto bad = parseVoidList(raw, voids);
    ASSERT_FALSE(bad) << raw;
    EXPECT_THAT(bad.error().Message(), StartsWith("parse void list: ")) << raw;
  }
}

// The full text is compared, which fixes the key order and shows empty fields written as "", while
// the unset requested_device and client_request_id are absent.
TEST(VoidWireTest, StoredFormRoundTripsAndReadsStrictly) {
  VoidWire wire{.ID = "v1", .OrderID = "12", .Status = "completed", .RequestedBy = VoidPerson{"5", "Ada"},
                .TillRefunds = {{.PaymentID = "1", .Method = "cash", .Amount = "10.00", .Status = "required"}},
                .CashToReturn = "10.00", .StationSent = true};
  std::string stored = EncodeStoredVoidWire(wire);
  EXPECT_EQ(stored,
            R"({"id":"v1","order_id":"12","order_number":"","client_ref":"","status":"completed","approval_mode":"",)"
            R"("reason_code":"","reason_note":"","requested_by":{"id":"5","name":"Ada"},"decided_by":null,)"
            R"("decided_at":"","decision_note":"","till_refunds":[{"payment_id":"1","method":"cash","amount":"10.00",)"
            R"("currency":"","status":"required","reference":"","confirmed_by_id":"","confirmed_at":""}],)"
            R"("cash_to_return":"10.00","currency":"","station_sent":true,"error":"","change_request_id":"",)"
            R"("created_at":"","executed_at":""})");
  auto back = DecodeStoredVoidWire(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, wire);

  // The opposite case: no refunds gives null, and the two optional keys appear at the end.
  // Equality after decoding shows that null reads back as an empty list.
  VoidWire bare{.ID = "v2", .Status = "approved", .RequestedDevice = "d", .ClientRequestID = "c"};
  std::string bare_stored = EncodeStoredVoidWire(bare);
  EXPECT_THAT(bare_stored, HasSubstr(R"("till_refunds":null)"));
  EXPECT_THAT(bare_stored, HasSubstr(R"("requested_device":"d","client_request_id":"c"})"));
  EXPECT_EQ(*DecodeStoredVoidWire(bare_stored), bare);
  // The stored form is this till's own: a number where a text belongs is damage.
  EXPECT_FALSE(DecodeStoredVoidWire(R"({"id": 12, "status": "approved"})"));
}

// Online, an empty device and an unset time become null and the note is trimmed. Offline,
// 10:20:30.75+01:00 is sent as 09:20:30Z: moved to UTC with the fraction dropped.
TEST(VoidBodiesTest, OrderVoidOnlineAndOffline) {
  OrderVoidBodyFields online{.Request = {.ReasonCode = "other", .ReasonNote = "  spilt  ", .ClientRequestID = "c-1"}};
  EXPECT_EQ(OrderVoidBody(online),
            R"({"reason_code":"other","reason_note":"spilt","client_request_id":"c-1","device_id":null,)"
            R"("offline":false,"occurred_at":null})");

  OrderVoidBodyFields offline{.Request = {.ReasonCode = "wrong_items", .ClientRequestID = "c-2", .DeviceID = "dev"},
                              .Offline = true,
                              .OccurredAt = *timetext::ParseRFC3339("2026-03-01T10:20:30.75+01:00"),
                              .ActingCashierEmail = "ada@example.com"};
  EXPECT_EQ(OrderVoidBody(offline),
            R"({"reason_code":"wrong_items","reason_note":"","client_request_id":"c-2","device_id":"dev",)"
            R"("offline":true,"occurred_at":"2026-03-01T09:20:30Z","acting_cashier_email":"ada@example.com"})");
  // An empty email drops the key instead of sending it empty or null.
  offline.ActingCashierEmail.clear();
  EXPECT_THAT(OrderVoidBody(offline), Not(HasSubstr("acting_cashier_email")));
}

// The blank order number gives the label "Open tab", and the total 12.5 is padded to 12.50.
// station_ids lists bar once although two items carry it, and skips Cake's empty station.
TEST(VoidBodiesTest, TabVoidSnapshot) {
  VoidRequestFields request{.ReasonCode = "duplicate_sale", .ClientRequestID = "c-3", .DeviceID = "dev"};
  VoidTarget tab{.OrderNumber = "  ", .Total = "12.5", .Currency = "NGN",
                 .Items = {{.Name = "Tea", .Quantity = "2", .StationID = "bar"},
                           {.Name = "Cake", .Quantity = "1.5"},
                           {.Name = "Coffee", .Quantity = "1", .StationID = "bar"},
                           {.Name = "Soup", .Quantity = "1", .StationID = "kitchen"}}};
  EXPECT_EQ(TabVoidBody("K-9", request, tab),
            R"({"client_ref":"K-9","reason_code":"duplicate_sale","reason_note":"","client_request_id":"c-3",)"
            R"("device_id":"dev","snapshot":{"label":"Open tab","items":[{"name":"Tea","quantity":"2","station_id":"bar"},)"
            R"({"name":"Cake","quantity":"1.5","station_id":""},{"name":"Coffee","quantity":"1","station_id":"bar"},)"
            R"({"name":"Soup","quantity":"1","station_id":"kitchen"}],"station_ids":["bar","kitchen"],)"
            R"("total":"12.50","currency":"NGN"}})");
  // A set order number is trimmed and used as the label. Without items both lists are written as
  // [], not null.
  VoidTarget empty{.OrderNumber = " Tab 2 ", .Total = "0"};
  EXPECT_THAT(TabVoidBody("K", request, empty),
              HasSubstr(R"("snapshot":{"label":"Tab 2","items":[],"station_ids":[],"total":"0.00","currency":""})"));
}

// Whole numbers go out as bare JSON numbers, with 42.0 reduced to 42; other texts are quoted. The
// 24-digit id is longer than a 64-bit integer can hold, yet its digits must come through
// unchanged.
TEST(VoidBodiesTest, PaymentIDsAndConfirmation) {
  const std::pair<const char*, const char*> cases[] = {
      {"42", "42"}, {"42.0", "42"}, {"123456789012345678901234", "123456789012345678901234"},
      {"-3", "-3"},  {"4.5", R"("4.5")"}, {"pay_12ab", R"("pay_12ab")"}, {"", R"("")"}, {"local-0", R"("local-0")"}};
  for (auto [id, want] : cases) EXPECT_EQ(wirePaymentID(id), want) << id;
  EXPECT_EQ(ConfirmReturnBody("7", "till-return:v1:7"), R"({"payment_id":7,"reference":"till-return:v1:7"})");
}

// Codes match exactly, so a capital or a leading space gets the same refusal as an empty code. A
// note made of blanks does not satisfy other.
TEST(VoidReasonsTest, CodesAreExactAndOtherNeedsANote) {
  std::vector<std::string> codes;
  for (const VoidReason& reason : VoidReasons()) codes.emplace_back(reason.Code);
  EXPECT_THAT(codes, ElementsAre("customer_changed_mind", "wrong_items", "duplicate_sale", "payment_problem", "other"));
  EXPECT_TRUE(ValidateVoidReason("wrong_items", ""));
  EXPECT_TRUE(ValidateVoidReason("other", " why "));
  const std::pair<std::pair<const char*, const char*>, const char*> refused[] = {
      {{"other", "   "}, "add a note for Other"},
      {{"Other", "note"}, "choose a reason"},
      {{" wrong_items", ""}, "choose a reason"},
      {{"", ""}, "choose a reason"},
  };
  for (auto [input, want] : refused) {
    auto status = ValidateVoidReason(input.first, input.second);
    ASSERT_FALSE(status) << input.first;
    EXPECT_EQ(status.error().Message(), want);
  }
  EXPECT_EQ(VoidReasonLabel("payment_problem"), "Payment problem");
  EXPECT_EQ(VoidReasonLabel("spilt_drink"), "spilt_drink");
}

// Status and code decide together: 400 is final with the server's message, 409 is final for known
// codes alone, and a known code under 500 is not. An error that is no API reply, such as a refused
// connection, yields null.
TEST(VoidRefusalTest, OnlyBadRequestsAndKnownConflictsAreFinal) {
  auto reply = [](int status, std::string body) {
    return connect::NewAPIError(status, std::move(body), "http://127.0.0.1/v1/api/orders/s/o/actions/void/", "POST");
  };
  struct Case {
    Error error;
    bool final;
    std::string shown;
  };
  const Case cases[] = {
      {reply(400, R"({"message": "bad reason"})"), true, "bad reason"},
      {reply(409, R"({"code": "already_cancelled"})"), true, "this order is already cancelled"},
      {reply(409, R"({"code": "marketplace_use_reject"})"), true, "use Reject in Incoming orders for marketplace orders"},
      {reply(409, R"({"code": "pos_pay_bound"})"), true, "this sale was paid in the app; reverse it from the app payment"},
      {reply(409, R"({"code": "other_conflict"})"), false, ""},
      {reply(500, R"({"code": "already_cancelled"})"), false, ""},
      {reply(401, "{}"), false, ""},
      {reply(404, "{}"), false, ""},
      {Error("connection refused"), false, ""},
  };
  for (const Case& c : cases) {
    const connect::APIError* final = finalAPIError(c.error.Wrapped("post void"));
    ASSERT_EQ(final != nullptr, c.final) << c.error.Message();
    if (!final) continue;
    Error shown = refusalError(*final);
    EXPECT_EQ(shown.Message(), c.shown);
    // These final errors are not void refusals; refund_exists, tested below, is one.
    EXPECT_FALSE(IsVoidRefusal(shown));
  }

  // This conflict can also be recognised by identity, through Is, and not just by its wording.
  Error in_progress = refusalError(*finalAPIError(reply(409, R"({"code": "void_in_progress"})")));
  EXPECT_TRUE(Is(in_progress, ErrVoidInProgress));
  EXPECT_EQ(in_progress.Message(), "this order already has a void in progress");

  // The refusal survives wrapping, and its fixed text replaces the server's message "x".
  Error refund = refusalError(*finalAPIError(reply(409, R"({"code": "refund_exists", "message": "x"})")));
  EXPECT_TRUE(IsVoidRefusal(refund));
  EXPECT_TRUE(IsVoidRefusal(refund.Wrapped("request void")));
  EXPECT_EQ(refund.Message(), "This sale already has a refund. Ask a manager to handle it in Ostrel.");
  // The five match the 409 codes shown to be final in this test, so adding a sixth fails here
  // until the count is changed.
  EXPECT_EQ(finalVoidConflictCodes().size(), 5u);
}

}  // namespace
}  // namespace qb::checkout
