#include "internal/clock/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <thread>

namespace qb::clock {
namespace {

TEST(TaskPoolTest, RunsTasksOnItsWorkersInParallel) {
  TaskPool pool(2, 4);
  std::latch both_running(2);
  std::atomic<int> done{0};
  for (int i = 0; i < 2; ++i) {
    // Each task waits for the other: this only ends when two workers run them at once.
    ASSERT_TRUE(pool.Submit([&] {
      both_running.arrive_and_wait();
      ++done;
    }));
  }
  pool.Stop();
  EXPECT_EQ(done, 2);
}

TEST(TaskPoolTest, FullQueueFailsAtOnceAndStopDrainsWhatWasAccepted) {
  TaskPool pool(1, 2);
  std::latch started(1);
  std::promise<void> release;
  std::atomic<int> done{0};
  ASSERT_TRUE(pool.Submit([&, gate = release.get_future()] {
    started.count_down();
    gate.wait();
    ++done;
  }));
  started.wait();  // the worker is busy; the queue is empty

  ASSERT_TRUE(pool.Submit([&] { ++done; }));
  ASSERT_TRUE(pool.Submit([&] { ++done; }));
  auto status = pool.Submit([&] { ++done; });
  ASSERT_FALSE(status);
  EXPECT_TRUE(Is(status.error(), ErrPoolFull));
  EXPECT_EQ(status.error().Message(), "task pool full");

  std::jthread stopper([&] { pool.Stop(); });
  release.set_value();
  stopper.join();
  EXPECT_EQ(done, 3) << "every accepted task ran before Stop returned";

  status = pool.Submit([&] { ++done; });
  ASSERT_FALSE(status);
  EXPECT_TRUE(Is(status.error(), ErrPoolStopped));
  pool.Stop();  // again: nothing left to do
  EXPECT_EQ(done, 3);
}

TEST(TaskPoolTest, DestructionDrainsLikeStop) {
  std::atomic<int> done{0};
  {
    TaskPool pool(1, 8);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(pool.Submit([&] { ++done; }));
  }
  EXPECT_EQ(done, 8);
}

}  // namespace
}  // namespace qb::clock
