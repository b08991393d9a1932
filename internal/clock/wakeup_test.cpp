/*
 * Checks the waits against a fake clock, whose time moves only when a test advances it. Waits that
 * have to block run on another thread. Where such a wait has a deadline, the test first blocks
 * until the clock counts one waiter, so the timer is armed before the test advances, offers or
 * cancels. The real 20 ms waits only check that a future is still pending.
 */
#include "internal/clock/wakeup.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "internal/clock/fake_clock.h"

namespace qb::clock {
namespace {

using namespace std::chrono_literals;
using Woke = Wakeup::Woke;

// Waits on another thread, so that the test can move the clock meanwhile.
std::future<Result<Woke>> WaitAsync(Wakeup& wake, const Context& ctx, Clock& clock, SteadyTime deadline) {
  // The context is copied into the task, while the wakeup and the clock are referenced and must
  // outlive the future.
  return std::async(std::launch::async, [&wake, ctx, &clock, deadline] { return wake.WaitUntil(ctx, clock, deadline); });
}

TEST(WakeupTest, RequestsCollapseIntoOneAndWinOverAPassedDeadline) {
  FakeClock clock;
  Wakeup wake;
  EXPECT_TRUE(wake.Offer());
  EXPECT_FALSE(wake.Offer()) << "one is already waiting";
  // The deadline is the current time and so has already passed; the request still wins and is used
  // up, which leaves the deadline to the second call.
  EXPECT_EQ(wake.WaitUntil(Context::Background(), clock, clock.SteadyNow()).value(), Woke::kRequest);
  EXPECT_EQ(wake.WaitUntil(Context::Background(), clock, clock.SteadyNow()).value(), Woke::kDeadline);
  EXPECT_TRUE(wake.Offer());
}

TEST(WakeupTest, AWaitEndsAtItsDeadlineAtARequestOrWithItsContext) {
  FakeClock clock;
  Wakeup wake;
  auto due = WaitAsync(wake, Context::Background(), clock, clock.SteadyNow() + 10s);
  ASSERT_TRUE(clock.BlockUntil(WithTimeout(Context::Background(), 10s).first, 1));
  // With 9 of the 10 seconds gone the wait must still be pending; one more second reaches the
  // deadline exactly.
  clock.Advance(9s);
  EXPECT_EQ(due.wait_for(20ms), std::future_status::timeout);
  clock.Advance(1s);
  EXPECT_EQ(due.get().value(), Woke::kDeadline);
  EXPECT_EQ(clock.Waiters(), 0u) << "no timer is left behind";

  auto requested = WaitAsync(wake, Context::Background(), clock, clock.SteadyNow() + 10s);
  ASSERT_TRUE(clock.BlockUntil(WithTimeout(Context::Background(), 10s).first, 1));
  wake.Offer();
  EXPECT_EQ(requested.get().value(), Woke::kRequest);
  EXPECT_EQ(clock.Waiters(), 0u);

  auto [ctx, cancel] = WithCancel(Context::Background());
  auto cancelled = WaitAsync(wake, ctx, clock, clock.SteadyNow() + 10s);
  ASSERT_TRUE(clock.BlockUntil(WithTimeout(Context::Background(), 10s).first, 1));
  cancel();
  auto ended = cancelled.get();
  ASSERT_FALSE(ended);
  EXPECT_TRUE(Is(ended.error(), ErrCanceled));
}

TEST(WakeupTest, AnOpenWaitArmsNoTimerAndEndsAtARequestOrWithItsContext) {
  FakeClock clock;
  Wakeup wake;
  wake.Offer();
  EXPECT_TRUE(wake.Wait(Context::Background()));

  auto requested = std::async(std::launch::async, [&wake] { return wake.Wait(Context::Background()); });
  clock.Advance(24h);
  EXPECT_EQ(requested.wait_for(20ms), std::future_status::timeout);
  EXPECT_EQ(clock.Waiters(), 0u) << "nothing scheduled on the clock";
  wake.Offer();
  EXPECT_TRUE(requested.get());

  auto [ctx, cancel] = WithCancel(Context::Background());
  auto cancelled = std::async(std::launch::async, [&wake, ctx] { return wake.Wait(ctx); });
  // No timer shows that the wait has begun, so the cancel may come before or after it blocks; both
  // must end in ErrCanceled.
  cancel();
  Status ended = cancelled.get();
  ASSERT_FALSE(ended);
  EXPECT_TRUE(Is(ended.error(), ErrCanceled));
}

TEST(WakeupTest, TicksKeepTheirPhaseThroughRequestsAndLateTakes) {
  FakeClock clock;
  Wakeup wake;
  const SteadyTime start = clock.SteadyNow();
  SteadyTime next = start + 10s;
  clock.Advance(4s);
  wake.Offer();
  EXPECT_EQ(wake.WaitTick(Context::Background(), clock, next, 10s).value(), Woke::kRequest);
  EXPECT_EQ(next, start + 10s) << "a request does not move the tick";

  clock.Advance(31s);  // ticks at 10, 20 and 30 s were missed
  // The clock stands at 35 s after start: the tick due at 10 s is taken once, and the next one in
  // phase is at 40 s.
  EXPECT_EQ(wake.WaitTick(Context::Background(), clock, next, 10s).value(), Woke::kDeadline);
  EXPECT_EQ(next, start + 40s);
}

}  // namespace
}  // namespace qb::clock
