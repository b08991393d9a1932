/*
 * Drives the order detail screen frame by frame and checks what was drawn. The tests supply JSON
 * replies, open an order through OpenDetail or fetchDetail, then look for texts, rectangles and
 * dots in the driver's record. Loads started by fetchDetail wait in tasks_ until RunAll, which
 * lets a test look at the screen while a load is still open. Clicks take effect in a following
 * Frame.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "internal/storetime/storetime.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/incoming/testing/panel_fixture.h"

namespace qb::incoming {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using testing::JsonReply;
using testing::Order;
using toolkit::DrawnItem;

// CardsShown returns titles in this order, whatever order the screen draws them in, so the
// expected lists below must follow it.
constexpr std::string_view kCardTitles[] = {"Order notes",     "Items",              "Fulfillment", "CUSTOMER",
                                            "PAYMENT SUMMARY", "LINKED QUARN ORDER", "TIMELINE"};

class DetailViewTest : public testing::PairedPanelTest {
 protected:
  void SetUp() override {
    PairedPanelTest::SetUp();
    // Lagos is an hour ahead of UTC, so an event at 09:02Z reads 10:02 AM in the timeline.
    ASSERT_TRUE(storetime::SetLocation("Africa/Lagos"));
    Show();
  }

  std::vector<std::string> CardsShown() const {
    std::vector<std::string> shown;
    for (std::string_view title : kCardTitles) {
      if (Shows(title)) shown.emplace_back(title);
    }
    return shown;
  }
  // Matches the whole text of an item, and a text drawn twice yields the rectangle recorded first.
  std::optional<toolkit::Rect> TextRect(std::string_view text) const {
    for (const DrawnItem& item : driver_->Record().items) {
      if (item.kind == DrawnItem::Kind::kText && item.text == text) return item.rect;
    }
    return std::nullopt;
  }
  // Filled shapes of exactly that colour and size in dp.
  int Dots(toolkit::Color color, float sizeDp, float density) const {
    // Rounds to whole pixels because the drawn rectangles are compared exactly: 8 dp at density
    // 1.5 is 12 px.
    const int px = static_cast<int>(std::lround(sizeDp * density));
    return static_cast<int>(std::ranges::count_if(driver_->Record().items, [&](const DrawnItem& item) {
      return item.kind != DrawnItem::Kind::kText && item.color == color && item.rect.x1 - item.rect.x0 == px &&
             item.rect.y1 - item.rect.y0 == px;
    }));
  }
};

// The body is the window less the list's 10 dp scroll strip; 1040 dp of it
// take two columns, at any density.
TEST_F(DetailViewTest, TheBodyTakesTwoColumnsFromTheThreshold) {
  // Each density has one window on the threshold and one a dp short of it: 1050 less the strip is
  // 1040, 1049 is 1039.
  const struct {
    float density;
    int windowDp;
    bool twoColumns;
  } cases[] = {{1, 1050, true}, {1, 1049, false}, {1.5f, 1050, true}, {1.5f, 1049, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.windowDp << " dp at " << c.density);
    driver_->SetDensity(c.density);
    driver_->SetSize({c.windowDp, 900});
    OpenDetail({.id = "a", .customer = "Ada Obi"});
    Frame();
    const auto items = TextRect("Items");
    const auto customer = TextRect("CUSTOMER");
    ASSERT_TRUE(items && customer);
    if (c.twoColumns) {
      EXPECT_GT(customer->x0, items->x0 + driver_->SizePx().x / 2);
      // Whole tens of pixels are compared, so tops of 123 and 128 count as level.
      EXPECT_EQ(customer->y0 / 10, items->y0 / 10) << "side by side";
    } else {
      EXPECT_EQ(customer->x0, items->x0);
      // This bare order has no fulfilment card, so the customer card comes straight after the
      // items card and its total.
      EXPECT_GT(customer->y0, TextRect("Total")->y1) << "below the left column's cards";
    }
  }
}

TEST_F(DetailViewTest, EachCardShowsWhenItHasSomethingToShow) {
  constexpr std::string_view kFees =
      R"("channel_detail":{"fee_breakdown":{"commission_amount":"900.00","estimated_net_payout":"11000.00"}})";
  const std::string threeEvents =
      R"([{"event_type":"order.created","created_at":"2026-03-10T09:00:00Z"},)"
      R"({"event_type":"order.accepted","created_at":"2026-03-10T09:02:00Z","created_by":{"name":"Bola"}},)"
      R"({"event_type":"order.cancelled","created_at":"2026-03-10T09:09:00Z"}])";
  // The extra text adds fields to the order's JSON, and timeline is the reply listing its events.
  // The three-event case must stay last, as the checks after the loop read its timeline.
  const struct {
    const char* name;
    std::string_view extra;
    std::string timeline;
    bool fees;
    std::vector<std::string> cards;
  } cases[] = {
      {"a bare order", "", "[]", true, {"Items", "CUSTOMER"}},
      {"a fulfilment with only a history", R"("fulfillment":{"history":[{"status":"pending"}]})", "[]", true,
       {"Items", "CUSTOMER"}},
      {"a fulfilment method", R"("fulfillment_method":"delivery")", "[]", true, {"Items", "Fulfillment", "CUSTOMER"}},
      {"an HTML note", R"("channel_detail":{"notes":"<p>Ring <b>twice</b></p>"})", "[]", true,
       {"Order notes", "Items", "CUSTOMER"}},
      {"fees for finance staff", kFees, "[]", true, {"Items", "CUSTOMER", "PAYMENT SUMMARY"}},
      {"fees for other staff", kFees, "[]", false, {"Items", "CUSTOMER"}},
      {"a fee object that is text", R"("channel_detail":{"fee_breakdown":"12%"})", "[]", true, {"Items", "CUSTOMER"}},
      {"a linked order", R"("channel_detail":{"linked_order_id":"L-1"})", "[]", true,
       {"Items", "CUSTOMER", "LINKED QUARN ORDER"}},
      {"one event", "", R"([{"event_type":"order.created"}])", true, {"Items", "CUSTOMER", "TIMELINE"}},
      {"three events", "", threeEvents, true, {"Items", "CUSTOMER", "TIMELINE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Copies the flag into the callback, which the panel keeps after this iteration ends.
    Screen().ShowFees = [fees = c.fees] { return fees; };
    OpenDetail({.id = "a", .customer = "Ada Obi"}, c.extra, c.timeline);
    EXPECT_EQ(CardsShown(), c.cards);
  }
  // The last order's timeline: every event in order, a red dot for the
  // cancellation, the actor after the time.
  EXPECT_TRUE(Shows("Order placed"));
  EXPECT_TRUE(Shows("Accepted"));
  EXPECT_TRUE(Shows("10 Mar 2026, 10:02 AM  ·  Bola"));
  // At density 1 an 8 dp dot is 8 px wide. The cancelled event gives the red one, the created and
  // accepted events the other two.
  EXPECT_EQ(Dots(components::StatusDanger, 8, 1), 1);
  EXPECT_EQ(Dots(components::BrandPrimary, 8, 1), 2);
}

TEST_F(DetailViewTest, TheHeaderNamesTheOrderAndTheMealPlanLineReplacesPaid) {
  Order market{.id = "m", .channel = "marketplace", .status = "pending_acceptance", .customer = "Ada Obi",
               .unread = 3, .since = "4 min ago"};
  OpenDetail(market, R"("store":{"id":42,"name":"Ikeja"},"items":[{"name":"Jollof","qty":2,"line_total":"3000.00"}])");
  // ₦3,000.00 is the line total 3000.00 and 2× its quantity; the bare 3 is the unread count.
  for (const char* text : {"← Incoming Orders", "ORD-m", "MARKETPLACE", "PENDING", "3", "Ikeja", "PAID", "4 min ago",
                           "Refresh", "Jollof", "2×", "₦3,000.00", "₦4,500.00"}) {
    EXPECT_TRUE(Shows(text)) << text;
  }

  Order plan{.id = "p", .channel = "marketplace", .status = "accepted"};
  OpenDetail(plan, R"("scheduled_commerce":{"occurrence_id":"o1","service_kind":"standing_order","execution_status":"queued"},)"
             R"("thread_ref":{"channel_id":"ch-p","unread_count":0})");
  EXPECT_TRUE(Shows("Standing order · Sent to the kitchen · Tap Verify collection and scan the customer's pass to hand over"));
  EXPECT_FALSE(Shows("PAID")) << "a meal plan's order is not paid up front";
  EXPECT_FALSE(Shows("0")) << "no unread badge for a read thread";
}

TEST_F(DetailViewTest, AnOrderWithEveryLineRemovedStillShowsItsTotal) {
  // The removed line is left out and item_summary does not stand in for it, so the empty message
  // shows along with a total of zero.
  OpenDetail({.id = "a", .total = "0.00"}, R"("items":[{"name":"Gone","is_removed":true}],"item_summary":[{"name":"Old"}])");
  EXPECT_TRUE(Shows("No items on this order"));
  EXPECT_FALSE(Shows("Gone"));
  EXPECT_FALSE(Shows("Old"));
  EXPECT_TRUE(Shows("Total"));
  EXPECT_TRUE(Shows("₦0.00"));
}

// A reload keeps the cards; a failed one replaces them with its error, and
// trying again starts over from "Loading order…". Clicks during a load are
// dropped.
TEST_F(DetailViewTest, ReloadsKeepTheCardsAndFailuresReplaceThem) {
  // Successive detail requests get these replies in turn: the order, a 502, then the order as
  // accepted.
  world_.Server().Script("GET", testing::DetailPath("a"),
                         {JsonReply(Order{.id = "a"}.JSON()), JsonReply(R"({"detail":"Gateway down"})", 502),
                          JsonReply(Order{.id = "a", .status = "accepted"}.JSON())});
  world_.Server().Script("GET", testing::TimelinePath("a"), {JsonReply("[]")});
  Screen().fetchDetail("a");
  Frame();
  EXPECT_TRUE(Shows("Loading order…"));
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(Shows("Items"));

  Click("Refresh");
  Screen().fetchDetail("a");  // a load begun before the click is handled
  Frame();
  // The direct fetchDetail call holds one task; a second would mean that the click had started its
  // own load.
  EXPECT_EQ(tasks_.Held(), 1u) << "the click during the load does nothing";
  EXPECT_TRUE(Shows("Refreshing…"));
  EXPECT_TRUE(Shows("Items")) << "the order stays while it reloads";
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(Shows("Couldn't open this order"));
  EXPECT_TRUE(ShowsPart("get incoming order detail: "));
  EXPECT_FALSE(Shows("Items"));

  Click("Try Again");
  Frame();
  Frame();
  // layoutDetail shows this text only when it holds no order; had the old one survived the
  // failure, the header would show Refreshing… instead.
  EXPECT_TRUE(Shows("Loading order…")) << "the failure cleared the order";
  EXPECT_FALSE(Shows("Refreshing…"));
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(Shows("ACCEPTED"));

  Click("← Incoming Orders");
  Frame();
  Frame();
  EXPECT_TRUE(Shows("No incoming orders"));
}

// A reply that names no order is an order gone elsewhere.
TEST_F(DetailViewTest, AGoneOrderOffersTheWayBack) {
  world_.Server().Script("GET", testing::DetailPath("a"), {JsonReply("null")});
  world_.Server().Script("GET", testing::TimelinePath("a"), {JsonReply("[]")});
  Screen().fetchDetail("a");
  tasks_.RunAll();
  Frame();
  // The timeline reply is scripted, so a request for it would be answered; the path of the last
  // request is what shows that none followed.
  EXPECT_EQ(world_.Server().Requests().back().path, testing::DetailPath("a")) << "no timeline for no order";
  EXPECT_TRUE(Shows("This order is no longer available"));
  Click("← Back to Incoming Orders");
  Frame();
  Frame();
  EXPECT_TRUE(Shows("No incoming orders"));
}

// The link opens the back-office order once, for the first ID that is not blank.
TEST_F(DetailViewTest, TheLinkedOrderOpensInTheBackOfficeOnce) {
  // The three spaces are passed over for order_id, and the button names the last eight characters
  // of that ID.
  OpenDetail({.id = "a"}, R"("channel_detail":{"linked_order_id":"   ","order_id":"3f2a9c1e-77b0-4d2e-9a51-0c6e5b1d8f42"})");
  Click("View order #5b1d8f42");
  Frame();
  Frame();
  // ElementsAre with one matcher also fails on a second link, so the extra frame would expose a
  // click that opened it twice.
  EXPECT_THAT(world_.OpenedLinks(), ElementsAre(EndsWith("/42/orders/3f2a9c1e-77b0-4d2e-9a51-0c6e5b1d8f42")));
}

}  // namespace
}  // namespace qb::incoming
