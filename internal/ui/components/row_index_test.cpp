/*
 * Checks that recorded rows are answered by position, that positions outside the list give
 * nothing, and that later changes to the source do not show.
 */
#include "internal/ui/components/row_index.h"

#include <gtest/gtest.h>

#include <string>

namespace qb::components {
namespace {

struct Row {
  std::string id;
  int qty = 0;
  bool operator==(const Row&) const = default;
};

TEST(RowIndexTest, BoundsAndShrinking) {
  RowIndex<Row> index;
  EXPECT_EQ(index.Len(), 0);
  EXPECT_FALSE(index.At(0));
  std::vector<Row> rows{{"a", 1}, {"b", 2}, {"c", 3}};
  index.Record(rows);
  EXPECT_EQ(index.Len(), 3);
  EXPECT_EQ(index.At(2), (Row{"c", 3}));
  EXPECT_FALSE(index.At(-1));
  EXPECT_FALSE(index.At(3));
  std::vector<Row> one{{"z", 9}};
  // Recording replaces the earlier rows instead of adding to them, so index 1, valid a moment ago,
  // is now out of range.
  index.Record(one);
  EXPECT_EQ(index.Len(), 1);
  EXPECT_EQ(index.At(0), (Row{"z", 9}));
  EXPECT_FALSE(index.At(1));
}

TEST(RowIndexTest, TheScreensListCanChangeAfterRecording) {
  RowIndex<Row> index;
  std::vector<Row> screen{{"a", 1}, {"b", 2}};
  index.Record(screen);
  // Editing a row and then emptying the list covers both ways a screen may change its data.
  screen[0].qty = 100;
  screen.clear();
  screen.push_back({"x", 0});
  EXPECT_EQ(index.At(0), (Row{"a", 1}));
  EXPECT_EQ(index.At(1), (Row{"b", 2}));
  // A copy handed out does not reach back into the index either.
  auto copy = index.At(0);
  copy->qty = 7;
  EXPECT_EQ(index.At(0)->qty, 1);
}

}  // namespace
}  // namespace qb::components
