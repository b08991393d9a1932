#include "internal/clock/task_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <thread>

namespace qb::clock {
namespace {

TEST(TaskGroupTest, RunsEachTaskOnItsOwnThreadAndCloseWaitsForThem) {
  TaskGroup group;
  constexpr int kTasks = 3;
  std::latch all_running(kTasks);
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<int> done{0};
  for (int i = 0; i < kTasks; ++i) {
    // Each waits for all the others: this only goes on when every task has a thread.
    ASSERT_TRUE(group.Submit([&, gate] {
      all_running.arrive_and_wait();
      gate.wait();
      ++done;
    }));
  }
  all_running.wait();
  std::jthread closer([&] { group.Close(); });
  release.set_value();
  closer.join();
  EXPECT_EQ(done, kTasks) << "Close returned before its tasks ended";

  auto refused = group.Submit([&] { ++done; });
  ASSERT_FALSE(refused);
  EXPECT_TRUE(Is(refused.error(), ErrGroupClosed));
  EXPECT_EQ(refused.error().Message(), "task group closed");

  group.Open();
  ASSERT_TRUE(group.Submit([&] { ++done; }));
  group.Close();
  EXPECT_EQ(done, kTasks + 1);
}

TEST(TaskGroupTest, CloseWaitsForWhatATaskHoldsToGo) {
  struct Flags {
    std::atomic<bool> closed = false;
    std::atomic<bool> gone = false;
  };
  // Its destructor takes a while, as one that reaches back into its owner may.
  struct SlowToGo {
    std::shared_ptr<Flags> flags;
    ~SlowToGo() {
      // Time for a Close that does not wait for it to return first.
      for (int i = 0; i < 200 && !flags->closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      flags->gone = true;
    }
  };
  auto flags = std::make_shared<Flags>();
  TaskGroup group;
  ASSERT_TRUE(group.Submit([held = std::make_shared<SlowToGo>(flags)] {}));
  group.Close();
  EXPECT_TRUE(flags->gone) << "Close returned while the task's captures were still going";
  flags->closed = true;
}

TEST(TaskGroupTest, CloseFromOneOfItsTasksRefusesWithoutWaitingForItself) {
  TaskGroup group;
  std::promise<Status> inner;
  ASSERT_TRUE(group.Submit([&] {
    group.Close();
    inner.set_value(group.Submit([] {}));
  }));
  auto refused = inner.get_future().get();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(Is(refused.error(), ErrGroupClosed));
  group.Close();  // waits for the closing task itself
}

TEST(TaskGroupTest, DetachedThreadsRunTheTaskWithoutBeingWaitedFor) {
  DetachedThreads threads;
  std::promise<int> result;
  ASSERT_TRUE(threads.Submit([&] { result.set_value(7); }));
  EXPECT_EQ(result.get_future().get(), 7);
}

}  // namespace
}  // namespace qb::clock
