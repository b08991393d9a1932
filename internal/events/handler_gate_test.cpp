/*
 * Checks that closing a gate waits for a handler in progress, that a closed gate skips its
 * handlers until reopened, and that a guarded handler works without its gate.
 */
#include "internal/events/handler_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace qb::events {
namespace {

using namespace std::chrono_literals;

TEST(HandlerGate, CloseWaitsForRunningHandlersAndSilencesLaterCalls) {
  HandlerGate gate;
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> calls = 0;
  Handler guarded = gate.Guard([&](const Context&, const Event&) {
    // Only the first call blocks; the one made after Open returns at once.
    if (++calls == 1) {
      entered.set_value();
      released.wait();
    }
    return Ok();
  });

  std::thread worker([&] { (void)guarded(Context::Background(), Event{"t", 1}); });
  // Without this wait, Close could take the lock before the worker enters the handler, and then
  // return at once.
  entered.get_future().wait();
  auto closed = std::async(std::launch::async, [&] { gate.Close(); });
  EXPECT_EQ(closed.wait_for(50ms), std::future_status::timeout) << "Close returned while a handler ran";
  release.set_value();
  closed.wait();
  worker.join();

  // A skipped call reports success, not an error.
  EXPECT_TRUE(guarded(Context::Background(), Event{"t", 2}));
  EXPECT_EQ(calls, 1) << "a closed gate lets no handler through";
  gate.Open();
  EXPECT_TRUE(guarded(Context::Background(), Event{"t", 3}));
  EXPECT_EQ(calls, 2);
}

TEST(HandlerGate, AGuardedHandlerOutlivesItsGate) {
  Handler guarded;
  {
    HandlerGate gate;
    guarded = gate.Guard([](const Context&, const Event&) { return Ok(); });
    gate.Close();
  }
  EXPECT_TRUE(guarded(Context::Background(), Event{"t", 1}));
}

}  // namespace
}  // namespace qb::events
