/*
 * Runs waiters on their own threads and counts how often the gate asks whether the till is paired.
 * The count shows that a waiter asks once, sleeps, and asks again on Recheck; a second test ends
 * the wait through its context.
 */
#include "internal/modules/incoming_orders/polling/pairing_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "internal/testsupport/testsupport.h"

namespace qb::incoming_orders {
namespace {

using namespace std::chrono_literals;

TEST(PairingGateTest, LoopsWaitUntilARecheckFindsTheTillPaired) {
  std::atomic<bool> paired = false;
  std::atomic<int> asked = 0;
  pairingGate gate([&](const Context&) {
    ++asked;
    return paired.load();
  });
  auto first = std::async(std::launch::async, [&] { return gate.WaitPaired(Context::Background()); });
  auto second = std::async(std::launch::async, [&] { return gate.WaitPaired(Context::Background()); });
  ASSERT_TRUE(testsupport::Eventually([&] { return asked == 2; })) << "each looks once";
  EXPECT_EQ(first.wait_for(50ms), std::future_status::timeout) << "and sleeps";

  gate.Recheck();  // still unpaired
  // Two waiters asking twice each make four, so Recheck woke both.
  ASSERT_TRUE(testsupport::Eventually([&] { return asked == 4; }));
  EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout);

  // Set before Recheck, so that the question the wake-up causes finds the new answer.
  paired = true;
  gate.Recheck();
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get()) << "every waiter is released";
  EXPECT_TRUE(gate.WaitPaired(Context::Background())) << "a paired till passes at once";
}

TEST(PairingGateTest, AWaitEndsWithItsContext) {
  pairingGate gate([](const Context&) { return false; });
  auto [ctx, cancel] = WithCancel(Context::Background());
  auto waiting = std::async(std::launch::async, [&gate, ctx] { return gate.WaitPaired(ctx); });
  EXPECT_EQ(waiting.wait_for(20ms), std::future_status::timeout);
  cancel();
  EXPECT_FALSE(waiting.get());
  // The gate looks at the context before it asks or sleeps.
  EXPECT_FALSE(gate.WaitPaired(ctx)) << "an ended context does not wait";
}

}  // namespace
}  // namespace qb::incoming_orders
