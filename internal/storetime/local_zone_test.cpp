/*
 * Drives the cached zone look-up with a hand-moved clock and counted sources, so that both the
 * zone returned and the number of look-ups can be checked without waiting or touching the
 * environment.
 */
#include "internal/storetime/local_zone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb::storetime {
namespace {

using namespace std::chrono;

// Sources that answer from the fixture's fields and count the look-ups.
class LocalZoneTest : public ::testing::Test {
 protected:
  static Zone Must(std::string_view name) { return Zone::Load(name).value(); }

  std::vector<std::string> tz_looked_up_;
  int system_reads_ = 0;
  Zone system_ = Must("Africa/Lagos");
  steady_clock::time_point now_ = steady_clock::time_point() + hours(1);
  // The lambdas read the fixture's fields at call time, so a test changes the system's zone or the
  // time by assigning to system_ or now_.
  LocalZone local_{{.named_by_tz =
                        [this](std::string_view tz) {
                          tz_looked_up_.emplace_back(tz);
                          return Must(tz);
                        },
                    .system =
                        [this] {
                          ++system_reads_;
                          return system_;
                        },
                    .now = [this] { return now_; }},
                   seconds(1)};
};

TEST_F(LocalZoneTest, TheSystemsZoneIsReadAgainOnlyOnceTheRecheckHasPassed) {
  EXPECT_EQ(local_.Get(nullptr).Name(), "Africa/Lagos");
  system_ = Must("Asia/Tokyo");  // the machine's zone changes
  now_ += milliseconds(999);
  EXPECT_EQ(local_.Get(nullptr).Name(), "Africa/Lagos");
  EXPECT_EQ(system_reads_, 1);
  // Now exactly 1000 ms since the first reading, and the limit itself counts as passed.
  now_ += milliseconds(1);
  EXPECT_EQ(local_.Get(nullptr).Name(), "Asia/Tokyo");
  // Age runs from the second reading: 500 ms, although 1500 ms have passed since the first.
  now_ += milliseconds(500);
  EXPECT_EQ(local_.Get(nullptr).Name(), "Asia/Tokyo");
  EXPECT_EQ(system_reads_, 2);
}

TEST_F(LocalZoneTest, AChangeOfTZCountsAtOnceAndTheSameValueIsLookedUpOnce) {
  const struct {
    const char* tz;
    std::string_view want;
  } steps[] = {
      {"Europe/Paris", "Europe/Paris"}, {"Europe/Paris", "Europe/Paris"}, {"Asia/Tokyo", "Asia/Tokyo"},
      {nullptr, "Africa/Lagos"},        {"Asia/Tokyo", "Asia/Tokyo"},     {"Europe/Paris", "Europe/Paris"},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(local_.Get(step.tz).Name(), step.want) << (step.tz ? step.tz : "unset");
  }
  // The unset step keeps the cached Tokyo zone, so Tokyo is looked up once; only the latest value
  // is kept, so Paris is looked up twice.
  EXPECT_EQ(tz_looked_up_, (std::vector<std::string>{"Europe/Paris", "Asia/Tokyo", "Europe/Paris"}));
  EXPECT_EQ(system_reads_, 1);
}

}  // namespace
}  // namespace qb::storetime
