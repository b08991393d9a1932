#include "internal/clock/ticker.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "internal/clock/fake_clock.h"
#include "internal/clock/real_clock.h"

namespace qb::clock {
namespace {

using namespace std::chrono_literals;

// Positive waits are bounded so that a fault fails the test instead of hanging it.
Context WaitBound() { return WithTimeout(Context::Background(), 10s).first; }

// True when no tick is waiting: a wait that has to block ends at a short deadline.
bool NoTickWaiting(Ticker& ticker) {
  auto status = ticker.Wait(WithTimeout(Context::Background(), 20ms).first);
  return !status && Is(status.error(), ErrDeadlineExceeded);
}

TEST(TickerTest, TicksEveryPeriodKeepingPhaseAndKeepsOnlyOneMissedTick) {
  FakeClock clock;
  Ticker ticker(clock, 10s);
  EXPECT_EQ(clock.Waiters(), 1u);

  clock.Advance(9s);
  EXPECT_TRUE(NoTickWaiting(ticker));
  clock.Advance(6s);  // tick at 10 s, taken late at 15 s
  EXPECT_TRUE(ticker.Wait(WaitBound()));
  clock.Advance(5s);  // the next comes at 20 s, not 25 s
  EXPECT_TRUE(ticker.Wait(WaitBound()));

  clock.Advance(35s);  // ticks at 30, 40 and 50 s while nobody took them
  EXPECT_TRUE(ticker.Wait(WaitBound()));
  EXPECT_TRUE(NoTickWaiting(ticker));
  clock.Advance(5s);  // 60 s
  EXPECT_TRUE(ticker.Wait(WaitBound()));
}

TEST(TickerTest, WaitOnAnotherThreadEndsWithTheContext) {
  FakeClock clock;
  Ticker ticker(clock, 10s);
  auto [ctx, cancel] = WithCancel(Context::Background());
  clock.Advance(10s);
  cancel();
  auto status = ticker.Wait(ctx);
  ASSERT_FALSE(status) << "an ended context wins over a waiting tick";
  EXPECT_TRUE(Is(status.error(), ErrCanceled));

  EXPECT_TRUE(ticker.Wait(WaitBound())) << "the tick is still there for a live context";
  auto [live, cancel_live] = WithCancel(Context::Background());
  std::promise<Status> result;
  std::jthread waiter([&, live = live] { result.set_value(ticker.Wait(live)); });
  clock.Advance(5s);
  cancel_live();
  status = result.get_future().get();
  ASSERT_FALSE(status);
  EXPECT_TRUE(Is(status.error(), ErrCanceled));
}

TEST(TickerTest, StopEndsTheTicksAndDropsAWaitingOne) {
  FakeClock clock;
  Ticker ticker(clock, 10s);
  clock.Advance(10s);
  ticker.Stop();
  EXPECT_EQ(clock.Waiters(), 0u);
  clock.Advance(30s);
  EXPECT_TRUE(NoTickWaiting(ticker));

  {
    Ticker dropped(clock, 1s);
    EXPECT_EQ(clock.Waiters(), 1u);
  }
  EXPECT_EQ(clock.Waiters(), 0u) << "destruction stops";
}

TEST(TickerTest, TicksOnTheRealClock) {
  RealClock clock;
  Ticker ticker(clock, 5ms);
  EXPECT_TRUE(ticker.Wait(WaitBound()));
  EXPECT_TRUE(ticker.Wait(WaitBound()));
}

}  // namespace
}  // namespace qb::clock
