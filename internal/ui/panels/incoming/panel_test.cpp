/*
 * Drives the incoming orders panel by frames, clicks and published events against a fake backend,
 * and checks the drawn texts, the requests sent and the cached pages. The fixture's tasks_ holds
 * background loads until a test runs them, together with RunAll or singly with RunAt, so a test
 * decides when and in which order loads end. A click takes effect in a later Frame, and a finished
 * load becomes visible in the frame after it. Where a reply must be held back, the tasks run on a
 * second thread while the test goes on drawing.
 */
#include "internal/ui/panels/incoming/panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "internal/events/topic.h"
#include "internal/modules/incoming_orders/model/topics.h"
#include "internal/modules/incoming_orders/polling/cache.h"
#include "internal/testsupport/testsupport.h"
#include "internal/timetext/timetext.h"
#include "internal/ui/panels/incoming/testing/backend_world.h"
#include "internal/ui/panels/incoming/testing/panel_fixture.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::incoming {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::JsonReply;
using testing::Order;
using toolkit::DrawnItem;

std::string Ago(std::chrono::minutes age) { return timetext::FormatRFC3339(std::chrono::system_clock::now() - age); }

// Orders that pass the needs-action merge whatever the time: unresolved.
Order Pending(std::string id) {
  return {.id = std::move(id), .unresolved = true, .accept = true, .createdAt = Ago(5min)};
}
Order Accepted(std::string id) { return {.id = std::move(id), .status = "accepted", .createdAt = Ago(5min)}; }

using testing::kUnresolved;
using testing::PairedPanelTest;
using testing::PanelTest;

TEST_F(PairedPanelTest, IsTheIncomingOrdersScreen) {
  EXPECT_EQ(Screen().ID(), "incoming_orders");
  EXPECT_EQ(Screen().Title(), "Incoming Orders");
  EXPECT_EQ(Screen().Icon(), "");
  ASSERT_TRUE(Screen().ShowFees);
  EXPECT_FALSE(Screen().ShowFees()) << "no sign-in module, no fees";
  EXPECT_FALSE(Screen().hasFinanceAccess());
  EXPECT_FALSE(Screen().receiptProfile());
}

// Covers the rule that a refresh never overlaps a running load: one asked for meanwhile is
// remembered and starts in the first frame after that load has ended.
TEST_F(PairedPanelTest, TheFirstFrameLoadsOnceAndARefreshDuringALoadOnceMoreAfterIt) {
  SetNeedsAction({Pending("a")});
  Frame();
  EXPECT_EQ(tasks_.Held(), 1u);
  EXPECT_TRUE(Screen().isLoading());
  Frame();
  EXPECT_EQ(tasks_.Held(), 1u) << "only the first frame";
  // Two calls while the load runs leave one reload pending, not two: Held is 1 once the reload
  // starts, and 0 after it ends.
  Screen().Refresh();
  Screen().Refresh();
  Frame();
  EXPECT_EQ(tasks_.Held(), 1u) << "nothing starts while the load runs";
  tasks_.RunAll();
  EXPECT_FALSE(Screen().isLoading());
  Frame();
  EXPECT_EQ(tasks_.Held(), 1u) << "the refresh loads once the running load has ended";
  tasks_.RunAll();
  Frame();
  EXPECT_EQ(tasks_.Held(), 0u);
  EXPECT_EQ(world_.ListRequests().size(), 4u) << "two loads, each merging two groups";
  EXPECT_THAT(Cards(), ElementsAre("ORD-a"));
}

// Once the panel is shown and idle, an event starts its load straight away: no Frame comes between
// the publish and the check.
TEST_F(PairedPanelTest, OrderEventsReloadOnlyOnceShownAndWhileNoLoadRuns) {
  const auto publishAll = [&] {
    Publish(incoming_orders::kNewOrders, incoming_orders::NewOrdersPayload{});
    Publish(incoming_orders::kOrderReceived, incoming_orders::OrderReceivedPayload{});
    Publish(incoming_orders::kOrderActedOn, incoming_orders::OrderActedOnPayload{});
    Publish(incoming_orders::kOrderProgress, incoming_orders::OrderProgressPayload{});
    Publish(incoming_orders::kOrderExpired, incoming_orders::OrderExpiredPayload{});
  };
  Screen();
  publishAll();
  EXPECT_EQ(tasks_.Held(), 0u) << "before the first frame";
  Frame();
  publishAll();
  EXPECT_EQ(tasks_.Held(), 1u) << "during a load, nothing is queued";
  tasks_.RunAll();
  for (auto publish : std::vector<std::function<void()>>{
           [&] { Publish(incoming_orders::kNewOrders, incoming_orders::NewOrdersPayload{}); },
           [&] { Publish(incoming_orders::kOrderReceived, incoming_orders::OrderReceivedPayload{}); },
           [&] { Publish(incoming_orders::kOrderActedOn, incoming_orders::OrderActedOnPayload{}); },
           [&] { Publish(incoming_orders::kOrderProgress, incoming_orders::OrderProgressPayload{}); },
           [&] { Publish(incoming_orders::kOrderExpired, incoming_orders::OrderExpiredPayload{}); }}) {
    publish();
    EXPECT_EQ(tasks_.Held(), 1u) << "each event, once shown and idle, loads";
    // The load has to end before the next event, which would otherwise find one running and start
    // nothing.
    tasks_.RunAll();
  }
  Screen().Cleanup();
  publishAll();
  EXPECT_EQ(tasks_.Held(), 0u) << "the subscriptions have ended";
}

TEST_F(PairedPanelTest, AChipOnPageThreeLoadsPageOneOfItsFilter) {
  std::vector<Order> many;
  for (int i = 0; i < 25; ++i) many.push_back(Accepted("p" + std::to_string(i)));
  // A total of 80 at 25 a page makes 4 pages, so page 3 still has a next one and the filter change
  // starts from the middle.
  for (int page = 1; page <= 4; ++page) world_.SetPage("", page, many, 80);
  Show();
  Click("All");
  Show();
  Click("Next →");
  Show();
  EXPECT_TRUE(Shows("Page 2"));
  Click("Next →");
  Show();
  EXPECT_TRUE(Shows("Page 3"));
  Click("Accepted");
  Show();
  const std::vector<std::string> queries = ListQueries();
  // Only the last four count: the first Show has already sent the requests of the Needs Action
  // list.
  ASSERT_GE(queries.size(), 4u);
  EXPECT_THAT(std::vector<std::string>(queries.end() - 4, queries.end()),
              ElementsAre("page=1&page_size=25", "page=2&page_size=25", "page=3&page_size=25",
                          "page=1&page_size=25&status=accepted"));
  EXPECT_FALSE(Shows("Page 3"));
  Click("Refresh");
  Show();
  EXPECT_EQ(ListQueries().back(), "page=1&page_size=25&status=accepted") << "Refresh keeps the filter";
}

TEST_F(PairedPanelTest, EachChipListsItsStatus) {
  // Needs Action comes last, when another chip is active. It is the only case here that sends two
  // requests, and %2C is the encoded comma between its statuses.
  const struct {
    const char* chip;
    std::vector<std::string> queries;
  } cases[] = {
      {"All", {"page=1&page_size=25"}},
      {"Pending", {"page=1&page_size=25&status=pending_acceptance"}},
      {"Accepted", {"page=1&page_size=25&status=accepted"}},
      {"Rejected", {"page=1&page_size=25&status=rejected"}},
      {"Expired", {"page=1&page_size=25&status=expired"}},
      // Merged here from its two groups, in pages of 200.
      {"Needs Action",
       {"page=1&page_size=200&status=pending_acceptance%2Cpending_modification%2Cneeds_attention",
        "page=1&page_size=200&status=accepted%2Cmodified"}},
  };
  Show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chip);
    // Marks where this chip's requests begin, so that those of earlier chips are left out of the
    // comparison.
    const std::size_t before = world_.ListRequests().size();
    Click(c.chip);
    Show();
    const std::vector<std::string> queries = ListQueries();
    EXPECT_EQ(std::vector<std::string>(queries.begin() + static_cast<std::ptrdiff_t>(before), queries.end()),
              c.queries);
  }
}

TEST_F(PairedPanelTest, PageOneShowsTheCachedRowsAtOnceThenTheBackends) {
  // Puts an older page in the cache under the same store and filter that the panel's first load
  // will read.
  ASSERT_TRUE(world_.Module()->Cache()->Save(qb::Context::Background(), "42", "needs_action",
                                             {incoming_orders::ParseEntry(Pending("old").JSON()).value()}, 1));
  SetNeedsAction({Pending("new1"), Pending("new2")});
  world_.HoldLists();
  Frame();
  // RunAll blocks while the replies are held, so it needs its own thread for the test to go on
  // drawing.
  std::thread load([&] { tasks_.RunAll(); });
  // loadList hands over the cached rows before it calls the backend, so a request at the server
  // proves they are in place for the next frame.
  ASSERT_TRUE(world_.Server().WaitForRequests(1, 10s));
  Frame();
  EXPECT_THAT(Cards(), ElementsAre("ORD-old")) << "the saved page, while the backend is asked";
  EXPECT_TRUE(Shows("Showing saved orders — checking for new ones…"));
  EXPECT_TRUE(Screen().listStatus().fromCache);
  // Must come before the join, which would otherwise wait on a load that is still held.
  world_.Release();
  load.join();
  Frame();
  EXPECT_THAT(Cards(), ElementsAre("ORD-new1", "ORD-new2"));
  EXPECT_FALSE(ShowsPart("Showing saved orders"));
  auto cached = Cached("needs_action");
  ASSERT_TRUE(cached);
  ASSERT_EQ(cached->Entries.size(), 2u);
  EXPECT_EQ(cached->Entries[1].ID, "new2");
  EXPECT_EQ(cached->Total, 2);
}

TEST_F(PairedPanelTest, OtherPagesNeverTouchTheCache) {
  std::vector<Order> first, second;
  for (int i = 0; i < 25; ++i) first.push_back(Accepted("a" + std::to_string(i)));
  second.push_back(Accepted("b0"));
  world_.SetPage("", 1, first, 26);
  world_.SetPage("", 2, second, 26);
  Show();
  Click("All");
  Show();
  ASSERT_EQ(Cached("")->Entries.size(), 25u);
  // The saved page 1 differs from page 2: a read would show it.
  ASSERT_TRUE(world_.Module()->Cache()->Save(qb::Context::Background(), "42", "",
                                             {incoming_orders::ParseEntry(Accepted("saved").JSON()).value()}, 1));
  Click("Next →");
  world_.HoldLists();
  Frame();
  std::thread load([&] { tasks_.RunAll(); });
  // The fourth request is page 2: two went to the merged first list and one to page 1 of All.
  ASSERT_TRUE(testsupport::Eventually([&] { return world_.ListRequests().size() >= 4; }));
  Frame();
  EXPECT_FALSE(ShowsPart("Showing saved orders"));
  EXPECT_FALSE(Shows("ORD-saved"));
  world_.Release();
  load.join();
  Frame();
  EXPECT_THAT(Cards(), ElementsAre("ORD-b0"));
  ASSERT_TRUE(Cached(""));
  EXPECT_EQ(Cached("")->Entries[0].ID, "saved") << "page 2 writes nothing";
}

// Without a store ID, loadList and loadDetail end before the cache or the backend is reached, each
// with its own message.
TEST_F(PanelTest, AnUnpairedTillSaysSoAndAsksNothing) {
  Show();
  EXPECT_EQ(std::ranges::count(Texts(), "Not paired to a store"), 2) << "the message line and the error state";
  EXPECT_TRUE(Shows("Couldn't load incoming orders"));
  EXPECT_TRUE(world_.ListRequests().empty());

  Screen().fetchDetail("a");
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(Shows("This terminal isn't paired to a store."));
}

TEST_F(PairedPanelTest, AFailureWithNothingShownIsTheListsErrorAndTryAgainReloads) {
  const struct {
    const char* name;
    fakes::Reply reply;
  } failures[] = {{"a 500", JsonReply(R"({"message":"down"})", 500)}, {"a dropped connection", {.drop = true}}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    // A fresh panel has no rows and loads on its first frame. With rows left over, the failure
    // would be shown as stale orders instead of an error.
    panel_.reset();
    // One failing group is enough: the other has no error set, yet the whole merged list fails.
    world_.SetPageReply(std::string(kUnresolved), 1, f.reply);
    Show();
    EXPECT_TRUE(Shows("Couldn't load incoming orders"));
    EXPECT_TRUE(Shows("Try Again"));
    const auto texts = Texts();
    const auto line = std::ranges::find_if(texts, [](const std::string& t) { return t.starts_with("Failed to load: "); });
    ASSERT_NE(line, texts.end());
    EXPECT_THAT(*line, HasSubstr("Failed to load: list actionable incoming orders: "));
  }
  SetNeedsAction({Pending("a")});
  Click("Try Again");
  Show();
  EXPECT_THAT(Cards(), ElementsAre("ORD-a"));
  EXPECT_FALSE(ShowsPart("Failed to load"));
}

TEST_F(PairedPanelTest, AFailureWithRowsShownKeepsThemMarkedStale) {
  SetNeedsAction({Pending("a")});
  Show();
  // The failed reload first puts the cached copy of ORD-a back, then meets the error; since rows
  // are present, they stay and turn stale.
  world_.SetPageReply(std::string(kUnresolved), 1, JsonReply("{}", 500));
  Click("Refresh");
  Show();
  EXPECT_THAT(Cards(), ElementsAre("ORD-a"));
  EXPECT_TRUE(Shows("Showing saved orders — couldn't reach Quarn. Retrying in the background."));
  EXPECT_FALSE(ShowsPart("Failed to load"));
  EXPECT_TRUE(Screen().listStatus().stale);

  SetNeedsAction({Pending("b")});
  Click("Refresh");
  Show();
  EXPECT_THAT(Cards(), ElementsAre("ORD-b"));
  EXPECT_FALSE(ShowsPart("Showing saved orders"));
}

TEST_F(PairedPanelTest, AHungRequestEndsAtItsLimitAndLoadsGoOn) {
  // Set before the first Show builds the panel. The reply takes 60 s and the check allows 10 s,
  // far above this 200 ms limit and below the client's own 30 s, so a pass shows that this limit
  // ended the call.
  callLimit_ = 200ms;
  // "All" is one request with no bound of its own, unlike the merged first chip.
  world_.SetPageReply("", 1, {.status = 200, .body = "{}", .delay = 60s});
  Show();
  Click("All");
  Frame();
  const auto started = std::chrono::steady_clock::now();
  tasks_.RunAll();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "the screen's limit, not the REST client's 30 s";
  Frame();
  EXPECT_FALSE(Screen().isLoading());
  EXPECT_TRUE(ShowsPart("Failed to load: list incoming orders: "));
  world_.SetPage("", 1, {Accepted("a")}, 1);
  // This also proves that the count of running loads went back to 0, as events start nothing
  // during a load.
  Publish(incoming_orders::kNewOrders, incoming_orders::NewOrdersPayload{});
  EXPECT_EQ(tasks_.Held(), 1u) << "an order event loads again";
  Show();
  EXPECT_THAT(Cards(), ElementsAre("ORD-a"));
}

TEST_F(PairedPanelTest, AnOlderListLoadFinishingLastChangesNothing) {
  SetNeedsAction({Pending("n")});
  world_.SetPage("", 1, {Accepted("all")}, 1);
  world_.SetPage("accepted", 1, {Accepted("acc")}, 1);
  Show();
  Click("All");
  Frame();
  Click("Accepted");
  Frame();
  // Held tasks are numbered in the order they were started: 0 is the load of All, 1 the newer load
  // of Accepted.
  ASSERT_EQ(tasks_.Held(), 2u);
  tasks_.RunAt(1);
  EXPECT_TRUE(Screen().isLoading()) << "while any load runs";
  Frame();
  EXPECT_THAT(Cards(), ElementsAre("ORD-acc"));
  // This load's ticket is no longer the newest, so its rows aren't applied, but the cache write
  // comes before that check and still takes place.
  tasks_.RunAt(0);
  Frame();
  EXPECT_FALSE(Screen().isLoading());
  EXPECT_THAT(Cards(), ElementsAre("ORD-acc")) << "the superseded load of All";
  ASSERT_TRUE(Cached(""));
  EXPECT_EQ(Cached("")->Entries[0].ID, "all") << "it still keeps its own filter's page";
}

TEST_F(PairedPanelTest, OnlyTheNewestDetailLoadOfTheOpenOrderApplies) {
  SetNeedsAction({Pending("a")});
  // Replies go out in the order of the requests, not of the fetchDetail calls: the first request
  // to arrive gets "accepted".
  Detail("a", {"accepted", "pending_acceptance"});
  Show();
  Screen().fetchDetail("a");  // before an accept
  Screen().fetchDetail("a");  // after it
  tasks_.RunAt(1);            // the newer is answered first: "accepted"
  tasks_.RunAt(0);            // the older ends last with the old status
  Frame();
  EXPECT_TRUE(Shows("ORD-a"));
  EXPECT_TRUE(Shows("ACCEPTED"));
  EXPECT_FALSE(Shows("PENDING"));
}

TEST_F(PairedPanelTest, ADetailResultForAnOrderClosedMeanwhileIsDropped) {
  SetNeedsAction({Pending("a")});
  Detail("a", {"pending_acceptance", "accepted"});
  Show();
  ClickArea("ORD-a");
  Frame();  // handles the click, drawing what it took at its start
  Frame();
  EXPECT_TRUE(Shows("Loading order…"));
  tasks_.RunAll();
  Frame();
  Click("Refresh");
  Frame();
  Frame();
  EXPECT_TRUE(Shows("Refreshing…")) << "the order stays on screen";
  // Closes the order while its refresh is still held, so that load's result has nowhere to go.
  Click("← Incoming Orders");
  Frame();
  ASSERT_EQ(tasks_.Held(), 1u);
  tasks_.RunAll();
  Frame();
  EXPECT_THAT(Cards(), ElementsAre("ORD-a")) << "the list, not the late order";
  EXPECT_FALSE(Shows("← Incoming Orders"));
}

TEST_F(PairedPanelTest, ABadgeOpensTheChatAndTheRestOfTheCardTheOrder) {
  Order chat = Pending("a");
  // Above 99 the badge stops counting, so 120 is drawn as 99+.
  chat.unread = 120;
  SetNeedsAction({chat, Pending("b")});
  Detail("a", {"pending_acceptance"});
  Show();
  EXPECT_TRUE(Shows("99+"));
  ClickArea("Open chat");
  Frame();
  EXPECT_EQ(tasks_.Held(), 0u) << "the badge opens no order";
  Frame();
  EXPECT_TRUE(Shows("← Back"));
  EXPECT_TRUE(ShowsPart("ORD-a"));
  Click("← Back");
  Frame();
  Frame();
  EXPECT_THAT(Cards(), ElementsAre("ORD-a", "ORD-b"));

  ClickArea("ORD-a");
  Frame();
  ASSERT_EQ(tasks_.Held(), 1u);
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(Shows("← Incoming Orders"));
  // A card click loads the detail and then the timeline, so the timeline is the last path
  // requested.
  EXPECT_EQ(world_.Server().Requests().back().path, testing::TimelinePath("a"));
}

TEST_F(PairedPanelTest, ACardOpensTheOrderThatWasDrawnThoughTheListReloadedSince) {
  SetNeedsAction({Pending("a"), Pending("b")});
  Detail("a", {"pending_acceptance"});
  Show();
  ASSERT_THAT(Cards(), ElementsAre("ORD-a", "ORD-b"));
  // Remembers where ORD-a was drawn; after the reload the first row belongs to c.
  const toolkit::Rect first = CardAreas().at(0);
  SetNeedsAction({Pending("c"), Pending("a")});
  Screen().fetchOrders();
  tasks_.RunAll();  // the rows change before the click is handled
  // No Frame has run since the reload, so the screen still shows a first while the rows already
  // start with c. The click has to follow the screen.
  driver_->Click(Middle(first));
  Frame();
  ASSERT_EQ(tasks_.Held(), 1u);
  tasks_.RunAll();
  std::vector<std::string> details;
  for (const auto& r : world_.Server().Requests()) {
    if (r.path.starts_with(testing::kListPath) && r.path != testing::kListPath) details.push_back(r.path);
  }
  EXPECT_THAT(details, ElementsAre(testing::DetailPath("a"), testing::TimelinePath("a")));
}

TEST_F(PairedPanelTest, ThePagerAtThePageSizeBoundary) {
  std::vector<Order> rows;
  for (int i = 0; i < 25; ++i) rows.push_back(Accepted("r" + std::to_string(i)));
  // At 25 a page, 25 orders make 1 page, 26 make 2 and 80 make 4; three Next clicks therefore
  // reach the last page of 80.
  const struct {
    const char* name;
    std::int64_t total;
    int nexts;  // Next clicks before looking
    bool pager, previous, next;
  } cases[] = {
      {"exactly 25", 25, 0, false, false, false},
      {"26, first page", 26, 0, true, false, true},
      {"26, last page", 26, 1, true, true, false},
      {"80, middle page", 80, 1, true, true, true},
      {"80, last page", 80, 3, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int page = 1; page <= 4; ++page) world_.SetPage("", page, rows, c.total);
    panel_.reset();
    Show();
    Click("All");
    Show();
    for (int i = 0; i < c.nexts; ++i) {
      Click("Next →");
      Show();
    }
    EXPECT_EQ(ShowsPart("Page "), c.pager);
    if (c.pager) {
      EXPECT_TRUE(Shows("Page " + std::to_string(c.nexts + 1)));
    }
    EXPECT_EQ(Shows("← Previous"), c.previous);
    EXPECT_EQ(Shows("Next →"), c.next);
  }
}

TEST_F(PairedPanelTest, TheListsFourBodies) {
  Frame();
  // No load has ended yet, so there are no cards; the skeleton is recognised by its number of
  // rounded shapes.
  EXPECT_GT(std::ranges::count(driver_->Record().items, DrawnItem::Kind::kRoundedFill, &DrawnItem::kind), 4)
      << "the skeleton while the first load runs";
  EXPECT_TRUE(Cards().empty());
  tasks_.RunAll();
  Frame();
  // The backend was given no orders, so the finished load is an empty list and not an error.
  EXPECT_TRUE(Shows("No incoming orders"));
  for (const char* text : {"Incoming Orders", "Refresh", "Scan meal pass", "Needs Action", "All", "Pending",
                           "Accepted", "Rejected", "Expired"}) {
    EXPECT_TRUE(Shows(text)) << text;
  }
}

TEST_F(PairedPanelTest, TheBannersOpenRequestOpensTheOrder) {
  // The test puts x in no list: the request opens it from its ID alone, by a detail load.
  Detail("x", {"accepted"});
  Show();
  Publish(incoming_orders::kOpenEntryRequested, incoming_orders::OpenEntryPayload{});
  EXPECT_EQ(tasks_.Held(), 0u) << "no entry, nothing";
  Publish(incoming_orders::kOpenEntryRequested, incoming_orders::OpenEntryPayload{.EntryID = "x"});
  ASSERT_EQ(tasks_.Held(), 1u);
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(Shows("ORD-x"));
  EXPECT_TRUE(Shows("ACCEPTED"));
}

}  // namespace
}  // namespace qb::incoming
