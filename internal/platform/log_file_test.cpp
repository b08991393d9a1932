#include "internal/platform/log_file.h"

#include <gtest/gtest.h>

namespace qb::platform {
namespace {

// Callers fall back to standard error on nothing, so nothing it must be,
// before and after closing.
TEST(LogFileTest, NoLogFileIsEverOpen) {
  EXPECT_FALSE(GetLogWriter().has_value());
  CloseLogFile();
  CloseLogFile();
  EXPECT_FALSE(GetLogWriter().has_value());
}

}  // namespace
}  // namespace qb::platform
