/*
 * Exercises listing and lookup on a small hand-made tree.
 */
#include "internal/embed/file_tree.h"

#include <gtest/gtest.h>

namespace qb::embed {
namespace {

// Only views the text, which must outlive the tree; the string literals used here do.
std::span<const std::byte> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

TEST(FileTreeTest, ListsDirectFilesSortedAndFindsByPath) {
  // Paths are given out of order so that the listing has to sort, and the one under old/ must not
  // show up.
  FileTree tree({{"migrations/010_b.sql", Bytes("b")},
                 {"migrations/002_a.sql", Bytes("a")},
                 {"migrations/old/001.sql", Bytes("x")},
                 {"fonts/Inter.ttf", Bytes("f")}});
  EXPECT_EQ(tree.List("migrations"), (std::vector<std::string>{"002_a.sql", "010_b.sql"}));
  EXPECT_EQ(tree.List("migrations/"), tree.List("migrations"));
  EXPECT_TRUE(tree.List("absent").empty());
  ASSERT_TRUE(tree.Find("migrations/002_a.sql"));
  EXPECT_EQ(tree.Find("migrations/002_a.sql")->Text(), "a");
  EXPECT_FALSE(tree.Find("migrations/002_a"));
}

}  // namespace
}  // namespace qb::embed
