/*
 * Pins the exact strings and colours that an order's cards show, starting from backend JSON rather
 * than hand-filled records. Detail parses a base order with a test's own members added,
 * makeDetailTexts or makeTimelineTexts turns the result into texts, and tables of cases compare
 * them. Rows are flattened into single strings so that a failure shows the label and the value
 * together. The last test covers the cache, counting its builds across repeated frames. Times
 * depend on the store's time zone, which the fixture sets before each test.
 */
#include "internal/ui/panels/incoming/detail_texts.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/storetime/storetime.h"
#include "internal/ui/components/palette.h"

namespace qb::incoming {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Field;

// The detail as the module's reader makes it of the backend's JSON: the
// order's members, then `extra` members, which win over repeated keys.
incoming_orders::IncomingOrderDetail Detail(std::string_view extra = "") {
  // Doubled braces are fmt's escape for a literal brace; the two {} at the end take the comma and
  // `extra`. The comma is added only when members follow, since a trailing one would make the JSON
  // invalid. The phone is a number and the total a string, so both forms pass through the reader.
  auto read = incoming_orders::ParseDetail(fmt::format(
      R"({{"id":"e1","reference":"ORD-1","channel":"marketplace","status":"accepted","customer_name":"Ada Obi",)"
      R"("customer_phone":2348012345678,"total":"12500.50","currency":"NGN"{}{}}})",
      extra.empty() ? "" : ",", extra));
  // ASSERT_TRUE returns without a value and cannot be used in a function that returns one. The
  // failure is recorded here and an empty detail handed back, so the error is never dereferenced
  // as a value.
  EXPECT_TRUE(read) << read.error().Message();
  return read ? *read : incoming_orders::IncomingOrderDetail{};
}

// Joins a row as "Method=Pickup", so one vector comparison checks labels, values and order at
// once.
std::vector<std::string> Labels(const std::vector<kvText>& rows) {
  std::vector<std::string> labels;
  for (const kvText& row : rows) labels.push_back(row.label + "=" + row.value);
  return labels;
}

class DetailTextsTest : public ::testing::Test {
 protected:
  // Lagos is one hour ahead of UTC all year, so a time of 11:05 in the JSON's UTC is expected as
  // 12:05 PM. Should the zone fail to load, the assertion stops the test before its times are
  // compared.
  void SetUp() override { ASSERT_TRUE(storetime::SetLocation("Africa/Lagos")); }
};

TEST_F(DetailTextsTest, SmallTextRules) {
  // Every input goes through all three functions, also those it was not written for, which shows
  // what each leaves alone. shortID removes only dashes, so "ready_for_pickup" is cut to its last
  // 8 characters, "r_pickup", with the underscore kept. " PICK_UP " is 9 characters long and loses
  // just its leading space there, while prettyStatus trims both ends.
  const struct {
    std::string_view in, shortID, trimmed, pretty;
  } cases[] = {
      {"3f2a9c1e-77b0-4d2e-9a51-0c6e5b1d8f42", "5b1d8f42", "3f2a9c1e-77b0-4d2e-9a51-0c6e5b1d8f42",
       "3f2a9c1e-77b0-4d2e-9a51-0c6e5b1d8f42"},
      {"ab-cd-ef-gh", "abcdefgh", "ab-cd-ef-gh", "Ab-cd-ef-gh"},
      {"12.50", "12.50", "12.5", "12.50"},
      {"15.0", "15.0", "15", "15.0"},
      {"20", "20", "20", "20"},
      {"7.", "7.", "7", "7."},
      {"ready_for_pickup", "r_pickup", "ready_for_pickup", "Ready for pickup"},
      {" PICK_UP ", "PICK_UP ", " PICK_UP ", "Pick up"},
      {"_", "_", "_", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortID(c.in), c.shortID) << c.in;
    EXPECT_EQ(trimZeros(c.in), c.trimmed) << c.in;
    EXPECT_EQ(prettyStatus(c.in), c.pretty) << c.in;
  }

  // Mixed case must not change the colour. The leading space in " pending" does, because the
  // status is matched without trimming.
  const struct {
    std::string_view status;
    toolkit::Color color;
  } colors[] = {
      {"pending", components::Rgb(0x6B7280)},   {"Delivered", components::StatusSuccess},
      {"FULFILLED", components::StatusSuccess}, {"completed", components::StatusSuccess},
      {"cancelled", components::StatusDanger},  {"Failed", components::StatusDanger},
      {"in_transit", components::BrandPrimary}, {" pending", components::BrandPrimary},
  };
  for (const auto& c : colors) EXPECT_EQ(fulfillmentColor(c.status), c.color) << c.status;
}

TEST_F(DetailTextsTest, MapStrKeepsNumbersAsTheBackendWroteThem) {
  // Holds one member of each JSON type. The number 12.50 and the string "12.50" must read the
  // same, and a value that passed through a double would come back as 12.5.
  constexpr std::string_view object =
      R"({"payout":1000000,"rate":12.50,"text":"12.50","flag":true,"none":null,"nested":{"a":1},"blank":"  "})";
  // The last three rows have no object to read from: an empty text, an array, whose "0" must not
  // be taken for an index, and a text that is not JSON. They give "" just as a missing key does.
  const struct {
    std::string_view object, key, text;
  } cases[] = {
      {object, "payout", "1000000"}, {object, "rate", "12.50"}, {object, "text", "12.50"},
      {object, "flag", "true"},      {object, "none", ""},      {object, "missing", ""},
      {object, "nested", R"({"a":1})"}, {object, "blank", "  "}, {"", "payout", ""},
      {"[1,2]", "0", ""},            {"not json", "payout", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(mapStr(c.object, c.key), c.text) << c.key;

  // A blank linked_order_id gives way to order_id, but one that is merely padded wins and keeps
  // its spaces. A numeric ID is taken as its digits, and null and "" both count as no link.
  const struct {
    std::string_view channelDetail, id;
  } links[] = {
      {"", ""},
      {R"({"linked_order_id":"   ","order_id":"3f2a9c1e-77b0-4d2e-9a51-0c6e5b1d8f42"})",
       "3f2a9c1e-77b0-4d2e-9a51-0c6e5b1d8f42"},
      {R"({"linked_order_id":" L-9 ","order_id":"o-1"})", " L-9 "},
      {R"({"order_id":12345})", "12345"},
      {R"({"linked_order_id":null,"order_id":""})", ""},
  };
  for (const auto& c : links) {
    // For the empty case the member is left out altogether, since a key without a value would not
    // parse.
    const auto detail =
        Detail(c.channelDetail.empty() ? "" : fmt::format(R"("channel_detail":{})", c.channelDetail));
    EXPECT_EQ(linkedOrderID(detail), c.id) << c.channelDetail;
  }
  // The ID has 32 characters without its dashes, and the link shows the last 8 of them.
  const detailTexts texts = makeDetailTexts(Detail(R"("channel_detail":{"order_id":"3f2a9c1e-77b0-4d2e-9a51-0c6e5b1d8f42"})"));
  EXPECT_EQ(texts.linkText, "View order #5b1d8f42");
}

TEST_F(DetailTextsTest, ItemLinesComeFromItemsOrTheSummaryWithoutRemovedOnes) {
  // In the first case "Water" has no line_total, so its price of 500 is the amount shown, not
  // multiplied by the quantity 1.5. "Napkin" has neither quantity nor price and shows 1× with no
  // amount. "Swapped" shows its modified_quantity of 1 instead of the 3 ordered. The summary
  // stands in only for an empty items list: when items has lines and all are removed, the result
  // is empty and "Also" must not appear.
  const struct {
    const char* name;
    std::string_view json;
    std::vector<std::string> lines;  // name|quantity|amount
  } cases[] = {
      {"items, amounts with and without a line total",
       R"("items":[{"name":"Jollof","qty":2,"price":"1500.00","line_total":"3000.00"},)"
       R"({"name":"Water","quantity":"1.50","price":500},{"name":"Napkin"},)"
       R"({"name":"Gone","qty":1,"price":"10.00","is_removed":true},)"
       R"({"name":"Swapped","qty":3,"modified_quantity":1,"line_total":2000.50}],)"
       R"("item_summary":[{"name":"Ignored"}])",
       {"Jollof|2×|₦3,000.00", "Water|1.5×|₦500", "Napkin|1×|", "Swapped|1×|₦2,000.50"}},
      {"the summary when items is empty", R"("items":[],"item_summary":[{"name":"Suya","qty":"2.000","price":"800"}])",
       {"Suya|2×|₦800"}},
      {"every line removed", R"("items":[{"name":"Gone","is_removed":true}],"item_summary":[{"name":"Also"}])", {}},
      {"null lists", R"("items":null,"item_summary":null)", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const detailTexts texts = makeDetailTexts(Detail(c.json));
    std::vector<std::string> lines;
    for (const itemText& item : texts.items) lines.push_back(item.name + "|" + item.quantity + "|" + item.amount);
    EXPECT_EQ(lines, c.lines);
    // The total comes from the order's own field, not from a sum of the lines, so it is the same
    // in all four cases.
    EXPECT_EQ(texts.total, "₦12,500.50") << "the total line stays";
  }
}

TEST_F(DetailTextsTest, TheFulfilmentCardShowsWhenThereIsMoreThanAHistory) {
  // The base order has no fulfilment members, so each case turns the card on or off by what it
  // adds. A history with null date and time is not enough, while any one of method, channel,
  // status, date or time is.
  const struct {
    const char* name;
    std::string_view json;
    bool shown;
  } cases[] = {
      {"nothing", "", false},
      {"only a history", R"("fulfillment":{"history":[{"status":"pending"}],"date":null,"time":null})", false},
      {"a method", R"("fulfillment_method":"delivery")", true},
      {"a numeric method", R"("fulfillment_method":2)", true},
      {"a channel", R"("fulfillment":{"channel":"pickup"})", true},
      {"a status", R"("fulfillment":{"status":{"status":"pending"}})", true},
      {"a date", R"("fulfillment":{"date":"2026-03-10"})", true},
      {"a time", R"("fulfillment":{"time":"18:00"})", true},
      {"a null fulfilment", R"("fulfillment":null)", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(makeDetailTexts(Detail(c.json)).fulfillment.has_value(), c.shown) << c.name;
  }
}

TEST_F(DetailTextsTest, FulfilmentRowsFallBackToTheOrder) {
  // The first case fills the fallback sources with different values, such as method "pickup" and
  // 11 March at 09:00, so a row taken from the wrong place shows up. Its address skips the blank
  // delivery_address and stops at the detail before reaching "Home". The second case has an event
  // whose fields are all empty, so the rows come from the order and the fulfilment, and Address
  // and Instructions disappear because they have no fallback.
  const struct {
    const char* name;
    std::string_view json;
    std::string_view badge;
    toolkit::Color color;
    std::vector<std::string> rows;
  } cases[] = {
      {"the event's own details",
       R"("fulfillment_method":"pickup","order_status":"processing","fulfillment":{"channel":"home_DELIVERY",)"
       R"("status":{"status":"Delivered","data_detail":{"recipient_name":"Tunde","recipient_phone":8031234567,)"
       R"("scheduled_date":"2026-03-10","scheduled_time":"18:45","delivery_address":"   ",)"
       R"("delivery_address_detail":"12 Allen Ave, Ikeja","address_name":"Home","delivery_instructions":"Gate 2"}},)"
       R"("date":"2026-03-11","time":"09:00"})",
       "Delivered", components::StatusSuccess,
       {"Method=Home delivery", "Scheduled=10 Mar 2026, 6:45 PM", "Recipient=Tunde", "Phone=8031234567",
        "Address=12 Allen Ave, Ikeja", "Instructions=Gate 2"}},
      {"the order's customer and the fulfilment's date",
       R"("fulfillment_method":"delivery","order_status":"in_transit",)"
       R"("fulfillment":{"channel":"","status":{"status":"","data_detail":{"recipient_name":""}},"date":"2026-03-11","time":null})",
       "In transit", components::BrandPrimary,
       {"Method=Delivery", "Scheduled=11 Mar 2026", "Recipient=Ada Obi", "Phone=2348012345678"}},
      {"no event, no customer", R"("customer_name":"","customer_phone":null,"fulfillment_method":"pickup")", "",
       components::BrandPrimary, {"Method=Pickup"}},
      {"a cancelled badge from the order", R"("order_status":"cancelled","fulfillment":{"time":"18:00"})", "Cancelled",
       components::StatusDanger, {"Scheduled=6:00 PM", "Recipient=Ada Obi", "Phone=2348012345678"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<fulfillmentTexts> f = makeDetailTexts(Detail(c.json)).fulfillment;
    ASSERT_TRUE(f);
    EXPECT_EQ(f->badge, c.badge);
    // Without a badge text no badge is drawn, so its colour is not part of the expectation.
    if (!c.badge.empty()) {
      EXPECT_EQ(f->badgeColor, c.color);
    }
    EXPECT_EQ(Labels(f->rows), c.rows);
  }
}

TEST_F(DetailTextsTest, ThePaymentSummaryRows) {
  // A service charge other than "0" adds a row of its own. total_paid is a bare number here, and
  // its 12500.50 must keep both decimals.
  constexpr std::string_view kPaid = R"("customer_paid":{"subtotal":"12000.00","service_charge":"500","total_paid":12500.50})";
  // Optional rows are dropped only for an empty value or exactly "0". The service charge "0"
  // therefore has no row, while the cost "0.00" is shown as ₦0.00, and a rate of 0.0 appears as
  // "(0%)" once its zeros are trimmed. Fees without amounts keep their rows with empty values, so
  // the summary's shape does not depend on what the channel filled in.
  const struct {
    const char* name;
    std::string_view channelDetail;
    std::vector<std::string> rows;  // label=value, "*" before a bold one
    std::string_view note;
  } cases[] = {
      {"fees and paid",
       std::string_view(R"("fee_breakdown":{"commission_rate":7.50,"commission_amount":"900.00",)"
                        R"("estimated_processing_fee":180,"fulfillment_cost":"0.00","estimated_net_payout":1000000,)"
                        R"("note":"Paid out weekly"},"customer_paid":{"subtotal":"12000.00","service_charge":"0",)"
                        R"("total_paid":"12000.00"})"),
       {"Subtotal=₦12,000.00", "Commission (7.5%)=₦900.00", "Processing fee (est.)=₦180",
        "Delivery (passed through)=₦0.00", "*Your payout=₦1,000,000", "Customer paid=₦12,000.00"},
       "Paid out weekly"},
      {"a zero rate and cost", R"("fee_breakdown":{"commission_rate":"0","fulfillment_cost":0})",
       {"Commission=", "Processing fee (est.)=", "*Your payout="}, ""},
      {"a rate of 0.0", R"("fee_breakdown":{"commission_rate":0.0})",
       {"Commission (0%)=", "Processing fee (est.)=", "*Your payout="}, ""},
      {"paid alone", kPaid, {"Subtotal=₦12,000.00", "Customer service charge=₦500", "Customer paid=₦12,500.50"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In the format text "{{{}}}" the outer pairs print one brace each and the middle {} takes the
    // members. The braces inside channelDetail are an argument's text, which fmt does not
    // interpret.
    const std::optional<paymentTexts> payment =
        makeDetailTexts(Detail(fmt::format(R"("channel_detail":{{{}}})", c.channelDetail))).payment;
    ASSERT_TRUE(payment);
    std::vector<std::string> rows;
    for (const feeRow& row : payment->rows) rows.push_back((row.bold ? "*" : "") + row.label + "=" + row.value);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(payment->note, c.note);
  }
  // Strings, numbers and arrays under the two keys are not objects, so they must give no payment
  // card rather than one with empty rows.
  for (std::string_view notObjects : {R"({"fee_breakdown":"12%"})", R"({"fee_breakdown":12,"customer_paid":[1]})", "{}"}) {
    EXPECT_FALSE(makeDetailTexts(Detail(fmt::format(R"("channel_detail":{})", notObjects))).payment) << notObjects;
  }
}

TEST_F(DetailTextsTest, TheHeaderAndTheMealPlanLine) {
  // The extra status repeats a key of the base order and replaces its "accepted". The badge shows
  // the status's label in capitals, not the raw status.
  const detailTexts plain = makeDetailTexts(Detail(R"("status":"pending_modification","store":{"id":7,"name":"Ikeja"})"));
  EXPECT_EQ(plain.channelBadge, "MARKETPLACE");
  EXPECT_EQ(plain.statusBadge, "AWAITING CUSTOMER");
  EXPECT_EQ(plain.storeName, "Ikeja");
  EXPECT_EQ(plain.mealPlanLine, "");
  EXPECT_EQ(plain.customerName, "Ada Obi");

  // A null received_at counts as not yet handed over, so the line still asks for the scan. An
  // empty string is a value that is present, which gives the handed-over form with no time after
  // it. The last two links have no service_kind and read as meal plans.
  const struct {
    std::string_view link, line;
  } plans[] = {
      {R"({"occurrence_id":"o1","service_kind":"standing_order","execution_status":"ready","received_at":null})",
       "Standing order · Ready for pickup · Tap Verify collection and scan the customer's pass to hand over"},
      {R"({"occurrence_id":"o1","service_kind":"meal_plan","execution_status":"kitchen_wait"})",
       "Meal plan · Kitchen wait · Tap Verify collection and scan the customer's pass to hand over"},
      {R"({"occurrence_id":"o1","received_at":"2026-03-10T11:05:00Z"})", "Meal plan · Handed over 10 Mar 2026, 12:05 PM"},
      {R"({"occurrence_id":"o1","received_at":""})", "Meal plan · Handed over "},
  };
  for (const auto& c : plans) {
    EXPECT_EQ(makeDetailTexts(Detail(fmt::format(R"("scheduled_commerce":{})", c.link))).mealPlanLine, c.line);
  }
  // An empty name falls back to the walk-in label, so the customer card always has a name.
  EXPECT_EQ(makeDetailTexts(Detail(R"("customer_name":"")")).customerName, "Walk-in customer");
}

TEST_F(DetailTextsTest, TimelineRowsAndTheirDots) {
  // The three events cover the actor's forms: null gives none, an empty name falls back to the
  // email, and a display name is used as it is. "soon" is not a time and must be shown unchanged
  // instead of being lost. Of the two cancelled events only "order.cancelled" is terminal, so a
  // match on the beginning of the type would fail here.
  auto events = incoming_orders::ParseTimeline(
      R"([{"event_type":"order.created","created_at":"2026-03-10T09:00:00Z","created_by":null},)"
      R"({"event_type":"order.cancelled","created_at":"2026-03-10T09:05:00Z","created_by":{"name":"","email":"ops@quarn.ng"}},)"
      R"({"event_type":"order.cancelled_by_customer","created_at":"soon","created_by":{"display_name":"Ada"}}])",
      {logging::Discard(), "timeline"});
  ASSERT_TRUE(events) << events.error().Message();
  EXPECT_THAT(makeTimelineTexts(*events),
              ElementsAre(AllOf(Field(&timelineText::label, "Order placed"),
                                Field(&timelineText::when, "10 Mar 2026, 10:00 AM"), Field(&timelineText::terminal, false)),
                          AllOf(Field(&timelineText::label, "Cancelled"),
                                Field(&timelineText::when, "10 Mar 2026, 10:05 AM  ·  ops@quarn.ng"),
                                Field(&timelineText::terminal, true)),
                          AllOf(Field(&timelineText::label, "Cancelled by customer"),
                                Field(&timelineText::when, "soon  ·  Ada"), Field(&timelineText::terminal, false))));
}

// The notes' HTML is turned into text once for each detail object, however
// many frames draw it.
TEST_F(DetailTextsTest, TheCacheMakesTextsOncePerDetailObject) {
  const std::string notes = R"("channel_detail":{"notes":"<p>Ring <b>twice</b></p><ul><li>No pepper</li></ul>"})";
  auto first = std::make_shared<const incoming_orders::IncomingOrderDetail>(Detail(notes));
  // Equal contents in a second object: the cache goes by the object and must build again for this
  // one.
  auto same = std::make_shared<const incoming_orders::IncomingOrderDetail>(Detail(notes));
  detailTextCache cache;
  // Five calls with one pointer stand for five frames. The expected text also shows that the tags
  // inside the sentence are gone.
  for (int frame = 0; frame < 5; ++frame) EXPECT_THAT(cache.For(first).notes, ::testing::HasSubstr("Ring twice"));
  EXPECT_EQ(cache.Builds(), 1);
  (void)cache.For(same);
  (void)cache.For(same);
  EXPECT_EQ(cache.Builds(), 2) << "a reload brings a new object";
  (void)cache.For(std::shared_ptr<const incoming_orders::IncomingOrderDetail>());
  // A null pointer neither builds nor clears, so the count stays at the two objects drawn before.
  EXPECT_EQ(cache.Builds(), 2) << "nothing to draw keeps the last texts";

  auto events = incoming_orders::ParseTimeline(R"([{"event_type":"order.paid","created_at":"2026-03-10T09:00:00Z"}])",
                                               {logging::Discard(), "timeline"});
  ASSERT_TRUE(events);
  // Points into the cache's own vector, so the label is read before the next call replaces the
  // rows.
  const std::vector<timelineText>* drawn = &cache.For(*events);
  EXPECT_EQ(drawn->at(0).label, "Payment received");
  // Unlike a null detail, an empty timeline is real input: it differs from the last one and must
  // clear the rows.
  EXPECT_TRUE(cache.For(std::vector<incoming_orders::TimelineEvent>{}).empty());
}

}  // namespace
}  // namespace qb::incoming
