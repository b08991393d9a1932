#include "internal/ui/toolkit/testing/area_moves.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qb::toolkit::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

int kButton = 0;
int kBanner = 0;

DrawRecord With(std::vector<RecordedArea> areas) {
  DrawRecord record;
  record.areas = std::move(areas);
  return record;
}

// What stays under the finger and what does not, area by area.
TEST(MovedAreasTest, AnAreaMovesWhenATapAimedAtItWouldMissIt) {
  const RecordedArea pay{.rect = {10, 100, 110, 140}, .owner = &kButton, .description = "Pay"};
  const RecordedArea banner{.rect = {0, 0, 200, 50}, .owner = &kBanner};
  const DrawRecord before = With({pay, banner});

  EXPECT_THAT(MovedAreas(before, before), IsEmpty());
  // The banner lists one more order: it grew in place and holds every point
  // it held.
  EXPECT_THAT(MovedAreas(before, With({pay, {.rect = {0, 0, 200, 90}, .owner = &kBanner}})), IsEmpty());
  // Pushed down by what came above it.
  EXPECT_THAT(MovedAreas(before, With({{.rect = {10, 140, 110, 180}, .owner = &kButton, .description = "Pay"}, banner})),
              ElementsAre("Pay [10,100 110,140] -> [10,140 110,180]"));
  // Shrunk: its lower half no longer takes the tap.
  EXPECT_THAT(MovedAreas(before, With({{.rect = {10, 100, 110, 120}, .owner = &kButton, .description = "Pay"}, banner})),
              ElementsAre("Pay [10,100 110,140] -> [10,100 110,120]"));
  EXPECT_THAT(MovedAreas(before, With({banner})), ElementsAre("Pay [10,100 110,140] -> gone"));
}

}  // namespace
}  // namespace qb::toolkit::testing
