#include "internal/testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace qb::testsupport {
namespace {

TEST(CapturedLogTest, KeepsWhatItsLoggersWrite) {
  CapturedLog log;
  log.Logger().Info("kept", {{"n", 1}});
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Has("kept"));
}

// A task left behind by a test (such as a late heartbeat collection) may log
// after the fixture that held the log has gone.
TEST(CapturedLogTest, ALoggerMayOutliveIt) {
  auto log = std::make_unique<CapturedLog>();
  const logging::Logger logger = log->Logger();
  log.reset();
  logger.Info("after the test");
}

TEST(StretchedTest, ALimitGrowsByTheRunsTimeScale) {
  ScopedEnv env;
  env.Unset("QB_TIME_SCALE");
  EXPECT_EQ(Stretched(std::chrono::seconds(20)), std::chrono::seconds(20));
  env.Set("QB_TIME_SCALE", "1");
  EXPECT_EQ(Stretched(std::chrono::seconds(20)), std::chrono::seconds(20));
  env.Set("QB_TIME_SCALE", "5");
  EXPECT_EQ(Stretched(std::chrono::seconds(20)), std::chrono::seconds(100));
}

}  // namespace
}  // namespace qb::testsupport
