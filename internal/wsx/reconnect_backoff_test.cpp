/*
 * Checks the reconnect waits by feeding made-up attempt lengths to the back-off, with no real time
 * passing.
 */
#include "internal/wsx/reconnect_backoff.h"

#include <gtest/gtest.h>

namespace qb::wsx {
namespace {

using namespace std::chrono_literals;
using std::chrono::seconds;

TEST(ReconnectBackoffTest, DoublesAcrossShortAttemptsUpToTheCapAndResetsAfterALongOne) {
  ReconnectBackoff backoff(1s, 300s, 60s);
  std::vector<clock::Duration> waits;
  for (int i = 0; i < 11; ++i) waits.push_back(backoff.AfterAttempt(2s));
  EXPECT_EQ(waits, (std::vector<clock::Duration>{1s, 2s, 4s, 8s, 16s, 32s, 64s, 128s, 256s, 300s, 300s}));

  EXPECT_EQ(backoff.AfterAttempt(10min), 1s) << "a connection that lived 10 minutes";
  // 59 s is under the 60 s threshold, so the count goes from 1 to 2 and the wait doubles.
  EXPECT_EQ(backoff.AfterAttempt(59s), 2s);
  EXPECT_EQ(backoff.AfterAttempt(60s), 1s) << "60 s counts as long";
}

}  // namespace
}  // namespace qb::wsx
