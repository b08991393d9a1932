/*
 * Checks the wording of the notifications and what happens when the desktop refuses them. The text
 * builders are tested directly with tables of entries; the notifier itself runs against a
 * recording service that keeps each title and body and can be told to refuse. No test needs a
 * configuration, so the notifier gets null for it.
 */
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

// Sets only the fields the texts are built from. `age` is the finished text, such as "3 min", so
// no clock is involved.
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

// The rows cover what is left out as much as what is shown: " A12 " is trimmed, a customer of one
// blank disappears, and "NGN" without an amount isn't shown on its own. A `delta` of 0 still gives
// the singular title, and a channel without a label, "smoke_signal", appears as it is.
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
  // The two blanks before A12 are the separator's and the reference's own, as describeEntry
  // doesn't trim. The amount "1" doesn't appear.
  EXPECT_EQ(describeEntry(Entry(" A12", "Ada", "NGN", "1", "chowdeck", "3 min")), "Chowdeck ·  A12 · Ada · waiting 3 min");
  EXPECT_EQ(describeEntry(Entry("", "", "NGN", "1")), "An order is waiting to be reviewed.");
}

TEST(NotifierTest, EscalationsNameTheOldestUnresolvedOrder) {
  auto os = std::make_shared<RecordingNotifications>();
  notifier n(nullptr, logging::Discard(), os);
  const IncomingOrderEntry ackOnly = Entry("K1", "", "", "", "chat", "9 min");
  // The order isn't unresolved, so notifyWaiting returns before anything is posted.
  n.notifyWaiting(AlertWaiting, {ackOnly});
  EXPECT_TRUE(os->posts.empty()) << "nothing is unresolved";

  // The acknowledgement-only order stands first on purpose: A1 must be named, not the front entry,
  // and the count must be 3 rather than 4.
  const std::vector<IncomingOrderEntry> waiting = {ackOnly, Entry("A1", "Ada", "", "", "chat", "6 min", true),
                                                   Entry("A2", "", "", "", "", "", true),
                                                   Entry("A3", "", "", "", "", "", true)};
  // Passes A1 alone, so the body has no second line with a count.
  n.notifyWaiting(AlertWaiting, {waiting[1]});
  n.notifyWaiting(AlertUrgent, waiting);
  EXPECT_THAT(os->posts, ElementsAre(Pair("Order still waiting", "Chat · A1 · Ada · waiting 6 min"),
                                     Pair("URGENT — order not accepted",
                                          "Chat · A1 · Ada · waiting 6 min\n3 orders are still unaccepted.")));
}

// An order's texts come from outside: a line break or a bidi override in
// them must not change what the notification says, and an amount that is no
// money is left out.
TEST(NotifierTest, OutsideTextCannotRewriteTheNotification) {
  auto os = std::make_shared<RecordingNotifications>();
  notifier n(nullptr, logging::Discard(), os);
  const struct {
    IncomingOrderEntry entry;
    const char* body;
  } cases[] = {
      {Entry("A1\nPAID", "Ada\n\nCall 0800", "NGN", "10"), "#A1PAID  ·  AdaCall 0800  ·  NGN 10  ·  1 order waiting"},
      {Entry("A1", "\u202EadA", "NGN", "10"), "#A1  ·  adA  ·  NGN 10  ·  1 order waiting"},
      {Entry("A1", "Ada", "NGN\u2066", "10"), "#A1  ·  Ada  ·  NGN 10  ·  1 order waiting"},
      {Entry("A1", "Ada", "NGN", "NaN"), "#A1  ·  Ada  ·  1 order waiting"},
      {Entry("A1", "Ada", "NGN", "-inf"), "#A1  ·  Ada  ·  1 order waiting"},
      {Entry("A1", "Ada", "NGN", "1e400"), "#A1  ·  Ada  ·  1 order waiting"},
  };
  for (const auto& c : cases) {
    // The channel carries an override too. Its label is looked up before cleaning, so "chat" with
    // the extra character matches none and shows in lower case instead of as "Chat".
    ASSERT_TRUE(n.notify(1, 1, "chat\u202E", &c.entry));
    EXPECT_THAT(os->Posts().back(), Pair("New Incoming Order · chat", c.body));
  }
  // The waiting notice takes the same cleaning, including its age text.
  n.notifyWaiting(AlertWaiting, {Entry("A1\n", "Ada\u202E\r\n", "", "", "chat", "6 min\nNOW", true)});
  EXPECT_THAT(os->Posts().back(), Pair("Order still waiting", "Chat · A1 · Ada · waiting 6 minNOW"));
}

// One refusing service serves both paths: notify hands back the cause behind its own prefix, while
// notifyWaiting returns nothing and leaves a log entry.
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
  // The recorder keeps refused posts as well, so 2 shows that both calls reached the service, each
  // once.
  EXPECT_EQ(os->posts.size(), 2u);
}

}  // namespace
}  // namespace qb::incoming_orders
