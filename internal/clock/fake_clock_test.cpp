/*
 * Checks callback order, stopping of timers, wall time against steady time, and sleeping on a
 * clock that moves only when told to. Tests that put a thread to sleep call BlockUntil before they
 * advance or cancel. Without it an Advance could come before the sleeper has worked out its
 * deadline, which would then be counted from the later time and not be reached.
 */
#include "internal/clock/fake_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace qb::clock {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::Pair;

// Positive waits are bounded so that a fault fails the test instead of hanging it.
Context Bounded() { return WithTimeout(Context::Background(), 10s).first; }

TEST(FakeClockTest, AdvanceRunsDueTimersInDeadlineOrderAtTheirOwnTime) {
  FakeClock clock;
  const SteadyTime start = clock.SteadyNow();
  std::vector<std::pair<std::string, Duration>> fired;
  // The name is copied into the callback because the parameter is gone by the time it runs; the
  // clock and the list are used by reference and outlive the step.
  auto record = [&](std::string name) {
    return [&, name] { fired.emplace_back(name, clock.SteadyNow() - start); };
  };
  clock.AfterFunc(30s, record("c"));
  clock.AfterFunc(10s, record("a"));
  clock.AfterFunc(20s, record("b1"));
  clock.AfterFunc(20s, record("b2"));
  clock.AfterFunc(41s, record("late"));
  // A callback arming a further timer within the step sees it run in the same Advance.
  clock.AfterFunc(5s, [&] { clock.AfterFunc(10s, record("chained")); });

  // The timer at 5 s arms another for 10 s later, so "chained" lands at 15 s, between "a" and
  // "b1". The two at 20 s keep the order in which they were made, and "late" at 41 s stays
  // pending.
  clock.Advance(40s);
  EXPECT_THAT(fired, ElementsAre(Pair("a", 10s), Pair("chained", 15s), Pair("b1", 20s), Pair("b2", 20s),
                                 Pair("c", 30s)));
  EXPECT_EQ(clock.SteadyNow() - start, 40s);
  EXPECT_EQ(clock.Waiters(), 1u);

  clock.Advance(1s);
  EXPECT_THAT(fired.back(), Pair("late", 41s));
  EXPECT_EQ(clock.Waiters(), 0u);
}

TEST(FakeClockTest, PassedDeadlineRunsAtNextAdvanceNotWhenArmed) {
  FakeClock clock;
  int calls = 0;
  clock.AtFunc(clock.SteadyNow() - 1s, [&] { ++calls; });
  clock.AfterFunc(0s, [&] { ++calls; });
  EXPECT_EQ(calls, 0);
  // Time does not move here, but both timers are due: one since a second ago, one right now.
  clock.Advance(0s);
  EXPECT_EQ(calls, 2);
  const SteadyTime now = clock.SteadyNow();
  clock.Advance(-5s);
  EXPECT_EQ(clock.SteadyNow(), now) << "a negative step does not move time back";
}

TEST(FakeClockTest, StopBeforeAndAfterFiring) {
  FakeClock clock;
  int calls = 0;
  Timer stopped = clock.AfterFunc(10s, [&] { ++calls; });
  Timer fires = clock.AfterFunc(10s, [&] { ++calls; });
  EXPECT_EQ(clock.Waiters(), 2u);

  EXPECT_TRUE(stopped.Stop());
  EXPECT_FALSE(stopped.Stop()) << "a second stop prevents nothing";
  EXPECT_EQ(clock.Waiters(), 1u) << "a stopped timer no longer waits";

  clock.Advance(10s);
  // Both timers shared the deadline, so a count of one shows that only the stopped one was held
  // back.
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(fires.Stop());
  EXPECT_FALSE(Timer().Stop());

  // A callback can stop its own timer (without waiting for itself).
  Timer self;
  // Starts as true so that the false expected below can only come from the callback having run.
  bool stopped_itself = true;
  // The callback reads the handle by reference, which works because the assignment is done before
  // Advance runs it.
  self = clock.AfterFunc(1s, [&] { stopped_itself = self.StopAndWait(); });
  clock.Advance(1s);
  EXPECT_FALSE(stopped_itself);
}

TEST(FakeClockTest, StopAndWaitWaitsForARunningCallback) {
  FakeClock clock;
  std::latch entered(1);
  std::promise<void> release;
  std::atomic<bool> finished{false};
  // Signals that it has started, then blocks until released, which holds the callback in mid-run
  // while the test tries both ways of stopping.
  Timer timer = clock.AfterFunc(1s, [&] {
    entered.count_down();
    release.get_future().wait();
    finished = true;
  });
  // Advance runs the callback on its calling thread, so it needs a thread of its own here; the
  // test thread would otherwise block before it could release the callback.
  std::jthread advancer([&] { clock.Advance(1s); });
  entered.wait();

  EXPECT_FALSE(timer.Stop()) << "Stop never waits";
  std::jthread releaser([&] {
    std::this_thread::sleep_for(20ms);  // give StopAndWait the chance to return too early
    release.set_value();
  });
  EXPECT_FALSE(timer.StopAndWait());
  // The flag is set only after the release, so finding it set right after StopAndWait shows that
  // the call waited.
  EXPECT_TRUE(finished);
}

TEST(FakeClockTest, SetMovesWallTimeOnlyAndAdvanceMovesBoth) {
  FakeClock clock;
  EXPECT_EQ(clock.Now(), FakeClock::kDefaultStart);
  const SteadyTime steady = clock.SteadyNow();
  int calls = 0;
  clock.AfterFunc(1s, [&] { ++calls; });

  const SystemTime jumped = FakeClock::kDefaultStart + std::chrono::hours(48);
  // The wall time jumps 48 hours past the timer's one second, yet the timer stays put because it
  // follows steady time.
  clock.Set(jumped);
  EXPECT_EQ(clock.Now(), jumped);
  EXPECT_EQ(clock.SteadyNow(), steady);
  EXPECT_EQ(calls, 0);

  clock.Advance(90s);
  // Advance adds to the wall time as it stands, so the jump made by Set is kept.
  EXPECT_EQ(clock.Now(), jumped + 90s);
  EXPECT_EQ(clock.SteadyNow(), steady + 90s);
  EXPECT_EQ(calls, 1);
}

TEST(FakeClockTest, SleepEndsWhenAdvancedToItsDeadline) {
  FakeClock clock;
  std::promise<Status> result;
  std::jthread sleeper([&] { result.set_value(clock.Sleep(Context::Background(), 5s)); });
  ASSERT_TRUE(clock.BlockUntil(Bounded(), 1));

  clock.Advance(4s);
  EXPECT_EQ(clock.Waiters(), 1u) << "still asleep one second short";
  clock.Advance(1s);
  auto status = result.get_future().get();
  EXPECT_TRUE(status.has_value());
  EXPECT_EQ(clock.Waiters(), 0u);

  // A deadline equal to the present returns at once; blocking would hang the test, as nobody
  // advances the clock any more.
  EXPECT_TRUE(clock.Sleep(Context::Background(), 0s)) << "nothing to wait for";
  EXPECT_TRUE(clock.SleepUntil(Context::Background(), clock.SteadyNow() - 1s));
}

TEST(FakeClockTest, SleepEndsWithTheContextsError) {
  FakeClock clock;
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::promise<Status> result;
  // The hour never passes because nothing advances the clock, so only the cancellation can end
  // this sleep.
  std::jthread sleeper([&, ctx = ctx] { result.set_value(clock.Sleep(ctx, std::chrono::hours(1))); });
  ASSERT_TRUE(clock.BlockUntil(Bounded(), 1));
  cancel();
  auto status = result.get_future().get();
  ASSERT_FALSE(status);
  EXPECT_TRUE(Is(status.error(), ErrCanceled));

  // An ended context wins even when the deadline has passed too.
  status = clock.Sleep(ctx, 0s);
  ASSERT_FALSE(status);
  EXPECT_TRUE(Is(status.error(), ErrCanceled));
}

TEST(FakeClockTest, BlockUntilCountsSleepersAndTimersOnOtherThreads) {
  FakeClock clock;
  std::vector<std::jthread> sleepers;
  for (int i = 1; i <= 2; ++i) {
    // The loop variable is captured by value, as it changes while the threads start.
    sleepers.emplace_back([&clock, i] { EXPECT_TRUE(clock.Sleep(Context::Background(), i * 1s)); });
  }
  std::jthread armer([&] { clock.AfterFunc(3s, [] {}); });
  // Sleepers due at 1 s and 2 s plus the timer at 3 s make three, in whatever order the threads
  // get there.
  ASSERT_TRUE(clock.BlockUntil(Bounded(), 3));
  EXPECT_EQ(clock.Waiters(), 3u);

  auto [ended, cancel] = WithCancel(Context::Background());
  cancel();
  EXPECT_TRUE(clock.BlockUntil(ended, 3)) << "already reached: no error";
  // Four is never reached, so here the ended context decides.
  auto status = clock.BlockUntil(ended, 4);
  ASSERT_FALSE(status);
  EXPECT_TRUE(Is(status.error(), ErrCanceled));

  clock.Advance(3s);
  // Destroying the threads joins them, so both sleepers have left the count before it is read.
  sleepers.clear();
  EXPECT_EQ(clock.Waiters(), 0u);
}

TEST(FakeClockTest, DestructionDropsPendingTimers) {
  auto token = std::make_shared<int>(0);
  Timer timer;
  {
    FakeClock clock;
    timer = clock.AfterFunc(1s, [token] { ++*token; });
    // One owner is the test and the other is the callback's copy, so the count falls to one once
    // the callback is destroyed.
    EXPECT_EQ(token.use_count(), 2);
  }
  EXPECT_EQ(token.use_count(), 1) << "the callback was destroyed";
  EXPECT_EQ(*token, 0);
  EXPECT_FALSE(timer.Stop()) << "the clock is gone";
}

}  // namespace
}  // namespace qb::clock
