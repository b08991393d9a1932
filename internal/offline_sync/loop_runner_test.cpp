/*
 * Tests the loop on a fake clock with a pass that can be held open, so that ticks, requests and
 * Stop can be made to fall within a running pass. The pass counts its starts, overlaps and cancels
 * under its own mutex, and the tests read those counts. Passes run on the loop's task, so a test
 * waits for a start before it relies on it.
 */
#include "internal/offline_sync/loop_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "internal/clock/fake_clock.h"
#include "internal/testsupport/testsupport.h"

namespace qb::offline_sync {
namespace {

using namespace std::chrono_literals;

// A pass that counts itself and, while held, waits until released or
// cancelled.
class HeldPass {
 public:
  void operator()(const Context& ctx) {
    std::unique_lock lock(mu_);
    ++started_;
    ++running_;
    // Rises above 1 only if two passes were inside at once.
    maxRunning_ = std::max(maxRunning_, running_);
    cv_.notify_all();
    // A cancel changes nothing in this class, so the wait below needs this call to wake it and
    // look at the context again.
    auto registration = ctx.OnDone([this] { cv_.notify_all(); });
    cv_.wait(lock, [&] { return !held_ || ctx.Done(); });
    if (ctx.Done()) ++cancelled_;
    --running_;
  }
  void Hold() {
    std::lock_guard lock(mu_);
    held_ = true;
  }
  void Release() {
    {
      std::lock_guard lock(mu_);
      held_ = false;
    }
    cv_.notify_all();
  }
  bool WaitStarted(int count) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 5s, [&] { return started_ >= count; });
  }
  int Started() {
    std::lock_guard lock(mu_);
    return started_;
  }
  int MaxRunning() {
    std::lock_guard lock(mu_);
    return maxRunning_;
  }
  int Cancelled() {
    std::lock_guard lock(mu_);
    return cancelled_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = false;
  int started_ = 0, running_ = 0, maxRunning_ = 0, cancelled_ = 0;
};

class LoopRunnerTest : public ::testing::Test {
 protected:
  // Waits until the loop is blocked on the clock before moving it; otherwise the time could pass
  // before the loop had begun its wait.
  void Advance(clock::Duration step) {
    ASSERT_TRUE(clock_.BlockUntil(ctx_, 1));
    clock_.Advance(step);
  }

  Context ctx_ = Context::Background();
  clock::FakeClock clock_;
  HeldPass pass_;
  // When the passes ask for the next; none by default.
  std::vector<clock::Duration> asks_;
  std::mutex asksMu_;
  // Declared last and so destroyed first: its destructor ends the task before the pass, the clock
  // and the asks it uses go.
  LoopRunner loop_{"test.loop", clock_, 2min,
                   [this](const Context& ctx) -> std::optional<clock::SteadyTime> {
                     pass_(ctx);
                     std::lock_guard lock(asksMu_);
                     if (asks_.empty()) return std::nullopt;
                     const clock::Duration ask = asks_.front();
                     asks_.erase(asks_.begin());
                     return clock_.SteadyNow() + ask;
                   },
                   logging::Discard()};
};

TEST_F(LoopRunnerTest, TicksEveryPeriodAndNeverAtStart) {
  loop_.Start(ctx_);
  Advance(119s);
  // Moves no time, but waits for the loop to be blocked on the clock before the count is read.
  Advance(0s);
  EXPECT_EQ(pass_.Started(), 0);
  Advance(1s);
  ASSERT_TRUE(pass_.WaitStarted(1));
  Advance(2min);
  ASSERT_TRUE(pass_.WaitStarted(2));
}

// A pass that asks for the next before the tick gets it then; the ticks keep
// their phase, and a time already past asks for nothing.
TEST_F(LoopRunnerTest, APassAskedForBeforeTheTickRunsThen) {
  // The triggered pass at 0 s asks for 30 s, and the pass at 30 s asks for the present moment,
  // which is dropped. The third then comes with the tick at 30 + 89 + 1 = 120 s.
  asks_ = {30s, 0s};
  loop_.Start(ctx_);
  loop_.Trigger();
  ASSERT_TRUE(pass_.WaitStarted(1));
  Advance(29s);
  Advance(0s);
  EXPECT_EQ(pass_.Started(), 1);
  Advance(1s);
  ASSERT_TRUE(pass_.WaitStarted(2));
  Advance(89s);
  Advance(0s);
  EXPECT_EQ(pass_.Started(), 2) << "the pass that asked for now asked for nothing";
  Advance(1s);
  ASSERT_TRUE(pass_.WaitStarted(3)) << "the tick two minutes after the start";
}

// However many ask during a pass, one more pass follows it, and no two run
// at once.
TEST_F(LoopRunnerTest, RequestsDuringAPassMakeOneMorePass) {
  pass_.Hold();
  loop_.Start(ctx_);
  loop_.Trigger();
  ASSERT_TRUE(pass_.WaitStarted(1));
  for (int i = 0; i < 5; ++i) loop_.Trigger();
  // Called on the clock itself, since the held pass keeps the loop from waiting on it. The tick at
  // 2 min falls due during the pass and adds none of its own.
  clock_.Advance(2min);
  pass_.Release();
  ASSERT_TRUE(pass_.WaitStarted(2));
  ASSERT_TRUE(clock_.BlockUntil(ctx_, 1));  // back waiting
  EXPECT_EQ(pass_.Started(), 2);
  EXPECT_EQ(pass_.MaxRunning(), 1);
}

TEST_F(LoopRunnerTest, StopCancelsThePassUnderWayAndWaitsForIt) {
  pass_.Hold();
  loop_.Start(ctx_);
  loop_.Trigger();
  ASSERT_TRUE(pass_.WaitStarted(1));
  loop_.Stop();
  // Needs no waiting, because Stop returns only once the pass has ended.
  EXPECT_EQ(pass_.Cancelled(), 1);
  loop_.Trigger();
  loop_.Start(ctx_);
  clock_.Advance(10min);
  EXPECT_EQ(pass_.Started(), 1) << "a stopped loop runs nothing more";
}

}  // namespace
}  // namespace qb::offline_sync
