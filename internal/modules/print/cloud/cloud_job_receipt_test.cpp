/*
 * Checks how backend print jobs become receipt documents, both through the two form converters
 * directly and through CloudJobReceipt, which picks the form and fills gaps from the job. The
 * fixture pins the store's time zone, so a UTC stamp of 09:30 has to come out as 10:30 wherever
 * the tests run. Most checks feed small JSON texts and compare single fields. Error texts are
 * compared whole, since the receipt handler passes them on to the backend as the reason for a
 * refusal.
 */
#include "internal/modules/print/cloud/cloud_job_receipt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/storetime/storetime.h"

namespace qb::print {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Store time one hour ahead of UTC, all year round.
class CloudJobReceiptTest : public ::testing::Test {
 protected:
  // The store zone is shared state outside the fixture. Its name is saved before the change, so
  // that TearDown can put it back even when setting the new zone fails.
  void SetUp() override {
    previous_ = std::string(storetime::Location().Name());
    ASSERT_TRUE(storetime::SetLocation("Africa/Lagos"));
  }
  void TearDown() override { ASSERT_TRUE(storetime::SetLocation(previous_)); }

  // Uses the same layout as a converted ticket date, so that the two can be compared as text.
  static std::string StoreNow() { return storetime::Now().Format("%Y-%m-%d %H:%M"); }

  std::string previous_;
};

// Covers a full ticket with numbers given both as JSON numbers and as texts, padded names, and
// markup in the notes.
TEST_F(CloudJobReceiptTest, ConvertsTheBackendsStationTicket) {
  Result<ReceiptPayload> doc = ConvertDreskStationTicket(R"({
    "type": "station_ticket", "order_id": 9001, "order_number": "A-17", "station_id": 3,
    "station_name": "Grill", "created_at": "2026-05-01T09:30:00Z", "customer_name": "Grace",
    "order_type": "Takeaway", "notes": "<p>No onions</p>",
    "items": [
      {"name": " Burger ", "quantity": 2, "price": "8.50", "bundle_name": " Lunch deal ",
       "options": [{"name": "Cheese", "group": "Extras", "quantity": "2.000", "price": 1},
                   {"name": "Bacon", "group": "Extras", "quantity": 1},
                   {"name": " Rare ", "group": " ", "quantity": "0"}]},
      {"name": "Soup", "quantity": "", "price": 3.10}
    ]})");
  ASSERT_TRUE(doc) << doc.error().Message();
  EXPECT_TRUE(doc->IsStationTicket);
  EXPECT_EQ(doc->OrderNumber, "A-17");
  // OrderID follows the printed order number; the backend's own order_id, 9001, is kept only in
  // the station snapshot checked below.
  EXPECT_EQ(doc->OrderID, "A-17");
  EXPECT_EQ(doc->StationName, "Grill");
  EXPECT_EQ(doc->OrderDate, "2026-05-01 10:30");
  EXPECT_EQ(doc->CustomerName, "Grace");
  EXPECT_EQ(doc->OrderType, "Takeaway");
  EXPECT_EQ(doc->OrderNotes, "No onions");
  ASSERT_EQ(doc->LineItems.size(), 2u);
  // The bundle comes first among the options. "2.000" of Cheese prints as "2×", while a quantity
  // of 1 or "0" prints no count, and the blank group of " Rare " leaves no "group: " prefix.
  // Option prices do not show up.
  EXPECT_EQ(doc->LineItems[0],
            (ReceiptLineItem{.Name = "Burger", .Quantity = "2", .UnitPrice = "8.50",
                             .Options = {"Part of Lunch deal", "Extras: 2× Cheese",
                                         "Extras: Bacon", "Rare"}}));
  // An empty quantity counts as "1". The price 3.10 keeps its last zero, so it has to be taken
  // from the number's literal text; going through a floating-point value would give "3.1".
  EXPECT_EQ(doc->LineItems[1], (ReceiptLineItem{.Name = "Soup", .Quantity = "1", .UnitPrice = "3.10"}));
  ASSERT_TRUE(doc->Attribution.StationSnapshot);
  EXPECT_EQ(doc->Attribution.StationSnapshot->OrderID, "9001");
  EXPECT_EQ(doc->Attribution.StationSnapshot->Items.size(), 2u);
}

// Covers which reference stands for the order, and which time stamps are moved into store time.
TEST_F(CloudJobReceiptTest, StationTicketOrderReferenceAndTimes) {
  struct Case {
    std::string json;
    std::string order, snapshotOrder, date;
  };
  // An empty order_number gives way to order_id, and without an order_id the snapshot takes the
  // order number, here 5. A fraction of a second is dropped, and a stamp with "T" but no zone
  // counts as UTC. A stamp with a space in place of the "T" is not converted: it stays 09:30:00,
  // as does a word such as "yesterday", which is only trimmed.
  const Case cases[] = {
      {R"({"order_number":"","order_id":9001,"created_at":"2026-05-01T09:30:00.123+00:00"})",
       "9001", "9001", "2026-05-01 10:30"},
      {R"({"order_number":5,"created_at":"2026-05-01T09:30:00"})", "5", "5", "2026-05-01 10:30"},
      {R"({"order_id":"x","created_at":" yesterday "})", "x", "x", "yesterday"},
      {R"({"order_id":"x","created_at":"2026-05-01 09:30:00"})", "x", "x", "2026-05-01 09:30:00"},
  };
  for (const Case& c : cases) {
    Result<ReceiptPayload> doc = ConvertDreskStationTicket(c.json);
    ASSERT_TRUE(doc) << c.json << ": " << doc.error().Message();
    EXPECT_EQ(doc->OrderNumber, c.order) << c.json;
    EXPECT_EQ(doc->OrderID, c.order) << c.json;
    EXPECT_EQ(doc->Attribution.StationSnapshot->OrderID, c.snapshotOrder) << c.json;
    EXPECT_EQ(doc->OrderDate, c.date) << c.json;
  }
  // The clock is read before and after the conversion because the minute may change in between.
  // Started at 10:30:59, for example, the ticket may say 10:30 or 10:31, and both are right.
  const std::string before = StoreNow();
  Result<ReceiptPayload> undated = ConvertDreskStationTicket(R"({"created_at":"  "})");
  const std::string after = StoreNow();
  ASSERT_TRUE(undated);
  EXPECT_THAT(undated->OrderDate, AnyOf(before, after));
}

// Covers a full amendment, with options given as plain texts, as objects and as null.
TEST_F(CloudJobReceiptTest, ConvertsTheBackendsAmendment) {
  Result<ReceiptPayload> doc = ConvertDreskAmendment(R"({
    "type": "amendment", "action": " cancelled ", "order_id": 1, "order_number": " 17 ",
    "station_name": "Bar", "reason": " Customer left ", "cancelled_by": " Ada ",
    "cancelled_at": "2026-05-01T09:30:00Z",
    "items": [{"name": " Mojito ", "quantity": "", "options": [" Large ", "", null,
               {"name": "Mint", "group": "Extra", "quantity": 2}]},
              {"name": "Beer", "quantity": 3}]})");
  ASSERT_TRUE(doc) << doc.error().Message();
  EXPECT_FALSE(doc->IsStationTicket);
  EXPECT_EQ(doc->CancelBanner, "CANCELLED — DO NOT PREPARE");
  EXPECT_EQ(doc->OrderNumber, "17");
  // As with tickets, the printed number wins over order_id, which is 1 here.
  EXPECT_EQ(doc->OrderID, "17");
  EXPECT_EQ(doc->StationName, "Bar");
  EXPECT_EQ(doc->OrderDate, "2026-05-01 10:30");
  ASSERT_EQ(doc->LineItems.size(), 2u);
  // Empty and null options are dropped without leaving a blank line, and a plain text option is
  // trimmed. An empty quantity becomes "1" here too.
  EXPECT_EQ(doc->LineItems[0], (ReceiptLineItem{.Name = "Mojito", .Quantity = "1",
                                                .Options = {"Large", "Extra: 2× Mint"}}));
  EXPECT_EQ(doc->LineItems[1], (ReceiptLineItem{.Name = "Beer", .Quantity = "3"}));
  // The reason gets a note of its own, ahead of the one that joins who cancelled and when.
  EXPECT_THAT(doc->CancelNotes,
              ElementsAre("Reason: Customer left", "Cancelled by Ada · 2026-05-01 10:30"));
}

// Covers amendments in which parts of the cancel notes or the order number are absent.
TEST_F(CloudJobReceiptTest, AmendmentNotesAndOrder) {
  struct Case {
    std::string json;
    std::string order;
    std::vector<std::string> notes;
  };
  // An empty or absent action passes as a cancellation. With only a name or only a time, the note
  // is built without the " · " separator, and blank values give no note at all. A blank order
  // number prints as "Open tab".
  const Case cases[] = {
      {R"({"action":"","cancelled_by":"Ada"})", "Open tab", {"Cancelled by Ada"}},
      {R"({"order_number":"  ","cancelled_at":"2026-05-01T09:30:00Z"})", "Open tab",
       {"Cancelled 2026-05-01 10:30"}},
      {R"({"order_number":4,"reason":"  ","cancelled_by":" "})", "4", {}},
  };
  for (const Case& c : cases) {
    Result<ReceiptPayload> doc = ConvertDreskAmendment(c.json);
    ASSERT_TRUE(doc) << c.json << ": " << doc.error().Message();
    EXPECT_EQ(doc->OrderNumber, c.order) << c.json;
    EXPECT_EQ(doc->CancelNotes, c.notes) << c.json;
  }
}

// Pins the error texts of both converters.
TEST_F(CloudJobReceiptTest, FormsThatCannotBeConverted) {
  // The refused action is trimmed and quoted with its escapes, so a tab shows as \t, while é stays
  // readable. A wrong type in a top-level member is reported with the member's name, as in "notes:
  // ..."; a wrong quantity or option shows the offending value instead.
  const std::pair<Result<ReceiptPayload>, std::string> cases[] = {
      {ConvertDreskAmendment(R"({"action":"voided"})"), R"(unsupported amendment action "voided")"},
      {ConvertDreskAmendment(R"({"action":" say \"hi\" "})"),
       R"(unsupported amendment action "say \"hi\"")"},
      {ConvertDreskAmendment(R"({"action":"re\tfund é"})"), R"(unsupported amendment action "re\tfund é")"},
      {ConvertDreskAmendment(R"({"items":[{"options":[true]}]})"),
       "invalid amendment payload: expected option label or object, got true"},
      {ConvertDreskAmendment("[1]"), "invalid amendment payload: cannot read an array as an amendment"},
      {ConvertDreskStationTicket(R"({"items":{"name":"x"}})"),
       "invalid station ticket payload: items: cannot read an object as a list"},
      {ConvertDreskStationTicket(R"({"items":[{"quantity":false}]})"),
       "invalid station ticket payload: expected string or number, got false"},
      {ConvertDreskStationTicket(R"({"notes":1})"),
       "invalid station ticket payload: notes: cannot read a number as text"},
  };
  for (const auto& [result, want] : cases) {
    ASSERT_FALSE(result) << want;
    EXPECT_EQ(result.error().Message(), want);
  }
}

// Kind, payload format and the members present all have a say in how a payload is read.
TEST_F(CloudJobReceiptTest, PicksTheFormByKindFormatAndShape) {
  // The three payloads differ in shape: ticket has only items, while receipt has both an empty
  // items and a filled line_items, so its first line shows which list was read.
  const std::string ticket = R"({"order_id":"9","items":[{"name":"Soup"}]})";
  const std::string receipt = R"({"store_name":"Deli","items":[],"line_items":[{"name":"Tea"}]})";
  const std::string amendment = R"({"order_number":"9","items":[{"name":"Soup"}]})";
  struct Case {
    CloudJob job;
    bool stationTicket;
    std::string cancelBanner, firstLine;
  };
  // Without a format, items alone makes a station ticket even for a customer receipt, while
  // line_items makes it a receipt document. A named format wins over the shape: receipt read as a
  // station ticket has no lines, because its items is empty. In the last case the format picks the
  // amendment conversion, and the kind still marks the result as a station ticket.
  const Case cases[] = {
      {{.Kind = "customer_receipt", .Payload = ticket}, true, "", "Soup"},
      {{.Kind = "customer_receipt", .Payload = ticket, .PayloadFormat = "dresk_station_ticket_v1"},
       true, "", "Soup"},
      {{.Kind = "customer_receipt", .Payload = receipt}, false, "", "Tea"},
      {{.Kind = "customer_receipt", .Payload = receipt, .PayloadFormat = "dresk_station_ticket_v1"},
       true, "", ""},
      {{.Kind = "amendment", .Payload = amendment}, false, "CANCELLED — DO NOT PREPARE", "Soup"},
      {{.Kind = "station_ticket", .Payload = amendment, .PayloadFormat = "dresk_amendment_v1"},
       true, "CANCELLED — DO NOT PREPARE", "Soup"},
  };
  for (const Case& c : cases) {
    Result<ReceiptPayload> doc = CloudJobReceipt(c.job, "Corner");
    ASSERT_TRUE(doc) << c.job.Payload << ": " << doc.error().Message();
    EXPECT_EQ(doc->IsStationTicket, c.stationTicket) << c.job.Payload;
    EXPECT_EQ(doc->CancelBanner, c.cancelBanner) << c.job.Payload;
    // A document may have no lines, so the list is tested before its first entry is read.
    EXPECT_EQ(doc->LineItems.empty() ? "" : doc->LineItems[0].Name, c.firstLine) << c.job.Payload;
  }
}

// Values of the job step in only where the document has none of its own.
TEST_F(CloudJobReceiptTest, JobFieldsFillWhatTheDocumentLacks) {
  // The payload says nothing of a station, so the ticket flag, station name and order number all
  // have to come from the job.
  const CloudJob station{.Kind = "station_ticket", .Payload = R"({"line_items":[]})",
                         .StationName = "Grill", .OrderNumber = "A-17"};
  Result<ReceiptPayload> doc = CloudJobReceipt(station, "");
  ASSERT_TRUE(doc) << doc.error().Message();
  EXPECT_TRUE(doc->IsStationTicket);
  EXPECT_EQ(doc->StationName, "Grill");
  EXPECT_EQ(doc->OrderNumber, "A-17");
  EXPECT_EQ(doc->OrderID, "A-17");
  EXPECT_EQ(doc->StoreName, "Quarn");

  // The document's own order number 5 beats the job's A-17 and also becomes the OrderID. The
  // station name stays empty although the job has one, as this is a customer receipt. The blank
  // store name is replaced by the caller's.
  Result<ReceiptPayload> named = CloudJobReceipt(
      {.Kind = "customer_receipt", .Payload = R"({"store_name":" ","order_number":"5"})",
       .StationName = "Grill", .OrderNumber = "A-17"},
      "Corner");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->StoreName, "Corner");
  EXPECT_EQ(named->StationName, "");
  EXPECT_EQ(named->OrderID, "5");
  EXPECT_EQ(CloudJobReceipt({.Kind = "customer_receipt", .Payload = R"({"store_name":"Deli"})"}, "Corner")
                ->StoreName,
            "Deli");

  // The amendment conversion has already set "Open tab", so the order number no longer counts as
  // absent and the job's A-17 is not used. The station name is still filled in.
  Result<ReceiptPayload> cancel = CloudJobReceipt(
      {.Kind = "amendment", .Payload = "{}", .StationName = "Bar", .OrderNumber = "A-17"}, "x");
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->StationName, "Bar");
  EXPECT_EQ(cancel->OrderNumber, "Open tab");
}

// Covers payloads that give no document at all.
TEST_F(CloudJobReceiptTest, JobsWithoutAUsablePayloadFail) {
  // White space and a JSON null count as no payload, just like an absent one. A receipt document's
  // total has to be text, so 12.5 is refused. The amendment's error comes through without the
  // "invalid receipt payload" prefix.
  const std::pair<CloudJob, std::string> cases[] = {
      {{.Kind = "customer_receipt"}, "job has no payload"},
      {{.Kind = "customer_receipt", .Payload = " \n"}, "job has no payload"},
      {{.Kind = "customer_receipt", .Payload = " null "}, "job has no payload"},
      {{.Kind = "customer_receipt", .Payload = R"({"total":12.5})"},
       "invalid receipt payload: total: cannot read a number as text"},
      {{.Kind = "amendment", .Payload = R"({"action":"voided"})"},
       R"(unsupported amendment action "voided")"},
  };
  for (const auto& [job, want] : cases) {
    Result<ReceiptPayload> doc = CloudJobReceipt(job, "Corner");
    ASSERT_FALSE(doc) << job.Payload;
    EXPECT_EQ(doc.error().Message(), want);
  }
}

}  // namespace
}  // namespace qb::print
