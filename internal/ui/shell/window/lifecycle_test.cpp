/*
 * Checks in which order Lifecycle starts and stops its services, and that a shutdown happens once.
 * The services are fakes that write "start" or "stop" and their name into a shared Journal, and
 * the closing callback adds its own entry, so a single list shows the whole sequence.
 */
#include "internal/ui/shell/window/lifecycle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "internal/ui/shell/window/testing/support.h"

namespace qb::shell {
namespace {

using ::testing::ElementsAre;
using testing::Journal;

// Designated initialisers must follow the order of the struct's fields, which is also the start
// order expected below.
WindowServices AllServices(Journal& journal) {
  return {.printerPolling = journal.Service("polling"),
          .printActivity = journal.Service("ledger"),
          .labelSpooler = journal.Service("labels"),
          .receiptSpooler = journal.Service("receipts"),
          .cloudReceiptHandler = journal.Service("cloud"),
          .localAPI = journal.Service("local api"),
          .receiptSync = journal.Service("receipt sync"),
          .orderSync = journal.Service("order sync")};
}

TEST(LifecycleTest, ServicesStartInOrderAndStopOnceInTheirOwnOrder) {
  Journal journal;
  Lifecycle lifecycle(AllServices(journal));
  ASSERT_TRUE(lifecycle.Start());
  EXPECT_FALSE(lifecycle.RunContext().Done());

  int closed = 0;
  // Holds the three threads until all have arrived, so that their Shutdown calls compete.
  std::latch ready(3);
  std::vector<std::jthread> callers;
  for (int i = 0; i < 3; ++i) {
    callers.emplace_back([&] {
      ready.arrive_and_wait();
      lifecycle.Shutdown([&] {
        journal.Add("close");
        // A plain int is enough: the one callback that runs writes it, and call_once orders that
        // write before the return of every caller.
        ++closed;
      });
      // Each caller returns only once the shutdown is complete.
      EXPECT_EQ(closed, 1);
    });
  }
  // Destroying the jthreads joins them, so the journal is complete before it is read.
  callers.clear();
  EXPECT_TRUE(lifecycle.RunContext().Done());
  EXPECT_THAT(journal.Entries(),
              ElementsAre("start polling", "start ledger", "start labels", "start receipts", "start cloud",
                          "start local api", "start receipt sync", "start order sync", "stop receipt sync",
                          "stop order sync", "stop local api", "stop cloud", "stop receipts", "stop labels",
                          "stop polling", "stop ledger", "close"));
}

TEST(LifecycleTest, AShutdownBeforeTheStartPreventsIt) {
  Journal journal;
  Lifecycle lifecycle(AllServices(journal));
  lifecycle.Shutdown([&] { journal.Add("close"); });
  EXPECT_FALSE(lifecycle.Start());
  // The first call used up the once_flag although no service was running, so this callback is
  // dropped.
  lifecycle.Shutdown([&] { journal.Add("close again"); });
  EXPECT_THAT(journal.Entries(), ElementsAre("close")) << "nothing started, nothing to stop";
}

TEST(LifecycleTest, AbsentServicesAreSkipped) {
  Journal journal;
  Lifecycle lifecycle({.receiptSpooler = journal.Service("receipts")});
  ASSERT_TRUE(lifecycle.Start());
  ASSERT_TRUE(lifecycle.Start()) << "a second start finds them running";
  lifecycle.EndRun();
  EXPECT_TRUE(lifecycle.RunContext().Done()) << "the loop's end ends the run context";
  // The context has already ended, yet the running service must still be stopped; an empty
  // callback is skipped.
  lifecycle.Shutdown({});
  EXPECT_THAT(journal.Entries(), ElementsAre("start receipts", "stop receipts"));
}

}  // namespace
}  // namespace qb::shell
