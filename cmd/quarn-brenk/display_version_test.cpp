/*
 * Checks DisplayVersion on both sides of the seven-character limit, with commits of seven, eleven,
 * six and no characters, and with the word "unknown".
 */
#include "cmd/quarn-brenk/display_version.h"

#include <gtest/gtest.h>

namespace qb::cli {
namespace {

TEST(DisplayVersionTest, AddsTheShortCommitWhenThereIsOne) {
  struct Case {
    const char* commit;
    const char* shown;
  } cases[] = {{"34c1c96", "v1.4.6 (34c1c96)"},
               {"34c1c96f00d", "v1.4.6 (34c1c96)"},
               {"34c1c9", "v1.4.6"},
               {"unknown", "v1.4.6"},
               {"", "v1.4.6"}};
  for (const auto& c : cases) EXPECT_EQ(DisplayVersion("v1.4.6", c.commit), c.shown) << c.commit;
}

}  // namespace
}  // namespace qb::cli
