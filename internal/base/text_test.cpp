/*
 * Checks that case mapping and trimming act on ASCII alone and cope with empty or all-blank text.
 */
#include "internal/base/text.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(TextTest, AsciiCaseTouchesOnlyAsciiLetters) {
  // In UTF-8 the umlauts consist of bytes from 0x80 up, outside both letter ranges, so they pass
  // through.
  EXPECT_EQ(AsciiLower("Content-Type: ÄÖ 42"), "content-type: ÄÖ 42");
  EXPECT_EQ(AsciiUpper("abc-xyz äö 42"), "ABC-XYZ äö 42");
  EXPECT_EQ(AsciiLower(""), "");

  EXPECT_TRUE(AsciiEqualFold("Content-Length", "content-LENGTH"));
  EXPECT_TRUE(AsciiEqualFold("", ""));
  EXPECT_FALSE(AsciiEqualFold("Ä", "ä"));  // not an ASCII letter
  EXPECT_FALSE(AsciiEqualFold("abc", "abcd"));
  EXPECT_FALSE(AsciiEqualFold("a[", "A{"));  // '[' and '{' are 32 apart but no letters
}

TEST(TextTest, TrimSpaceRemovesAsciiWhiteSpaceAtBothEnds) {
  EXPECT_EQ(TrimSpace(" \t\r\n\f\va b\v\f\n\r\t "), "a b");
  EXPECT_EQ(TrimSpace(" \t "), "");
}

}  // namespace
}  // namespace qb
