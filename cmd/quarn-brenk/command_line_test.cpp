/*
 * Checks the parser by outcome, options and the start of the diagnostics, and the usage text in
 * full. The parsing tests go through Parse, which fixes the program name so that the expected
 * usage header is known.
 */
#include "cmd/quarn-brenk/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace qb::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The vector parameter lives until the call returns, which is as long as the span over it is
// needed.
Parsed Parse(std::vector<std::string> args) { return ParseCommandLine("quarn-brenk", args); }

TEST(CommandLineTest, ParsesFlagForms) {
  struct Case {
    std::vector<std::string> args;
    bool headless, debug, version;
  } cases[] = {
      {{}, false, false, false},
      {{"-headless", "-debug"}, true, true, false},
      {{"--headless"}, true, false, false},
      {{"-debug=true", "-headless=0"}, false, true, false},
      {{"-version", "extra", "-headless"}, false, false, true},  // parsing stops at "extra"
      {{"--", "-headless"}, false, false, false},
  };
  for (const auto& c : cases) {
    Parsed parsed = Parse(c.args);
    // Stopping early at "extra" or "--" is still a successful parse, so these cases must give kRun
    // as well.
    ASSERT_EQ(parsed.outcome, Outcome::kRun);
    EXPECT_EQ(parsed.options.headless, c.headless);
    EXPECT_EQ(parsed.options.debug, c.debug);
    EXPECT_EQ(parsed.options.version, c.version);
  }
}

TEST(CommandLineTest, HelpAndBadFlagsPrintUsage) {
  for (const char* help : {"-help", "-h", "--help"}) {
    Parsed parsed = Parse({help});
    EXPECT_EQ(parsed.outcome, Outcome::kHelp);
    // Help text starts directly with the usage header, while the error cases below put their
    // message on a line before it.
    EXPECT_THAT(parsed.diagnostics, StartsWith("Usage of quarn-brenk:\n  -debug\n    \tenable debug logging"));
  }
  // The valid flag in front shows that parsing gets past it and fails on the second argument.
  Parsed unknown = Parse({"-headless", "-colour"});
  EXPECT_EQ(unknown.outcome, Outcome::kBad);
  EXPECT_THAT(unknown.diagnostics, StartsWith("flag provided but not defined: -colour\nUsage of quarn-brenk:\n"));

  Parsed bad_value = Parse({"-debug=maybe"});
  EXPECT_EQ(bad_value.outcome, Outcome::kBad);
  EXPECT_THAT(bad_value.diagnostics, StartsWith("invalid boolean value \"maybe\" for -debug: parse error\n"));
  EXPECT_EQ(Parse({"---x"}).outcome, Outcome::kBad);
}

TEST(CommandLineTest, UsageListsEveryFlagInNameOrder) {
  // Compares the whole text, so a new, reordered or reworded flag in the table must be changed
  // here too.
  EXPECT_EQ(Usage("qb"),
            "Usage of qb:\n"
            "  -debug\n    \tenable debug logging and allocate a console on Windows\n"
            "  -headless\n    \trun without GUI (service mode)\n"
            "  -no-persist-auth\n    \tdo not keep the kiosk sign-in across restarts (non-production profiles "
            "only, where it is on by default)\n"
            "  -paths\n    \tprint config/data paths for the active profile and exit\n"
            "  -stop-running\n    \tstop the running instance for the active profile and exit\n"
            "  -version\n    \tprint version and exit\n");
}

}  // namespace
}  // namespace qb::cli
