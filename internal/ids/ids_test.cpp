/*
 * Checks that ULIDs encode their time and sort in the order one generator made them, and that the
 * UUID functions write the standard layout and refuse near misses. The ordering checks pass a
 * fixed time in, so they stay within one millisecond whatever the clock does.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "internal/ids/ulid.h"
#include "internal/ids/uuid.h"

namespace qb::ids {
namespace {

using ::testing::MatchesRegex;

TEST(UlidTest, EncodesTimeAndStaysOrderedWithinOneMillisecond) {
  UlidGenerator generator;
  auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1469918176385));
  std::string first = generator.Next(at);
  // The alphabet leaves out I, L, O and U.
  EXPECT_THAT(first, MatchesRegex("[0-9A-HJKMNP-TV-Z]{26}"));
  EXPECT_EQ(first.substr(0, 10), "01ARYZ6S41") << "the time prefix of the reference encoding";
  std::string previous = first;
  for (int i = 0; i < 1000; ++i) {
    std::string next = generator.Next(at);
    EXPECT_GT(next, previous);
    previous = next;
  }
  // A time at or before the last one used is replaced by that last one and the randomness goes up
  // by one, so this ID still sorts after the thousand before it.
  EXPECT_GT(generator.Next(at - std::chrono::seconds(5)), previous) << "a clock step back keeps the order";
  EXPECT_NE(NewULID(), NewULID());
}

TEST(UuidTest, VersionFiveMatchesTheStandardUrlNamespaceAndFourIsRandom) {
  // Python: uuid.uuid5(uuid.NAMESPACE_URL, "https://example.com")
  EXPECT_EQ(UUIDv5URL("https://example.com"), "4fd35a71-71ef-5a55-a9d9-aa75c889a6d0");
  std::string random = NewUUIDv4();
  // The fixed 4 is the version digit; 8, 9, a or b is the digit that carries the variant bits.
  EXPECT_THAT(random, MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
  EXPECT_NE(random, NewUUIDv4());
}

TEST(UuidTest, IsUUIDTakesOnlyTheHyphenatedHexForm) {
  EXPECT_TRUE(IsUUID(NewUUIDv4()));
  EXPECT_TRUE(IsUUID("4FD35A71-71EF-5A55-A9D9-AA75C889A6D0"));
  EXPECT_TRUE(IsUUID("4fd35A71-71ef-5A55-a9d9-AA75c889a6d0"));
  // Texts of another length fail at once; the two with a "g" or an underscore have the full 36
  // characters and reach the check of the single characters.
  for (std::string_view text : {"", "42", "4fd35a7171ef5a55a9d9aa75c889a6d0", "4fd35a71-71ef-5a55-a9d9-aa75c889a6d",
                                "4fd35a71-71ef-5a55-a9d9-aa75c889a6d0 ", "{4fd35a71-71ef-5a55-a9d9-aa75c889a6d}",
                                "4fd35a71-71ef-5a55-a9d9-aa75c889a6dg", "4fd35a71_71ef-5a55-a9d9-aa75c889a6d0",
                                " 4fd35a71-71ef-5a55-a9d9-aa75c889a6d0", "4fd35a71-71ef-5a55-a9d9-aa75c889a6d0\n"}) {
    EXPECT_FALSE(IsUUID(text)) << text;
  }
}

}  // namespace
}  // namespace qb::ids
