#include "internal/clock/task_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>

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
