#include "internal/platform/appid/appid.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
  for (const auto& c : cases) EXPECT_EQ(NormaliseProfile(c.raw), c.profile) << c.raw;
}

TEST(AppIdTest, NamesFollowTheProfileOnEveryCall) {
  ::setenv("HOME", "/home/till", 1);
  ::unsetenv("QUARN_BRENK_PROFILE");
  EXPECT_EQ(Slug(), "quarn-brenk");
  EXPECT_EQ(Dir(), "QuarnBrenk");
  EXPECT_EQ(DataDir(), "/home/till/Library/Application Support/QuarnBrenk");
  ::setenv("QUARN_BRENK_PROFILE", " Dev Till#2 ", 1);
  EXPECT_EQ(Profile(), "dev-till-2");
  EXPECT_EQ(Slug(), "quarn-brenk-dev-till-2");
  EXPECT_EQ(DataDir(), "/home/till/Library/Application Support/QuarnBrenk-dev-till-2");
  ::unsetenv("QUARN_BRENK_PROFILE");
}

}  // namespace
}  // namespace qb::appid
