/*
 * Holds the hand-written white space list against ICU's, then tests trimming and splitting on
 * Unicode spaces, zero-width spaces and ill-formed bytes.
 */
#include "internal/utf8/white_space.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>
#include <vector>

namespace qb::utf8 {
namespace {

TEST(IsWhiteSpaceTest, MatchesTheUnicodeProperty) {
  // Every code point is tried, surrogates included. ASSERT stops at the first mismatch, where
  // EXPECT could report a great many.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(IsWhiteSpace(c), static_cast<bool>(u_isUWhiteSpace(static_cast<UChar32>(c))))
        << std::hex << static_cast<unsigned>(c);
  }
}

TEST(TrimWhiteSpaceTest, TrimsUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n\u00A0\u3000", ""},
      {"\u2003a b\u202F", "a b"},
      {"\r\nline\u2028", "line"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // a zero-width space is no white space
      {" \xFF ", "\xFF"},                  // nor is a stray byte
      {"\xC2 ", "\xC2"},                   // a lead byte does not take the space after it
  };
  for (const Case& c : cases) EXPECT_EQ(TrimWhiteSpace(c.text), c.trimmed) << c.text;
}

TEST(SplitWordsTest, SplitsAtRunsOfWhiteSpace) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> words;
  };
  // Runs of mixed spaces must give no empty words, and a stray byte stays part of its word, as
  // "\xFFy" shows.
  const Case cases[] = {
      {"", {}},
      {" \u3000 ", {}},
      {"one", {"one"}},
      {"  a  b\u2003c\n", {"a", "b", "c"}},
      {"x\u00A0\xFFy z\u200B", {"x", "\xFFy", "z\u200B"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitWords(c.text), c.words) << c.text;
}

}  // namespace
}  // namespace qb::utf8
