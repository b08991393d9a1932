/*
 * Pins the wording and flags staff see for print-job states, and the way a send takes updates. The
 * first test goes through both rule tables, the second checks the joined line, and the third feeds
 * one send a series of updates whose order matters, since each expectation builds on the state
 * left by the one before.
 */
#include <gtest/gtest.h>

#include "internal/modules/incoming_orders/kitchen/kitchen_send.h"

namespace qb::incoming_orders {
namespace {

// Defaults describe a job at "Grill" without a failover state, so a test names only what it
// varies.
print::CloudJob Job(std::string id, std::string status, std::string failover = "", std::string station = "Grill") {
  print::CloudJob job;
  job.ID = std::move(id);
  job.Status = std::move(status);
  job.FailoverState = std::move(failover);
  job.StationName = std::move(station);
  return job;
}

TEST(KitchenSendTest, EachFailoverStateAndStatusHasItsText) {
  const struct {
    const char* failover;
    const char* status;
    const char* text;
    bool bad;
  } cases[] = {
      {"failed", "printed", "failed on this till too", true},
      {"pending", "printed", "not confirmed — reprint offered here", true},
      {"printed", "failed", "printed here (duplicate)", false},
      {"dismissed", "printed", "not printed (dismissed)", true},
      {"unavailable", "printed", "not printed", true},
      {"", "failed", "failed", true},
      {"", "printed", "printed", false},
      {"", "retrying", "printer problem", true},
      {"", "cancelled", "rerouted", false},
      {"", "dispatched", "received, printing", false},
      {"", "queued", "sent", false},
      {"", "", "sent", false},
      // Exact matches only: another failover state leaves the status to decide.
      {"Pending", "Printed", "sent", false},
      {"reprinted", "retrying", "printer problem", true},
  };
  // The failing case is identified by its two inputs, since all cases share the job ID "j".
  for (const auto& c : cases) {
    EXPECT_EQ(TicketStateOf(Job("j", c.status, c.failover)), (TicketState{c.text, c.bad}))
        << c.failover << "/" << c.status;
  }
}

TEST(KitchenSendTest, SummaryJoinsTheTicketsInOrder) {
  // Without jobs only the heading remains, and nothing is bad.
  EXPECT_EQ(NewKitchenSend("e1", {})->Summary(), std::make_pair(std::string("Station tickets — "), false));

  // The second station name is only white space, which trims to nothing and so becomes "Station".
  auto send = NewKitchenSend("e1", {Job("j1", "dispatched"), Job("j2", "dispatched", "", " \t ")});
  EXPECT_EQ(send->EntryID(), "e1");
  EXPECT_EQ(send->Summary(),
            std::make_pair(std::string("Station tickets — Grill: received, printing · Station: received, printing"),
                           false));
}

TEST(KitchenSendTest, ApplyTracksOnlyItsJobsAndReportsChangesOnce) {
  auto send = NewKitchenSend("e1", {Job("j1", "dispatched"), Job("j2", "printed", "", "Bar")});

  // Had this failed job been taken in, the flag checked next would be true.
  EXPECT_FALSE(send->Apply(Job("other", "failed")));
  EXPECT_FALSE(send->Summary().second);

  // The station name of an update is ignored.
  EXPECT_TRUE(send->Apply(Job("j1", "printed", "pending", "Renamed")));
  EXPECT_EQ(send->Summary(),
            std::make_pair(std::string("Station tickets — Grill: not confirmed — reprint offered here · Bar: printed"),
                           true));
  // The same state again yields the same text, so no change is reported.
  EXPECT_FALSE(send->Apply(Job("j1", "printed", "pending")));

  // Only the failover state moves on, from "pending" to "printed". The flag drops back to false
  // because Summary works it out anew from the current tickets on every call.
  EXPECT_TRUE(send->Apply(Job("j1", "printed", "printed")));
  EXPECT_EQ(send->Summary(),
            std::make_pair(std::string("Station tickets — Grill: printed here (duplicate) · Bar: printed"), false));
}

}  // namespace
}  // namespace qb::incoming_orders
