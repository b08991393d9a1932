/*
 * Checks profile normalisation against a table of raw values, then checks that the derived names
 * follow the environment when it changes within one process.
 */
#include "internal/platform/appid/appid.h"

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.h"

namespace qb::appid {
namespace {

TEST(AppIdTest, NormalisesProfileNames) {
  struct Case {
    const char* raw;
    const char* profile;
  } cases[] = {
      {"", ""},
      {"  Dev Till#2  ", "dev-till-2"},
      {"dev", "dev"},
      {" - - -- ", ""},
      {"--Front__Counter--", "front-counter"},
      {"abcdefghijklmnopqrstuvwxyz1234", "abcdefghijklmnopqrstuvwx"},
      {"abcdefghijklmnopqrstuvw x", "abcdefghijklmnopqrstuvw-"},  // the cut comes after the trim
      {"Café", "caf"},
  };
  // The raw value is printed on failure to show which row broke. In "Café" the two UTF-8 bytes of
  // the last letter fold into one dash, which the trim removes.
  for (const auto& c : cases) EXPECT_EQ(NormaliseProfile(c.raw), c.profile) << c.raw;
}

TEST(AppIdTest, NamesFollowTheProfileOnEveryCall) {
  testsupport::ScopedEnv env;
  env.Set("HOME", "/home/till");
  env.Unset("QUARN_BRENK_PROFILE");
  EXPECT_EQ(Slug(), "quarn-brenk");
  EXPECT_EQ(Dir(), "QuarnBrenk");
  EXPECT_EQ(DataDir(), "/home/till/Library/Application Support/QuarnBrenk");
  // Changed after the first calls on purpose: a cached profile would fail the checks below.
  env.Set("QUARN_BRENK_PROFILE", " Dev Till#2 ");
  EXPECT_EQ(Profile(), "dev-till-2");
  EXPECT_EQ(Slug(), "quarn-brenk-dev-till-2");
  EXPECT_EQ(DataDir(), "/home/till/Library/Application Support/QuarnBrenk-dev-till-2");
}

}  // namespace
}  // namespace qb::appid
