/*
 * Checks the waits where the cap ends the doubling and where the doubling limit ends it first.
 */
#include "internal/clock/backoff.h"

#include <gtest/gtest.h>

namespace qb::clock {
namespace {

using std::chrono::seconds;

TEST(BackoffTest, DoublesFromTheBaseUpToTheCap) {
  // Six failures mean five doublings, 2 s * 32 = 64 s, cut to 60 s; counts below one wait the
  // base.
  const Backoff spooler{.Base = seconds(2), .Cap = seconds(60), .MaxDoublings = 5};
  const struct {
    int failures;
    Duration wait;
  } cases[] = {{-1, seconds(2)}, {0, seconds(2)}, {1, seconds(2)}, {2, seconds(4)},  {5, seconds(32)},
               {6, seconds(60)}, {7, seconds(60)}, {1000, seconds(60)}};
  for (const auto& c : cases) EXPECT_EQ(spooler.After(c.failures), c.wait) << c.failures;
}

TEST(BackoffTest, DoublingsStopAtTheirLimitBelowTheCap) {
  const Backoff limited{.Base = seconds(2), .Cap = seconds(600), .MaxDoublings = 5};
  EXPECT_EQ(limited.After(6), seconds(64));
  EXPECT_EQ(limited.After(40), seconds(64));
  // Under the default limit, nine failures would give 512 s, so the cap decides.
  const Backoff unlimited{.Base = seconds(2), .Cap = seconds(300)};
  EXPECT_EQ(unlimited.After(8), seconds(256));
  EXPECT_EQ(unlimited.After(9), seconds(300));
  EXPECT_EQ(unlimited.After(1 << 30), seconds(300));
}

}  // namespace
}  // namespace qb::clock
