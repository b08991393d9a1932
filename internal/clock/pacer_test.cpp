#include "internal/clock/pacer.h"

#include <gtest/gtest.h>

#include <future>

#include "internal/clock/fake_clock.h"

namespace qb::clock {
namespace {

using namespace std::chrono_literals;

// Positive waits are bounded so that a fault fails the test instead of hanging it.
Context PacerWaitBound() { return WithTimeout(Context::Background(), 10s).first; }

// A loop's Wait on its own task, once it sleeps.
class Waiting {
 public:
  Waiting(Pacer& pacer, FakeClock& clock) : result_(std::async(std::launch::async, [&] { return pacer.Wait(PacerWaitBound()); })) {
    EXPECT_TRUE(clock.BlockUntil(PacerWaitBound(), 1));
  }
  bool Ended() { return result_.wait_for(50ms) == std::future_status::ready && result_.get(); }

 private:
  std::future<Status> result_;
};

TEST(PacerTest, KeepsThePhaseOfShortPassesAndStartsAfreshAfterALongOne) {
  FakeClock clock;
  Pacer pacer(clock, 10s);
  {
    Waiting wait(pacer, clock);
    clock.Advance(10s);
    EXPECT_TRUE(wait.Ended());
  }
  clock.Advance(4s);  // a short pass: the next begins at 20 s
  {
    Waiting wait(pacer, clock);
    clock.Advance(5s);
    EXPECT_FALSE(wait.Ended());
    clock.Advance(1s);
    EXPECT_TRUE(wait.Ended());
  }
  clock.Advance(15s);  // a pass past the beginning at 30 s ends at 35 s
  {
    Waiting wait(pacer, clock);
    clock.Advance(9s);
    EXPECT_FALSE(wait.Ended()) << "neither at once nor on the old phase";
    clock.Advance(1s);
    EXPECT_TRUE(wait.Ended()) << "a period after the long pass ended";
  }
  {
    Waiting wait(pacer, clock);
    clock.Advance(10s);
    EXPECT_TRUE(wait.Ended()) << "the new phase holds";
  }
}

TEST(PacerTest, WaitEndsWithTheContext) {
  FakeClock clock;
  Pacer pacer(clock, 10s);
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  clock.Advance(10s);
  auto status = pacer.Wait(ctx);
  ASSERT_FALSE(status);
  EXPECT_TRUE(Is(status.error(), ErrCanceled));
}

}  // namespace
}  // namespace qb::clock
