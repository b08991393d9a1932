/*
 * Checks the incoming order model through its parse, write and display functions, mostly with JSON
 * written inline. Most tests run a table of cases through one loop and stream the input as the
 * failure message, so that a failing row can be told from the others. The tests share no state:
 * each builds its own values and logs, and the time-dependent checks pass the current moment in.
 * The QR code is checked by decoding its pixels again with ZXing.
 */
#include <ZXing/ReadBarcode.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/jsonx/document.h"
#include "internal/modules/incoming_orders/model/detail.h"
#include "internal/modules/incoming_orders/model/entry.h"
#include "internal/modules/incoming_orders/model/labels.h"
#include "internal/modules/incoming_orders/model/thread_qr.h"
#include "internal/modules/incoming_orders/model/timeline.h"
#include "internal/testsupport/testsupport.h"
#include "internal/timetext/timetext.h"

namespace qb::incoming_orders {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// An entry that does not read marks the test as failed but does not stop it: the caller goes on
// with a default entry, so later checks may fail as a consequence. The error is asked for only in
// the failing branch, because gtest evaluates the streamed message there alone.
IncomingOrderEntry Parsed(const std::string& json) {
  Result<IncomingOrderEntry> entry = ParseEntry(json);
  EXPECT_TRUE(entry) << json << ": " << entry.error().Message();
  return entry.value_or(IncomingOrderEntry{});
}

// 12.50 must keep its last zero, which a detour through a number type would lose. Objects and
// arrays are taken too, with their inner blanks as written.
TEST(FlexTest, ScalarsOfEveryJsonTypeReadAsText) {
  const struct {
    const char* json;
    const char* text;
  } cases[] = {
      {"\"+44 20\"", "+44 20"}, {"4420123", "4420123"}, {"12.50", "12.50"}, {"null", ""},
      {"true", "true"},         {"{\"a\": 1}", "{\"a\": 1}"}, {"[1,2]", "[1,2]"},
  };
  for (const auto& c : cases) {
    // Doubled braces are fmt's escape for literal ones, so the case 12.50 becomes
    // {"customer_phone": 12.50}.
    EXPECT_EQ(Parsed(fmt::format(R"({{"customer_phone": {}}})", c.json)).CustomerPhone.String(), c.text) << c.json;
  }
}

// An unset quantity displays as "1", just as a real 1 would, so each row checks the set flag as
// well as the text.
TEST(FlexTest, QuantitiesReadFromNumbersAndTextsAndStayUnsetOtherwise) {
  const struct {
    const char* json;
    bool set;
    const char* display;
  } cases[] = {
      {"2", true, "2"},        {"\"2\"", true, "2"},  {"\" 2.50 \"", true, "2.5"}, {"\"2.5\"", true, "2.5"},
      {"3.000", true, "3"},    {"null", false, "1"},  {"\"\"", false, "1"},       {"\"lots\"", false, "1"},
      {"{}", false, "1"},
  };
  for (const auto& c : cases) {
    Result<jsonx::Document> doc = jsonx::Parse(c.json);
    ASSERT_TRUE(doc);
    FlexQty qty;
    qty.Decode(doc->Root());
    EXPECT_EQ(qty.IsSet(), c.set) << c.json;
    EXPECT_EQ(qty.Display(), c.display) << c.json;
  }
  // The value is -27 × 10^-1 = -2.7. Rounding down would give -3, so this tells truncation from
  // flooring.
  FlexQty negative(decimal::Decimal(-27, -1));
  EXPECT_EQ(negative.Int(), -2) << "truncated toward zero";

  // Written as a bare number, or null when unset.
  jsonx::Writer w;
  w.BeginArray();
  // 250 × 10^-2 is 2.50 and is written as 2.5, without the trailing zero.
  FlexQty(decimal::Decimal(250, -2)).Write(w);
  FlexQty().Write(w);
  w.EndArray();
  EXPECT_EQ(w.Take(), "[2.5,null]");
}

// Each object has a single fault: a string or a fraction for an integer, a number for a text, a
// string for a flag, an array for an object. Unlike the flexible scalars, these fields accept no
// other JSON type.
TEST(EntryTest, StrictFieldsOfTheWrongTypeFailTheReply) {
  for (const char* json : {R"({"item_count": "3"})", R"({"item_count": 1.5})", R"({"id": 7})",
                           R"({"capabilities": {"can_accept": "yes"}})", R"({"scheduled_commerce": []})"}) {
    EXPECT_FALSE(ParseEntry(json)) << json;
  }
  Result<ListResponse> list =
      ParseListResponse(R"({"count": 2, "results": [{"id": "a"}, {"id": "b"}]})", {logging::Discard(), "entries"});
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Count, 2);
  EXPECT_EQ(list->Results[1].ID, "b");
  // Results that are no array fail the whole list, whereas a single bad record inside an array is
  // only dropped.
  EXPECT_FALSE(ParseListResponse(R"({"count": 2, "results": {"id": "a"}})", {logging::Discard(), "entries"}));
}

// Record "b" fails on its boolean status and "c" on its fractional item count, while the numeric
// total of "d" is allowed. The others keep their order.
TEST(EntryTest, AnUnreadableEntryIsLeftOutOfItsList) {
  testsupport::CapturedLog log;
  Result<ListResponse> list = ParseListResponse(
      R"({"count": 4, "results": [{"id": "a"}, {"id": "b", "status": false}, {"id": "c", "item_count": 1.5},)"
      R"( {"id": "d", "total": 12.50}]})",
      {log.Logger(), "entries"});
  ASSERT_TRUE(list) << list.error().Message();
  std::vector<std::string> ids;
  for (const IncomingOrderEntry& entry : list->Results) ids.push_back(entry.ID);
  EXPECT_THAT(ids, ElementsAre("a", "d"));
  // The count is the one the backend sent, not the number of records kept, so it stays 4 with two
  // results left.
  EXPECT_EQ(list->Count, 4);
  const auto logged = log.WithMessage("unreadable list record left out");
  // Stops here unless there are exactly two log lines, since both are indexed below.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_THAT(logged[0], HasSubstr(R"("id":"b")"));
  EXPECT_THAT(logged[1], HasSubstr(R"("id":"c")"));
}

// The input differs from the expected output on purpose, to fix what reading normalises: the phone
// 4420 and the total 12.50 become strings, the unread count "4" becomes a number, a null order
// status becomes the empty text, flags that were not sent are written as false, and the unknown
// member is gone.
TEST(EntryTest, WrittenInKeyOrderAndReadBackTheSame) {
  const IncomingOrderEntry entry = Parsed(R"({
    "scheduled_commerce": {"occurrence_id": "occ", "service_kind": "lunch", "version": 3,
                           "execution_status": "due", "received_at": null},
    "id": "e1", "reference": "R-1", "channel": "chat", "status": "pending_acceptance",
    "customer_name": "Ada", "customer_phone": 4420, "item_count": 2, "total": 12.50, "currency": "GBP",
    "time_since_placed": "3 min", "requires_acceptance": true,
    "capabilities": {"is_unresolved": true, "can_accept": true},
    "fulfillment_method": "pickup", "order_status": null, "sibling_store_count": 1,
    "expires_at": "2026-01-01T00:00:00Z", "acknowledged_at": null, "created_at": "2026-01-01T00:00:00Z",
    "thread_ref": {"channel_id": 991, "unread_count": "4"}, "unknown": {"ignored": true}})");
  EXPECT_EQ(EntryJSON(entry),
            R"({"scheduled_commerce":{"occurrence_id":"occ","service_kind":"lunch","version":3,)"
            R"("execution_status":"due","received_at":null},"id":"e1","reference":"R-1","channel":"chat",)"
            R"("status":"pending_acceptance","customer_name":"Ada","customer_phone":"4420","item_count":2,)"
            R"("total":"12.50","currency":"GBP","time_since_placed":"3 min","requires_acceptance":true,)"
            R"("capabilities":{"can_resolve_stock_conflict":false,"is_unresolved":true,"can_accept":true,)"
            R"("can_reject":false,"can_modify":false,"can_acknowledge":false,"can_progress_fulfillment":false},)"
            R"("fulfillment_method":"pickup","order_status":"","sibling_store_count":1,)"
            R"("expires_at":"2026-01-01T00:00:00Z","acknowledged_at":null,"created_at":"2026-01-01T00:00:00Z",)"
            R"("thread_ref":{"channel_id":"991","unread_count":4}})");
  // The first write has already normalised the values, so reading it again must give an equal
  // entry.
  EXPECT_EQ(Parsed(EntryJSON(entry)), entry);
}

TEST(EntryTest, ThreadReferencesAreLenientAndBadgesCapAt99) {
  // Null means no thread at all, while a value of the wrong kind gives a thread with empty fields.
  // The two differ for code that tests whether a thread is present.
  EXPECT_FALSE(Parsed(R"({"thread_ref": null})").Thread);
  EXPECT_EQ(Parsed(R"({"thread_ref": "odd"})").Thread, ThreadRef{}) << "kept as it was, no error";
  // 99 is the last count shown in full and 100 the first shown as "99+". A fraction is cut, so 2.9
  // shows as 2.
  const struct {
    const char* count;
    const char* badge;
  } cases[] = {{"0", "0"}, {"99", "99"}, {"100", "99+"}, {"null", "0"}, {"2.9", "2"}};
  for (const auto& c : cases) {
    const IncomingOrderEntry e =
        Parsed(fmt::format(R"({{"thread_ref": {{"channel_id": "c", "unread_count": {}}}}})", c.count));
    EXPECT_EQ(e.UnreadBadgeLabel(), c.badge) << c.count;
  }
  EXPECT_EQ(IncomingOrderEntry{}.UnreadBadgeLabel(), "");
  // Unread messages count only when the thread also has a channel id: three of them without one
  // give false.
  EXPECT_FALSE(Parsed(R"({"thread_ref": {"channel_id": "", "unread_count": 3}})").HasUnread());
  EXPECT_TRUE(Parsed(R"({"thread_ref": {"channel_id": "c", "unread_count": 3}})").HasUnread());
}

TEST(EntryTest, NeedingActionFollowsTheFlagsAndTheTwelveHourWindow) {
  // Taken once, so that the ages in the table and the check itself refer to the same moment.
  const Time now = std::chrono::system_clock::now();
  const auto at = [now](std::chrono::nanoseconds ago) {
    return timetext::FormatRFC3339Nano(now - ago);
  };
  // 13 and 11 hours lie on either side of the twelve-hour window, which applies to entries that
  // can only be acknowledged. An unresolved entry needs action even after 240 hours. A missing or
  // unreadable creation time counts as inside the window, so such an order is not hidden. With
  // neither flag, even a minute-old entry needs nothing.
  const struct {
    bool unresolved;
    bool acknowledge;
    std::string created;
    bool needs;
  } cases[] = {
      {false, true, at(13h), false}, {false, true, at(11h), true},   {false, true, "yesterday", true},
      {false, true, "", true},       {true, false, at(240h), true},   {false, false, at(1min), false},
  };
  for (const auto& c : cases) {
    IncomingOrderEntry e;
    e.Capabilities.IsUnresolved = c.unresolved;
    e.Capabilities.CanAcknowledge = c.acknowledge;
    e.CreatedAt = c.created;
    EXPECT_EQ(e.NeedsActionAt(now), c.needs) << c.created;
  }
}

// The second half of the result tells whether the placing time was readable, which a wait of zero
// alone cannot show.
TEST(EntryTest, WaitingTimeIsUnknownWithoutAPlacingTimeAndNeverNegative) {
  const Time now = timetext::ParseRFC3339("2026-03-01T12:00:00Z").value();
  IncomingOrderEntry e;
  e.CreatedAt = "2026-03-01T11:58:00.5Z";
  // From 11:58:00.5 to 12:00:00 is 119.5 seconds, or 119500 ms, so fractions of a second are kept.
  EXPECT_EQ(e.WaitedForAt(now), std::make_pair(std::chrono::nanoseconds(119500ms), true));
  // Five minutes ahead of now, as when two clocks disagree: the wait is held at zero but still
  // counts as known.
  e.CreatedAt = "2026-03-01T12:05:00+00:00";
  EXPECT_EQ(e.WaitedForAt(now), std::make_pair(0ns, true));
  e.CreatedAt = "soon";
  EXPECT_EQ(e.WaitedForAt(now), std::make_pair(0ns, false));
}

TEST(EntryTest, PaymentUpfrontAndResolution) {
  EXPECT_TRUE(Parsed(R"({"channel": "marketplace"})").PaidUpfront());
  EXPECT_TRUE(Parsed(R"({"channel": "chowdeck"})").PaidUpfront());
  // The mere presence of scheduled commerce, even as an empty object, means that a chowdeck order
  // is not paid upfront.
  EXPECT_FALSE(Parsed(R"({"channel": "chowdeck", "scheduled_commerce": {}})").PaidUpfront());
  EXPECT_FALSE(Parsed(R"({"channel": "chat"})").PaidUpfront());
  EXPECT_TRUE(Parsed(R"({"status": "expired"})").IsResolved());
  EXPECT_FALSE(Parsed(R"({"status": "accepted"})").IsResolved());
}

// Covers the whole detail record in one reply. Items are present, so the item summary must be
// ignored, and the removed third item must not show.
TEST(DetailTest, LinesTakeTheModifiedQuantityAndHideRemovedOnes) {
  Result<IncomingOrderDetail> detail = ParseDetail(R"({
    "id": "e1", "capabilities": {"can_acknowledge": true},
    "items": [{"name": "Tea", "qty": 2, "modified_quantity": "1.5", "price": "2.00"},
              {"name": "Cake", "quantity": null, "price": 3, "line_total": "3.00"},
              {"name": "Gone", "qty": 1, "is_removed": true}],
    "item_summary": [{"name": "unused"}],
    "store": {"id": 42, "name": "Front"}, "acted_on_by": 7,
    "fulfillment": {"status": {"status": "packed", "data_detail": {"rider": "Ola", "eta": 12.50, "n": null}},
                    "history": [], "cost": 1.5, "date": null},
    "available_fulfillment_actions": ["mark_packed", {"value": "mark_fulfilled"}, {"value": "x", "label": "X"}, 3],
    "updated_at": "2026-01-01T00:00:00Z"})");
  ASSERT_TRUE(detail) << detail.error().Message();
  EXPECT_EQ(detail->Entry.ID, "e1");
  EXPECT_TRUE(detail->Entry.CanAcknowledgeNow());
  const std::vector<LineItem> lines = detail->DisplayItems();
  ASSERT_EQ(lines.size(), 2u);
  // The modified quantity 1.5 wins over the ordered 2.
  EXPECT_EQ(lines[0].Qty.Display(), "1.5");
  // Without a line total the amount is the price as sent: 2.00, not multiplied by the quantity
  // 1.5.
  EXPECT_EQ(lines[0].Amount().String(), "2.00");
  // A null quantity stays unset and therefore displays as "1".
  EXPECT_EQ(lines[1].Qty.Display(), "1");
  // The line total "3.00" is preferred to the price, which would read "3".
  EXPECT_EQ(lines[1].Amount().String(), "3.00");
  EXPECT_EQ(detail->Store->ID.String(), "42");
  EXPECT_EQ(detail->ActedOnBy.String(), "7");
  const FulfillmentEvent& status = *detail->Fulfillment->Status;
  // Texts come without quotes and numbers as written. A null and an absent member both give the
  // empty text.
  EXPECT_EQ(status.Detail("rider"), "Ola");
  EXPECT_EQ(status.Detail("eta"), "12.50");
  EXPECT_EQ(status.Detail("n"), "");
  EXPECT_EQ(status.Detail("missing"), "");
  EXPECT_EQ(detail->Fulfillment->Cost.String(), "1.5");
  // A bare string serves as both value and label, and an object without a label uses its value for
  // both. The number 3 neither fails the reply nor is dropped: it becomes an empty option.
  EXPECT_THAT(detail->AvailableFulfillmentActions,
              ElementsAre(FulfillmentActionOption{"mark_packed", "mark_packed"},
                          FulfillmentActionOption{"mark_fulfilled", "mark_fulfilled"},
                          FulfillmentActionOption{"x", "X"}, FulfillmentActionOption{}));

  // An empty item list falls back to the summary, so the order still shows its lines.
  Result<IncomingOrderDetail> summary = ParseDetail(R"({"items": [], "item_summary": [{"name": "S", "qty": 2}]})");
  ASSERT_TRUE(summary);
  ASSERT_EQ(summary->DisplayItems().size(), 1u);
  EXPECT_EQ(summary->DisplayItems()[0].Name, "S");
}

TEST(DetailTest, ALineThatIsNoObjectFailsTheReply) {
  EXPECT_FALSE(ParseDetail(R"({"items": ["tea"]})"));
  EXPECT_FALSE(ParseDetail(R"({"items": [{"is_removed": "no"}]})"));
  EXPECT_FALSE(ParseDetail(R"({"channel_detail": "notes"})"));
  EXPECT_FALSE(ParseDetail(R"({"item_count": "2"})")) << "the entry's strict fields count too";
}

// Markup is stripped from the note. A note that is no string, a key in other case and a null
// channel detail all give an empty text instead of an error.
TEST(DetailTest, NotesAreThePlainTextOfTheChannelsNote) {
  const struct {
    const char* channelDetail;
    const char* notes;
  } cases[] = {
      {R"({"notes": "<p>No <b>onions</b></p>"})", "No onions"},
      {R"({"notes": 12})", ""},
      {R"({"Notes": "other key"})", ""},
      {"null", ""},
  };
  for (const auto& c : cases) {
    Result<IncomingOrderDetail> detail = ParseDetail(fmt::format(R"({{"channel_detail": {}}})", c.channelDetail));
    ASSERT_TRUE(detail) << c.channelDetail;
    EXPECT_EQ(detail->Notes(), c.notes) << c.channelDetail;
  }
}

// "sms" and "mark_lost" have no row in their tables and must come back unchanged, not as an empty
// text.
TEST(LabelTest, KnownValuesHaveLabelsAndOthersShowAsTheyAre) {
  EXPECT_EQ(ChannelLabel("custom"), "Assisted");
  EXPECT_EQ(ChannelLabel("quarn_menu"), "Quarn Menu");
  EXPECT_EQ(ChannelLabel("sms"), "sms");
  EXPECT_EQ(StatusLabel("pending_modification"), "Awaiting Customer");
  EXPECT_EQ(StatusLabel("Accepted"), "Accepted");
  EXPECT_EQ(FulfillmentActionLabel("mark_processing"), "Start Preparing");
  EXPECT_EQ(FulfillmentActionLabel("mark_lost"), "mark_lost");
}

// The rows cover each way to a label: the table, the event's own words, the whole type when
// nothing follows the dot, and a type without a dot. In "9lives" the first character has no upper
// case and stays.
TEST(TimelineTest, EventsReadWithTheirLabelsActorsAndEnds) {
  Result<std::vector<TimelineEvent>> events = ParseTimeline(R"([
    {"event_type": "order.modification_proposed", "created_by": {"name": "", "display_name": "Sam"}},
    {"event_type": "order.ready_for_pickup", "created_by": {"email": "a@b.c"}},
    {"event_type": "order.", "created_by": null},
    {"event_type": "paid"},
    {"event_type": "order.9lives", "event_data": {"x": 1}},
    {"event_type": "order.cancelled", "created_by": {"name": 5}}])",
                                                            {logging::Discard(), "timeline"});
  ASSERT_TRUE(events) << events.error().Message();
  std::vector<std::string> labels, actors;
  std::vector<bool> terminal;
  for (const TimelineEvent& e : *events) {
    labels.push_back(e.Label());
    actors.push_back(e.ActorName());
    terminal.push_back(e.IsTerminal());
  }
  EXPECT_THAT(labels, ElementsAre("Change proposed", "Ready for pickup", "order.", "Payment received", "9lives",
                                  "Cancelled"));
  // An empty name is passed over for the display name, and a name that is the number 5 does not
  // count as text.
  EXPECT_THAT(actors, ElementsAre("Sam", "a@b.c", "", "", "", ""));
  EXPECT_THAT(terminal, ElementsAre(false, false, false, false, false, true));
  // An event that cannot be read is left out; a reply that is no list fails.
  auto some = ParseTimeline(R"([{"event_type": "order.paid"}, {"event_data": "text"}, {"event_type": "order.ready"}])",
                            {logging::Discard(), "timeline"});
  ASSERT_TRUE(some) << some.error().Message();
  EXPECT_EQ(some->size(), 2u);
  EXPECT_FALSE(ParseTimeline(R"({"event_type": "order.paid"})", {logging::Discard(), "timeline"}));
}

// Decoding the picture tests what a customer's scanner needs, without tying the test to one exact
// pattern of modules.
TEST(ThreadQRTest, TheCodeReadsBackAsItsLink) {
  const std::string link = "https://ostrel.example/42/chat/abc-123";
  Result<GrayImage16> code = GenerateThreadQR(link, 480);
  ASSERT_TRUE(code) << code.error().Message();
  ASSERT_EQ(code->Width, 480);
  ASSERT_EQ(code->Height, 480);
  // Read back with a quiet zone around it, as a phone's camera sees it.
  const int margin = 40, side = 480 + 2 * margin;
  // Starts all white, so the 40 pixels left around the code on each side form the quiet zone: 480
  // + 2 × 40 = 560 per side.
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(side) * side, 255);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 480; ++x) {
      const std::uint16_t pixel = code->At(x, y);
      // Pure black or white only: a grey pixel would mean that modules were blended in scaling.
      ASSERT_TRUE(pixel == 0 || pixel == 0xffff);
      // The high byte maps 0xffff to 255 and 0 to 0, the 8-bit range ZXing reads here.
      grey[static_cast<std::size_t>(y + margin) * side + x + margin] = static_cast<std::uint8_t>(pixel >> 8);
    }
  }
  const ZXing::ImageView view(grey.data(), side, side, ZXing::ImageFormat::Lum);
  const ZXing::Result read = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
  ASSERT_TRUE(read.isValid());
  // Widening character by character is correct because the link is plain ASCII.
  EXPECT_EQ(read.text(), std::wstring(link.begin(), link.end()));
}

// The smallest QR code has 21 modules a side, so 10 pixels cannot hold one each. The 8000
// characters exceed what any QR code can store, so that call fails earlier, in encoding.
TEST(ThreadQRTest, ASizeBelowTheModuleCountFails) {
  Result<GrayImage16> code = GenerateThreadQR("https://ostrel.example/42/chat/abc-123", 10);
  ASSERT_FALSE(code);
  EXPECT_THAT(code.error().Message(), ::testing::StartsWith("scale thread qr: "));
  Result<GrayImage16> huge = GenerateThreadQR(std::string(8000, 'x'), 480);
  ASSERT_FALSE(huge);
  EXPECT_THAT(huge.error().Message(), ::testing::StartsWith("encode thread qr: "));
}

}  // namespace
}  // namespace qb::incoming_orders
