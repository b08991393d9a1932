/*
 * Checks the lpstat and ipptool readers against literal sample output, without running either
 * tool. The lpstat tests go from whole listings to the splitting of one line and the state of one
 * queue. The ipptool tests mostly wrap a state or a name line in the listing built by IPPListing,
 * so the readers also have to get past the echoed request. The samples include near misses, such
 * as a longer name or another type, because a loose match would pick the wrong queue or job.
 */
#include "internal/modules/print/drivers/cups_parse.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace qb::print {
namespace {

// Three of the six lines that begin with "printer" are queues. The bare "printer " and the line
// without state words cannot be split, and "printers are all here" lacks the blank after the word.
// The blanks after the default name must be trimmed, or Kitchen would not match.
TEST(ParseLpstatTest, ListsQueuesWithStateAndDefault) {
  const char* output =
      "printer Front_Desk is idle.  enabled since Tue 12 Mar 2024 10:00:00 AM UTC\n"
      "printer Kitchen disabled since Tue 12 Mar 2024 10:05:00 AM UTC -\n"
      "\tpaper jam\n"
      "printer Bar now printing Bar-7.  enabled since Tue 12 Mar 2024 10:06:00 AM UTC\n"
      "printer \n"
      "printer weird line without state words\n"
      "printers are all here\n"
      "system default destination: Kitchen  \n";
  auto printers = parseLpstat(output);
  // Stops the test here on a wrong count, since the lines below index into the vector.
  ASSERT_EQ(printers.size(), 3u);
  EXPECT_EQ(printers[0].Name, "Front_Desk");
  EXPECT_TRUE(printers[0].IsOnline);
  EXPECT_FALSE(printers[0].IsDefault);
  EXPECT_EQ(printers[1].Name, "Kitchen");
  EXPECT_FALSE(printers[1].IsOnline);
  EXPECT_TRUE(printers[1].IsDefault);
  EXPECT_EQ(printers[2].Name, "Bar");
  EXPECT_TRUE(printers[2].IsOnline);
  for (const auto& printer : printers) {
    EXPECT_EQ(printer.Driver, "os_driver");
    EXPECT_TRUE(printer.Capabilities.empty());
  }
}

// "no system default destination" holds most of the phrase looked for but does not begin with it,
// so it must not be read as a default.
TEST(ParseLpstatTest, NoDefaultLineMarksNoDefault) {
  auto printers = parseLpstat(
      "printer X disabled since Tue 12 Mar 2024 10:05:00 AM UTC -\n\treason unknown\n"
      "no system default destination\n");
  ASSERT_EQ(printers.size(), 1u);
  EXPECT_EQ(printers[0].Name, "X");
  EXPECT_FALSE(printers[0].IsOnline);
  EXPECT_FALSE(printers[0].IsDefault);
  EXPECT_EQ(parseLpstatDefault("no system default destination\n"), std::nullopt);
  // The default names exactly one queue, not a prefix of one.
  EXPECT_FALSE(parseLpstat("printer Front is idle.\nsystem default destination: Fro\n")[0].IsDefault);
}

// Each row gives the text after "printer " and the name and rest expected from it. The rows that
// begin with a state word would leave an empty name, so they expect nothing.
TEST(SplitPrinterLineTest, SplitsAtIsThenDisabledThenNowPrinting) {
  struct Case {
    std::string_view rest;
    std::optional<std::pair<std::string_view, std::string_view>> want;
  };
  const Case cases[] = {
      {"A is idle.", std::pair{"A", "is idle."}},
      {"A disabled since x", std::pair{"A", "disabled since x"}},
      // " is " wins when both occur, even after " disabled".
      {"A disabled since x is y", std::pair{"A disabled since x", "is y"}},
      {"C-2 now printing C-2-11.  enabled since x", std::pair{"C-2", "now printing C-2-11.  enabled since x"}},
      {" is idle.", std::nullopt},
      {" disabled", std::nullopt},
      {" now printing C-11.", std::nullopt},
      {"A", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = splitPrinterLine(c.rest);
    // Once both sides agree on whether there is a value, reading the expected pair below is valid
    // whenever a result exists.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.rest;
    if (got) {
      EXPECT_EQ(got->name, c.want->first) << c.rest;
      EXPECT_EQ(got->remainder, c.want->second) << c.rest;
    }
  }
}

// Covers each way out of parseLpstatStatus: online, the fixed "reason unknown", text below the
// dash, disabled without a reason, and no line for the printer.
TEST(ParseLpstatStatusTest, ReportsStateAndReason) {
  struct Case {
    const char* name;
    std::string_view output;
    bool online;
    std::string_view error;
  };
  const Case cases[] = {
      {"idle", "printer Front_Desk is idle.  enabled since Tue 12 Mar 2024\n", true, ""},
      {"reason below", "printer Front_Desk disabled since Tue 12 Mar 2024 -\n\tpaper jam  \n", false, "paper jam"},
      {"reason unknown", "printer Front_Desk disabled since Tue 12 Mar 2024 -\n\treason unknown\n", false,
       "reason unknown"},
      {"no reason line", "printer Front_Desk disabled since Tue 12 Mar 2024\n", false, ""},
      {"missing", "printer Other is idle.\n", false, "printer not found in lpstat output"},
      {"empty", "", false, "printer not found in lpstat output"},
      {"after other lines", "lpstat: warning\nprinter Front_Desk disabled since x -\n\tcover open\n", false,
       "cover open"},
      // Only a line that begins with the printer counts.
      {"mid-line", "see printer Front_Desk is idle.\n", false, "printer not found in lpstat output"},
  };
  for (const auto& c : cases) {
    auto status = parseLpstatStatus(c.output, "Front_Desk");
    EXPECT_EQ(status.Online, c.online) << c.name;
    EXPECT_EQ(status.Error, c.error) << c.name;
    // The parser sets no paper state, not even for "paper jam", which is reported as text only.
    EXPECT_FALSE(status.PaperOut) << c.name;
  }
}

// What ipptool -tv prints for a Get-Job-Attributes; the request attributes
// come first.
std::string IPPListing(std::string_view state, std::string_view name_line) {
  // The name line comes after the status code and before the state. An empty one leaves a blank
  // line, which the readers skip because it holds no pair.
  return std::string(
             "\"/tmp/quarn-job-status-1.test\":\n"
             "    Get-Job-Attributes:\n"
             "        attributes-charset (charset) = utf-8\n"
             "        job-uri (uri) = ipp://localhost/jobs/42\n"
             "        requesting-user-name (nameWithoutLanguage) = till\n"
             "    /tmp/quarn-job-status-1                                    [PASS]\n"
             "        status-code = successful-ok (successful-ok)\n") +
         std::string(name_line) + "\n        job-state (enum) = " + std::string(state) + "\n";
}

// Repeats the table in cups_parse.cpp, which is out of reach in its unnamed namespace, so a new
// state or a changed word has to be entered in both places.
TEST(IPPJobTest, StatesMapToTheDriverWords) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"3", "submitted"},  {"4", "submitted"},  {"pending", "submitted"},     {"pending-held", "submitted"},
      {"5", "processing"}, {"6", "processing"}, {"processing", "processing"}, {"processing-stopped", "processing"},
      {"7", "cancelled"},  {"canceled", "cancelled"},  {"8", "failed"},       {"aborted", "failed"},
      {"9", "completed"},  {"completed", "completed"},
  };
  for (const auto& [ipp, want] : cases) {
    auto state = parseIPPJobState(IPPListing(ipp, ""));
    ASSERT_TRUE(state) << ipp;
    EXPECT_EQ(*state, want) << ipp;
  }
}

TEST(IPPJobTest, UnknownStatesArePassedOver) {
  // "held" alone is not a known keyword; only "pending-held" is.
  EXPECT_EQ(parseIPPJobState(IPPListing("held", "")).error().Message(), "job state unavailable");
  EXPECT_EQ(parseIPPJobState("").error().Message(), "job state unavailable");
  // The key must be exact.
  EXPECT_FALSE(parseIPPJobState("job-state (integer) = 9\njob-state = 9\n"));
  // The first recognised value decides.
  EXPECT_EQ(*parseIPPJobState("job-state (enum) = 2\njob-state (enum) = 9\njob-state (enum) = 3\n"),
            "completed");
}

TEST(IPPJobTest, OwnershipNeedsTheExactJobName) {
  struct Case {
    std::string_view line;
    bool match;
  };
  // The failing rows each miss by one thing: a longer number, the case of a letter, the type, the
  // key, or no name at all.
  const Case cases[] = {
      {"        job-name (nameWithoutLanguage) = Quarn-7", true},
      {"job-name (name) = Quarn-7  ", true},
      {"job-name (nameWithoutLanguage) = Quarn-70", false},
      {"job-name (nameWithoutLanguage) = quarn-7", false},
      {"job-name (keyword) = Quarn-7", false},
      {"job-originating-name (name) = Quarn-7", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // The state "3" is only filler here, as cupsJobNameMatches looks at nothing but the name.
    EXPECT_EQ(cupsJobNameMatches(IPPListing("3", c.line), "Quarn-7"), c.match) << c.line;
  }
  // A name holding " = " is cut at the first one only.
  EXPECT_TRUE(cupsJobNameMatches("job-name (name) = Quarn-a = b\n", "Quarn-a = b"));
}

// Traces the choice of candidates through one listing. The Quarn-7 and 99 before the status code
// belong to the request. If they were counted, that name would join the group of job 3, which
// would then no longer be nameless, and the Quarn-9 check would fail.
TEST(IPPJobTest, AQueuesJobIsFoundByItsExactNameOrAmongNewerNamelessOnes) {
  // ipptool's listing of a Get-Jobs answer: the request, then one group per
  // job; jobs 3 and 13 finished and are listed without a name.
  constexpr std::string_view kListing =
      "    Get-Jobs:\n"
      "        job-name (nameWithoutLanguage) = Quarn-7\n"
      "        job-id (integer) = 99\n"
      "        status-code = successful-ok (successful-ok)\n"
      "        job-id (integer) = 3\n"
      "        -- separator --\n"
      "        job-name (nameWithoutLanguage) = Quarn-7\n"
      "        job-id (integer) = 4\n"
      "        -- separator --\n"
      "        job-id (integer) = 5\n"
      "        job-name (nameWithoutLanguage) = Quarn-70\n"
      "        -- separator --\n"
      "        job-id (integer) = 12\n"
      "        job-name (name) = Quarn-7\n"
      "        -- separator --\n"
      "        job-name (nameWithoutLanguage) = Quarn-8\n"
      "        job-id (integer) = 6\n"
      "        -- separator --\n"
      "        job-id (integer) = 13\n";
  using Candidates = std::vector<std::pair<std::int64_t, bool>>;
  // Turns the candidates into pairs, which can be compared as whole vectors; IPPJobCandidate
  // declares no equality of its own.
  auto candidates = [&](std::string_view output, std::string_view document) {
    Candidates found;
    for (const auto& job : parseIPPJobCandidates(output, document)) found.emplace_back(job.number, job.named);
    return found;
  };
  // Jobs 4 and 12 both carry the name, and 12 wins as the higher number. Of the nameless jobs, 3
  // is older than 12 and drops out, while 13 is newer and goes first.
  EXPECT_EQ(candidates(kListing, "Quarn-7"), (Candidates{{13, false}, {12, true}})) << "the newest of the same name";
  // The name stands before the number in this group, so the result must not depend on their order.
  EXPECT_EQ(candidates(kListing, "Quarn-8"), (Candidates{{13, false}, {6, true}}));
  EXPECT_EQ(candidates(kListing, "Quarn-70"), (Candidates{{13, false}, {5, true}}));
  // With no named match there is no lower limit, so both nameless jobs stay, newest first.
  EXPECT_EQ(candidates(kListing, "Quarn-9"), (Candidates{{13, false}, {3, false}}));
  // An answer without jobs gives an empty list, not an error.
  EXPECT_EQ(candidates("status-code = successful-ok (successful-ok)\n", "Quarn-7"), Candidates{});
}

// The first message has a capital N and so needs the comparison without case. An exit status means
// that the tool did start, so it must not count as missing.
TEST(IsNotFoundTest, RecognisesAMissingTool) {
  EXPECT_TRUE(isNotFound(Error("exec lpstat: No such file or directory")));
  EXPECT_TRUE(isNotFound(Error("lpstat: command not found")));
  EXPECT_FALSE(isNotFound(Error("exit status 1")));
}

}  // namespace
}  // namespace qb::print
