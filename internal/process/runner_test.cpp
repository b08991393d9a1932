/*
 * Runs small real programs, mostly through sh, to check what the runner collects, what it passes
 * to the child and how it ends it. Failures to start and ended contexts must come back as errors,
 * while a non-zero exit comes back as output.
 */
#include "internal/process/runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace qb::process {
namespace {

using namespace std::chrono_literals;

TEST(RunnerTest, CollectsCombinedOutputAndExitCode) {
  auto out = process::Run(Context::Background(), {"sh", {"-c", "echo out; echo err >&2; exit 3"}});
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->exit_code, 3);
  EXPECT_FALSE(out->Success());
  EXPECT_EQ(out->combined, "out\nerr\n");

  auto stdout_only = process::RunStdout(Context::Background(), {"sh", {"-c", "echo out; echo err >&2"}});
  ASSERT_TRUE(stdout_only);
  EXPECT_EQ(stdout_only->combined, "out\n");
}

TEST(RunnerTest, ArgumentsAreNeverInterpretedByAShell) {
  // printf repeats its format for each argument, so the bars show where every argument began and
  // ended.
  auto out = process::Run(Context::Background(), {"printf", {"%s|", "a b", "$(id)", ";rm -rf /"}});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->combined, "a b|$(id)|;rm -rf /|");
}

TEST(RunnerTest, AddsEnvironmentEntriesAndFeedsStandardInput) {
  // cat reads until end of file, so this finishes only if the runner closes the input after the
  // data.
  Command command{"sh", {"-c", "echo \"$LC_ALL $QB_EXTRA\"; cat"}, {"LC_ALL=C", "QB_EXTRA=x y"}, "piped\n"};
  auto out = process::Run(Context::Background(), command);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->combined, "C x y\npiped\n");
}

TEST(RunnerTest, DeadlineKillsTheProcessGroup) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), 100ms);
  auto started = std::chrono::steady_clock::now();
  // The background sleep also holds the output pipe. Killing sh alone would leave the run reading
  // for 30 seconds, well over the 10 allowed.
  auto out = process::Run(ctx, {"sh", {"-c", "sleep 30 & sleep 30"}});
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message(), "sh: context deadline exceeded");
  EXPECT_TRUE(out.error().Is(ErrDeadlineExceeded));
}

TEST(RunnerTest, MissingProgramIsAnErrorNotAnExitCode) {
  auto out = process::Run(Context::Background(), {"qb-no-such-program", {}});
  ASSERT_FALSE(out);
  EXPECT_THAT(out.error().Message(), ::testing::StartsWith("exec qb-no-such-program: "));
  EXPECT_FALSE(Start({"qb-no-such-program", {}}));
  EXPECT_TRUE(Start({"true", {}}));
}

}  // namespace
}  // namespace qb::process
