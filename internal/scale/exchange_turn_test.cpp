/*
 * Checks that waiting for a taken turn stops with the context, and that a turn given back can be
 * taken again.
 */
#include "internal/scale/exchange_turn.h"

#include <gtest/gtest.h>

#include <future>

namespace qb::scale {
namespace {

using namespace std::chrono_literals;

TEST(ExchangeTurnTest, AWaitForATakenTurnEndsWithItsContextAndAGivenTurnIsTaken) {
  ExchangeTurn turn;
  turn.lock();
  auto [deadline, expire] = WithTimeout(Context::Background(), 10ms);
  EXPECT_FALSE(turn.lock(deadline)) << "past its deadline";
  expire();

  auto [cancelled, cancel] = WithCancel(Context::Background());
  auto waiting = std::async(std::launch::async, [&, ctx = cancelled] { return turn.lock(ctx); });
  // Whether this comes before or during the wait, the answer must be false.
  cancel();
  EXPECT_FALSE(waiting.get()) << "cancelled while the turn was taken";

  auto next = std::async(std::launch::async, [&] { return turn.lock(Context::Background()); });
  turn.unlock();
  ASSERT_TRUE(next.get());
  // Taken on the other thread but given back here: the turn is a flag and belongs to no thread.
  turn.unlock();
  auto [ended, end] = WithCancel(Context::Background());
  end();
  EXPECT_FALSE(turn.lock(ended)) << "a context that has ended takes no free turn either";
  EXPECT_TRUE(turn.lock(Context::Background()));
  turn.unlock();
}

}  // namespace
}  // namespace qb::scale
