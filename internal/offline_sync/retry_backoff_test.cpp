#include "internal/offline_sync/retry_backoff.h"

#include <gtest/gtest.h>

namespace qb::offline_sync {
namespace {

using namespace std::chrono_literals;

// One row failing pass after pass: 2, 4, 8 and then 10 minutes, each from
// the pass it failed in; the others are due all along.
TEST(RetryBackoffTest, WaitsDoubleFromThePassUpToTenMinutes) {
  RetryBackoff backoff;
  clock::SteadyTime pass{};
  for (const clock::Duration wait : {2min, 4min, 8min, 10min, 10min}) {
    backoff.Failed("a", pass);
    EXPECT_FALSE(backoff.Due("a", pass + wait - 1s));
    EXPECT_TRUE(backoff.Due("a", pass + wait));
    EXPECT_TRUE(backoff.Due("b", pass));
    EXPECT_EQ(backoff.NextDue(pass), pass + wait);
    EXPECT_EQ(backoff.NextDue(pass + wait), std::nullopt) << "nothing falls due later";
    pass += wait;
  }
  backoff.Forget("a");
  EXPECT_TRUE(backoff.Due("a", pass));
  backoff.Failed("a", pass);
  EXPECT_EQ(backoff.NextDue(pass), pass + 2min) << "forgotten, it starts over";
  backoff.Clear();
  EXPECT_TRUE(backoff.Due("a", pass));
}

}  // namespace
}  // namespace qb::offline_sync
