/*
 * Tests how a reported executable path is made absolute, using fixed start directories so that the
 * real working directory plays no part.
 */
#include "internal/platform/executable.h"

#include <gtest/gtest.h>

namespace qb::platform {
namespace {

TEST(ExecutableTest, ResolvesAgainstTheStartDirectory) {
  const Result<std::string> start = std::string("/home/till/work");
  struct Case {
    const char* reported;
    const char* resolved;
  } cases[] = {
      {"/usr/bin/quarn-brenk", "/usr/bin/quarn-brenk"},
      {"./quarn-brenk", "/home/till/work/quarn-brenk"},
      {"build/quarn-brenk", "/home/till/work/build/quarn-brenk"},
      {"../bin/qb", "/home/till/work/../bin/qb"},
  };
  // The join is textual: a leading "./" is dropped, but "../bin/qb" keeps its dots and becomes
  // "/home/till/work/../bin/qb".
  for (const auto& c : cases) {
    auto resolved = ResolveExecutablePath(c.reported, start);
    ASSERT_TRUE(resolved) << c.reported << ": " << resolved.error().Message();
    EXPECT_EQ(*resolved, c.resolved);
  }
}

TEST(ExecutableTest, ReportsWhatItCannotResolve) {
  const Result<std::string> start = std::string("/work");
  EXPECT_EQ(ResolveExecutablePath("", start).error().Message(), "cannot find executable path");
  const Result<std::string> no_start = Fail("getwd: No such file or directory");
  EXPECT_EQ(ResolveExecutablePath("qb", no_start).error().Message(), "getwd: No such file or directory");
  // An absolute path never consults the start directory, so the error stored there does not
  // matter.
  EXPECT_EQ(*ResolveExecutablePath("/bin/qb", no_start), "/bin/qb");
}

}  // namespace
}  // namespace qb::platform
