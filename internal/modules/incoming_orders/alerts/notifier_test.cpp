#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/modules/incoming_orders/alerts/notifier.h"
#include "internal/modules/incoming_orders/testing/recording_notifications.h"
#include "internal/testsupport/testsupport.h"

namespace qb::incoming_orders {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

using testing::RecordingNotifications;

IncomingOrderEntry Entry(std::string reference, std::string customer, std::string currency, std::string total,
                         std::string channel = "", std::string age = "", bool unresolved = false) {
  IncomingOrderEntry e;
  e.Reference = std::move(reference);
  e.CustomerName = std::move(customer);
  e.Currency = std::move(currency);
  e.Total = FlexString(std::move(total));
  e.Channel = std::move(channel);
  e.TimeSincePlaced = std::move(age);
  e.Capabilities.IsUnresolved = unresolved;
  return e;
}

TEST(NotifierTest, NewOrderTitlesAndBodies) {
  const IncomingOrderEntry ada = Entry(" A12 ", "Ada", "NGN", "4500.00");
  const IncomingOrderEntry test = Entry("TEST", "Test alert", "", "");
  const IncomingOrderEntry bare = Entry("", " ", "NGN", "");
  const IncomingOrderEntry noCurrency = Entry("", "", "", " 12.50 ");
  const struct {
    std::int64_t delta, total;
    const char* channel;
    const IncomingOrderEntry* entry;
    const char* title;
    const char* body;
  } cases[] = {
      {3, 5, "marketplace", nullptr, "3 New Incoming Orders · Marketplace", "5 orders waiting"},
      {1, 2, "", &ada, "New Incoming Order", "#A12  ·  Ada  ·  NGN 4500.00  ·  2 orders waiting"},
      {1, 0, "", nullptr, "New Incoming Order", "Open Quarn Brenk to review."},
      {1, 0, "", &test, "New Incoming Order", "#TEST  ·  Test alert"},
      {1, 1, "quarn_menu", &bare, "New Incoming Order · Quarn Menu", "1 order waiting"},
      {0, 0, "smoke_signal", &noCurrency, "New Incoming Order · smoke_signal", "12.50"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(notificationText(c.delta, c.total, c.channel, c.entry), Pair(c.title, c.body)) << c.title;
  }
}

TEST(NotifierTest, EntryDescriptions) {
  EXPECT_EQ(describeEntry(Entry(" A12", "Ada", "NGN", "1", "chowdeck", "3 min")), "Chowdeck ·  A12 · Ada · waiting 3 min");
  EXPECT_EQ(describeEntry(Entry("", "", "NGN", "1")), "An order is waiting to be reviewed.");
}

TEST(NotifierTest, EscalationsNameTheOldestUnresolvedOrder) {
  auto os = std::make_shared<RecordingNotifications>();
  notifier n(nullptr, logging::Discard(), os);
  const IncomingOrderEntry ackOnly = Entry("K1", "", "", "", "chat", "9 min");
  n.notifyWaiting(AlertWaiting, {ackOnly});
  EXPECT_TRUE(os->posts.empty()) << "nothing is unresolved";

  const std::vector<IncomingOrderEntry> waiting = {ackOnly, Entry("A1", "Ada", "", "", "chat", "6 min", true),
                                                   Entry("A2", "", "", "", "", "", true),
                                                   Entry("A3", "", "", "", "", "", true)};
  n.notifyWaiting(AlertWaiting, {waiting[1]});
  n.notifyWaiting(AlertUrgent, waiting);
  EXPECT_THAT(os->posts, ElementsAre(Pair("Order still waiting", "Chat · A1 · Ada · waiting 6 min"),
                                     Pair("URGENT — order not accepted",
                                          "Chat · A1 · Ada · waiting 6 min\n3 orders are still unaccepted.")));
}

TEST(NotifierTest, RefusalsAreReturnedByNotifyAndLoggedByTheRest) {
  auto os = std::make_shared<RecordingNotifications>();
  os->refuse = true;
  testsupport::CapturedLog log;
  notifier n(nullptr, log.Logger(), os);
  Status notified = n.notify(1, 1, "", nullptr);
  ASSERT_FALSE(notified);
  EXPECT_EQ(notified.error().Message(), "os notification rejected: no session bus");
  n.notifyWaiting(AlertUrgent, {Entry("A1", "", "", "", "", "", true)});
  EXPECT_TRUE(log.Has("failed to send OS notification"));
  EXPECT_EQ(os->posts.size(), 2u);
}

}  // namespace
}  // namespace qb::incoming_orders
