/*
 * Checks the order and the exclusion of tasks over a pool with more workers than one line may use,
 * and the answer when the pool refuses.
 */
#include "internal/clock/serial_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "internal/clock/task_pool.h"
#include "internal/testsupport/testsupport.h"

namespace qb::clock {
namespace {

// Over a pool of several workers, each task starts only after the one
// before it has returned.
TEST(SerialRunnerTest, TasksRunOneAtATimeInTheOrderGiven) {
  clock::TaskPool pool(4, 64);
  SerialRunner serial(pool);
  std::mutex mu;
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(serial.Submit([&, i] {
      // A previous count other than 0 means that another task is between its two counter updates;
      // the yield below gives such an overlap a chance to show.
      if (running.fetch_add(1) != 0) overlapped = true;
      std::this_thread::yield();
      {
        // The tasks exclude each other, but the polling test thread reads order as well.
        std::lock_guard lock(mu);
        order.push_back(i);
      }
      running.fetch_sub(1);
    }));
  }
  ASSERT_TRUE(testsupport::Eventually([&] {
    std::lock_guard lock(mu);
    return order.size() == 20;
  }));
  // Joins the workers, so order can be read below without mu.
  pool.Stop();
  EXPECT_FALSE(overlapped);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(SerialRunnerTest, ARefusedStartDropsTheTaskAndTheNextOneMayStart) {
  clock::TaskPool pool(1, 1);
  // A stopped pool refuses every task, which makes the failed start certain.
  pool.Stop();
  SerialRunner serial(pool);
  EXPECT_FALSE(serial.Submit([] {}));
  EXPECT_FALSE(serial.Submit([] {})) << "a new start is tried, and refused again";
}

}  // namespace
}  // namespace qb::clock
