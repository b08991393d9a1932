/*
 * Tests contexts through their public interface: how an end and its reason spread down the tree,
 * value lookup, deadlines and the shared timer, and the guarantees of callback registrations.
 * Several tests end a context from another thread, and they join that thread or poll for a bounded
 * time before checking what a callback did, because a waiter can wake before the callbacks have
 * run.
 */
#include "internal/base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace qb {
namespace {

using namespace std::chrono_literals;

// Cancelling the middle of three levels shows both directions at once: the grandchild ends with
// the same reason, and the parent keeps running.
TEST(ContextTest, CancelEndsChildrenButNotParent) {
  auto [parent, cancel_parent] = WithCancel(Context::Background());
  auto [child, cancel_child] = WithCancel(parent);
  auto [grandchild, cancel_grandchild] = WithCancel(child);
  EXPECT_FALSE(grandchild.Done());
  EXPECT_TRUE(grandchild.Check().has_value());

  cancel_child();
  EXPECT_TRUE(child.Done());
  EXPECT_TRUE(grandchild.Done());
  EXPECT_FALSE(parent.Done());
  ASSERT_TRUE(grandchild.Err());
  EXPECT_TRUE(grandchild.Err()->Is(ErrCanceled));
  EXPECT_EQ(grandchild.Err()->Message(), "context canceled");

  auto [late, cancel_late] = WithCancel(child);
  EXPECT_TRUE(late.Done()) << "a child of an ended context starts ended";
  cancel_parent();
}

TEST(ContextTest, ValuesAreFoundUnderTheirKeyThroughDescendants) {
  // Both keys hold 0, so only their addresses tell them apart.
  static const int kKey = 0, kOtherKey = 0;
  auto [parent, cancel] = WithCancel(Context::Background());
  Context outer = WithValue(parent, &kKey, std::make_shared<const std::string>("outer"));
  // The timeout context in between is a temporary, but its state lives on as the parent of
  // `inner`, which keeps the chain up to `outer` whole.
  Context inner = WithValue(WithTimeout(outer, std::chrono::hours(1)).first, &kKey, std::make_shared<const std::string>("inner"));
  EXPECT_EQ(*std::static_pointer_cast<const std::string>(inner.Value(&kKey)), "inner");
  EXPECT_EQ(*std::static_pointer_cast<const std::string>(outer.Value(&kKey)), "outer");
  EXPECT_EQ(inner.Value(&kOtherKey), nullptr);
  EXPECT_EQ(inner.Value(nullptr), nullptr);
  // Lookup goes only towards the ancestors, so a value set on a child is not visible here.
  EXPECT_EQ(parent.Value(&kKey), nullptr);
  cancel();
  EXPECT_TRUE(inner.Done()) << "a value context ends with its parent";
}

TEST(ContextTest, DeadlineEndsWithDeadlineExceededAndWakesWaiters) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), 30ms);
  std::atomic<bool> called{false};
  auto registration = ctx.OnDone([&] { called = true; });
  ctx.Wait();
  ASSERT_TRUE(ctx.Err());
  EXPECT_TRUE(ctx.Err()->Is(ErrDeadlineExceeded));
  EXPECT_EQ(ctx.Err()->Message(), "context deadline exceeded");
  cancel();
  EXPECT_TRUE(ctx.Err()->Is(ErrDeadlineExceeded)) << "the first reason stays";
  // The callback runs on the thread that ended the context, possibly after Wait has returned, so
  // it gets up to about 100 ms to show.
  for (int i = 0; i < 100 && !called; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(called);
}

// Counts the entries of /proc/self/task, where Linux lists one per thread.
std::size_t ThreadsOfThisProcess() {
  std::size_t threads = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++threads;
  return threads;
}

TEST(ContextTest, DeadlinesShareOneTimerThreadAndEndInDeadlineOrder) {
  (void)WithTimeout(Context::Background(), 1h);  // the shared timer has started
  const std::size_t before = ThreadsOfThisProcess();
  std::vector<std::pair<Context, CancelFunc>> waiting;
  // Deadlines an hour or more away stay pending for the whole test, so all 50 are outstanding when
  // the threads are counted.
  for (int i = 0; i < 50; ++i) waiting.push_back(WithTimeout(Context::Background(), 1h + i * 1ms));
  EXPECT_EQ(ThreadsOfThisProcess(), before) << "no thread per deadline";

  // Nobody waits on these: only the timer can end them, the later-made first.
  std::atomic<int> order{0};
  std::atomic<int> late_seen{0}, early_seen{0};
  // The later deadline is made first, so the timer has to take up an earlier one while already
  // waiting. The shared counter then gives `early` 1 and `late` 2.
  auto [late, cancel_late] = WithTimeout(Context::Background(), 200ms);
  auto [early, cancel_early] = WithTimeout(Context::Background(), 20ms);
  auto late_done = late.OnDone([&] { late_seen = ++order; });
  auto early_done = early.OnDone([&] { early_seen = ++order; });
  for (int i = 0; i < 1000 && late_seen == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(early_seen, 1);
  EXPECT_EQ(late_seen, 2);
  for (auto& [ctx, cancel] : waiting) {
    EXPECT_FALSE(ctx.Done());
    cancel();
  }
  EXPECT_EQ(ThreadsOfThisProcess(), before);
}

TEST(ContextTest, ChildInheritsEarlierParentDeadline) {
  auto [parent, cancel_parent] = WithTimeout(Context::Background(), 20ms);
  auto [child, cancel_child] = WithTimeout(parent, 10s);
  ASSERT_TRUE(child.Deadline());
  EXPECT_EQ(*child.Deadline(), *parent.Deadline());
  // The wait of 5 s is shorter than the child's own 10 s, so true here means that the parent's 20
  // ms deadline ended it.
  EXPECT_TRUE(child.WaitFor(5s));
  EXPECT_TRUE(child.Err()->Is(ErrDeadlineExceeded));
}

TEST(ContextTest, WaitForTimesOutWhileRunningAndRegistrationUnregisters) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  EXPECT_FALSE(ctx.WaitFor(5ms));
  int calls = 0;
  {
    // Unregistered at the end of this block, before the cancel, so only `kept` adds to the count.
    auto registration = ctx.OnDone([&] { ++calls; });
  }
  auto kept = ctx.OnDone([&] { ++calls; });
  std::jthread canceller([&] { cancel(); });
  EXPECT_TRUE(ctx.WaitFor(5s));
  // WaitFor may return before the callback has run; the join makes sure it has, and makes reading
  // the plain int free of a race.
  canceller.join();
  EXPECT_EQ(calls, 1);
  int immediate = 0;
  auto after = ctx.OnDone([&] { ++immediate; });
  EXPECT_EQ(immediate, 1) << "registering on an ended context runs at once";
  EXPECT_FALSE(Context::Background().Done());
}

TEST(ContextTest, ADroppedRegistrationNeverStartsAndWaitsForARunUnderWayElsewhere) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  int late_calls = 0;
  Context::Registration late;
  // Registered before `late`, so it runs first and drops the other from inside the same cancel.
  // `late` is declared ahead of it because the callback captures it by reference.
  auto first = ctx.OnDone([&] { late.Reset(); });
  late = ctx.OnDone([&] { ++late_calls; });
  cancel();
  EXPECT_EQ(late_calls, 0) << "a callback dropped by an earlier one still ran";

  auto [running, end] = WithCancel(Context::Background());
  std::promise<void> started;
  std::atomic<bool> dropped = false;
  std::atomic<bool> finished = false;
  auto registration = running.OnDone([&] {
    started.set_value();
    // Time for a drop that does not wait to return first.
    for (int i = 0; i < 200 && !dropped; ++i) std::this_thread::sleep_for(1ms);
    finished = true;
  });
  std::jthread canceller([&] { end(); });
  // Makes sure the callback is under way, so that Reset meets a running callback and not one it
  // can simply remove.
  started.get_future().wait();
  registration.Reset();
  EXPECT_TRUE(finished) << "the drop returned while its callback was still running";
  dropped = true;
}

}  // namespace
}  // namespace qb
