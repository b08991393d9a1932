/*
 * Tables of inputs and expected results for parsing, ordering and development-build detection,
 * with one loop for each table.
 */
#include "internal/modules/updater/version.h"

#include <gtest/gtest.h>

namespace qb::updater {
namespace {

// Leading zeros are accepted, and a bare trailing dash gives an empty label, the same as having
// none. Only the first dash separates, so "a-b" stays whole.
TEST(ParseVersionTest, ReadsNumbersAndLabel) {
  struct Case {
    const char* text;
    std::int64_t major, minor, patch;
    const char* label;
  } cases[] = {
      {"v1.4.6", 1, 4, 6, ""},
      {"1.5.0-rc.1+abc", 1, 5, 0, "rc.1"},
      {"1.5.0+build-7", 1, 5, 0, ""},  // a "-" in the metadata is no label
      {"01.002.3", 1, 2, 3, ""},
      {"1.2.3-", 1, 2, 3, ""},
      {"1.2.3-a-b", 1, 2, 3, "a-b"},
  };
  for (const auto& c : cases) {
    auto v = ParseVersion(c.text);
    // Must be fatal: after a failed parse there is no Version for the checks below to read.
    ASSERT_TRUE(v) << c.text << ": " << v.error().Message();
    EXPECT_EQ(v->Major, c.major) << c.text;
    EXPECT_EQ(v->Minor, c.minor) << c.text;
    EXPECT_EQ(v->Patch, c.patch) << c.text;
    EXPECT_EQ(v->PreRelease, c.label) << c.text;
  }
}

TEST(ParseVersionTest, RejectsMalformedText) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"1.5", "invalid version \"1.5\": expected M.m.p"},
      {"v1.2.3.4-rc", "invalid version \"1.2.3.4\": expected M.m.p"},
      {"", "invalid version \"\": expected M.m.p"},
      {"1.x.0", "invalid minor version \"x\": parsing \"x\": invalid syntax"},
      {"a.1.0", "invalid major version \"a\": parsing \"a\": invalid syntax"},
      {"1.\"x\".0", R"(invalid minor version "\"x\"": parsing "\"x\"": invalid syntax)"},
      {"1.0.-1", "invalid patch version \"\": parsing \"\": invalid syntax"},
      {"1.0.99999999999999999999", "invalid patch version \"99999999999999999999\": parsing "
                                   "\"99999999999999999999\": value out of range"},
  };
  for (const auto& c : cases) {
    auto v = ParseVersion(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error().Message(), c.error);
  }
}

// 1.10.0 above 1.9.9 shows that numbers are not compared as text. The pair that differs only in
// metadata is tried both ways round, and neither side is newer.
TEST(IsNewerTest, OrdersReleasesAndPreReleases) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  } cases[] = {
      {"1.5.0", "1.4.9", true},
      {"1.4.9", "1.5.0", false},
      {"1.10.0", "1.9.9", true},
      {"2.0.0", "1.99.99", true},
      {"1.5.0", "1.5.0-rc.1", true},
      {"1.5.0-rc.1", "1.5.0", false},
      {"1.5.0-rc.2", "1.5.0-rc.1", true},
      {"1.5.0-rc.10", "1.5.0-rc.9", false},  // labels compare as bytes
      {"1.5.0+a", "1.5.0+b", false},
      {"1.5.0+b", "1.5.0+a", false},
      {"v1.4.6", "1.4.6", false},
  };
  for (const auto& c : cases) {
    auto candidate = ParseVersion(c.candidate);
    auto current = ParseVersion(c.current);
    ASSERT_TRUE(candidate && current);
    EXPECT_EQ(IsNewer(*candidate, *current), c.newer) << c.candidate << " vs " << c.current;
  }
}

// The false rows mark the limits: a field must equal "dev" or "dirty" in full, and text after "+"
// does not count.
TEST(IsDevBuildTest, RecognisesDevelopmentBuilds) {
  struct Case {
    const char* version;
    bool dev;
  } cases[] = {
      {"dev", true},           {"DEV", true},           {"v0.0.0", true},
      {"0.0.0-snapshot", true}, {"1.4.6-dirty", true},   {"1.4.6-rc.dev", true},
      {"1.4.6-1-gabc-dirty", true}, {"v1.4.6", false},  {"1.4.6-devel", false},
      {"1.4.6+dirty", false},  {"", false},             {"1.4.6-rc.1+dev", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDevBuild(c.version), c.dev) << "\"" << c.version << "\"";
}

}  // namespace
}  // namespace qb::updater
