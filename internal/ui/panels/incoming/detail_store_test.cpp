/*
 * Checks which load results detailStore lets in, by finishing loads out of order and reading the
 * outcome through snapshot. The tickets returned by beginLoad stand in for background loads, so no
 * threads are needed. Refreshing, switching orders and closing are each followed by results that
 * must be kept or dropped.
 */
#include "internal/ui/panels/incoming/detail_store.h"

#include <gtest/gtest.h>

namespace qb::incoming {
namespace {

std::shared_ptr<const incoming_orders::IncomingOrderDetail> Detail(std::string id, std::string status) {
  auto detail = std::make_shared<incoming_orders::IncomingOrderDetail>();
  detail->Entry.ID = std::move(id);
  detail->Entry.Status = std::move(status);
  return detail;
}

std::vector<incoming_orders::TimelineEvent> Timeline(std::string type) {
  return {incoming_orders::TimelineEvent{.EventType = std::move(type)}};
}

TEST(DetailStore, ARefreshKeepsTheOrderOnScreenAndAnotherOrderClearsIt) {
  detailStore ds;
  const DetailLoad first = ds.beginLoad("a");
  ds.finishLoad(first, Detail("a", "pending_acceptance"));
  ds.setTimeline(first, Timeline("order.created"));
  ds.setActionResult("Order accepted", false);

  // The ticket is not needed here: what matters is the state while the second load of "a" is still
  // running.
  ds.beginLoad("a");
  detailState s = ds.snapshot();
  EXPECT_TRUE(s.open && s.loading);
  ASSERT_TRUE(s.detail);
  EXPECT_EQ(s.timeline.size(), 1u);
  EXPECT_EQ(s.actionMsg, "") << "a new load clears the last action's message";

  ds.beginLoad("b");
  s = ds.snapshot();
  EXPECT_EQ(s.entryID, "b");
  EXPECT_FALSE(s.detail);
  EXPECT_TRUE(s.timeline.empty());
}

TEST(DetailStore, OnlyTheNewestLoadOfTheOpenOrderApplies) {
  detailStore ds;
  const DetailLoad older = ds.beginLoad("a");
  const DetailLoad newer = ds.beginLoad("a");
  ds.finishLoad(newer, Detail("a", "accepted"));
  // Both tickets name entry "a", so only the generation, 1 against the current 2, tells this late
  // result from the newest.
  ds.finishLoad(older, Detail("a", "pending_acceptance"));
  ds.failLoad(older, "get incoming order detail: late");
  ds.setTimeline(older, Timeline("order.created"));
  detailState s = ds.snapshot();
  ASSERT_TRUE(s.detail);
  EXPECT_EQ(s.detail->Entry.Status, "accepted");
  EXPECT_EQ(s.err, "");
  EXPECT_TRUE(s.timeline.empty());

  const DetailLoad ofB = ds.beginLoad("b");
  ds.finishLoad(newer, Detail("a", "accepted"));
  EXPECT_FALSE(ds.snapshot().detail) << "a result for another order is dropped";
  ds.failLoad(ofB, "boom");
  s = ds.snapshot();
  EXPECT_EQ(s.err, "boom");
  EXPECT_FALSE(s.loading);
}

TEST(DetailStore, CloseDropsTheLoadsUnderWayEvenOfAReopenedOrder) {
  detailStore ds;
  const DetailLoad before = ds.beginLoad("a");
  ds.close();
  ds.finishLoad(before, Detail("a", "accepted"));
  EXPECT_FALSE(ds.snapshot().open);
  EXPECT_FALSE(ds.snapshot().detail);

  ds.beginLoad("a");
  // The entry matches again after the reopening, but the ticket has generation 1 and the store is
  // at 2.
  ds.finishLoad(before, Detail("a", "accepted"));
  EXPECT_FALSE(ds.snapshot().detail) << "the load from before the close is not the reopened one's";

  // An action's result takes no ticket, so it lands while the reopened order is still loading.
  ds.setActionResult("Print failed: no paper", true);
  const detailState s = ds.snapshot();
  EXPECT_EQ(s.actionMsg, "Print failed: no paper");
  EXPECT_TRUE(s.actionErr);
}

}  // namespace
}  // namespace qb::incoming
