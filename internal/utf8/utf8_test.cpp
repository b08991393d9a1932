/*
 * Tests the decoder on literal byte sequences, then the functions built on it, and the encoder by
 * reading its output back. The sequences sit at the edges of the valid ranges, just outside them,
 * and where a character is cut short.
 */
#include "internal/utf8/utf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace qb::utf8 {

// GoogleTest finds this by argument-dependent lookup, so it stands in Rune's own namespace;
// failures then show a rune as "U+fffd/1".
void PrintTo(const Rune& r, std::ostream* out) {
  *out << "U+" << std::hex << static_cast<unsigned>(r.value) << std::dec << "/" << r.width;
}

namespace {

constexpr Rune kStray{kReplacement, 1};

TEST(DecodeRuneTest, ReadsOneReplacementPerStrayByte) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::vector<Rune> runes;
  };
  // The NUL case passes its length, since a view made from the bare literal would end at the NUL.
  const Case cases[] = {
      {"ASCII and NUL", std::string_view("a\0\x7F", 3), {{'a', 1}, {0, 1}, {0x7F, 1}}},
      {"two, three and four bytes", "\xC2\x80\xDF\xBF\xE2\x82\xAC\xF0\x9F\x98\x80",
       {{0x80, 2}, {0x7FF, 2}, {0x20AC, 3}, {0x1F600, 4}}},
      {"the edges of the ranges", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       {{0x800, 3}, {0xD7FF, 3}, {0xE000, 3}, {0x10000, 4}, {0x10FFFF, 4}}},
      {"a written U+FFFD", "\xEF\xBF\xBD", {{kReplacement, 3}}},
      {"a lone continuation byte", "\x80x", {kStray, {'x', 1}}},
      {"bytes that start nothing", "\xC0\xC1\xF5\xFF", {kStray, kStray, kStray, kStray}},
      {"overlong", "\xC0\xAF\xE0\x9F\xBF\xF0\x8F\xBF\xBF",
       {kStray, kStray, kStray, kStray, kStray, kStray, kStray, kStray, kStray}},
      {"a surrogate", "\xED\xA0\x80", {kStray, kStray, kStray}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {kStray, kStray, kStray, kStray}},
      {"cut short inside", "x\xE2\x82y", {{'x', 1}, kStray, kStray, {'y', 1}}},
      {"cut short at the end", "\xF0\x9F\x98", {kStray, kStray, kStray}},
      {"a lead byte before a lead byte", "\xC3\xC3\xA9", {kStray, {0xE9, 2}}},
  };
  for (const Case& c : cases) {
    std::vector<Rune> runes;
    for (std::size_t i = 0; i < c.text.size();) {
      const Rune r = DecodeRune(c.text, i);
      runes.push_back(r);
      // NextRune starts from the same offset on a copy, so its value and its step are both held
      // against DecodeRune's.
      std::size_t next = i;
      EXPECT_EQ(NextRune(c.text, next), r.value) << c.name;
      i += r.width;
      EXPECT_EQ(next, i) << c.name;
    }
    EXPECT_EQ(runes, c.runes) << c.name;
  }
}

// Both give the value U+FFFD; only the width, 1 or 3, separates them.
TEST(DecodeRuneTest, TellsAStrayByteFromAWrittenReplacement) {
  EXPECT_TRUE(DecodeRune("\xFF", 0).Invalid());
  EXPECT_FALSE(DecodeRune("\xEF\xBF\xBD", 0).Invalid());
  EXPECT_FALSE(DecodeRune("a", 0).Invalid());
}

TEST(ValidUTF8Test, ReplacesEveryStrayByte) {
  struct Case {
    std::string_view text;
    std::string_view valid;
  };
  const Case cases[] = {
      {"", ""},
      {"plain é€😀", "plain é€😀"},
      {"\uFFFD", "\uFFFD"},
      {"bad\xC3(\xE2\x82\xFF", "bad\uFFFD(\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80!", "\uFFFD\uFFFD\uFFFD!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValidUTF8(c.text), c.valid) << c.text;
    // Repair changes a text exactly when it is ill formed, so a written U+FFFD must count as well
    // formed.
    EXPECT_EQ(WellFormed(c.text), c.text == c.valid) << c.text;
  }
}

TEST(CutToBytesTest, KeepsWholeCharactersWithinTheLimit) {
  struct Case {
    std::string_view text;
    std::size_t limit;
    std::string_view cut;
  };
  // The limits fall on a boundary, inside a character and at zero. Two emoji take 8 bytes, so a
  // limit of 7 leaves one.
  const Case cases[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"a€", 3, "a"},           // the euro sign's three bytes do not fit
      {"a€", 4, "a€"},
      {"😀😀", 7, "😀"},
      {"a\xFF" "b", 2, "a\xFF"},  // a stray byte is one character of one byte
      {"é", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CutToBytes(c.text, c.limit), c.cut) << c.text << " " << c.limit;
}

TEST(AppendRuneTest, WritesWhatDecodeRuneReads) {
  // The values stand on both sides of each change in encoded length and around the surrogate gap.
  for (const char32_t c : {0x00u, 0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFDu,
                           0xFFFFu, 0x10000u, 0x10FFFFu}) {
    // The leading "x" shows that AppendRune adds to the string instead of replacing it.
    std::string out = "x";
    AppendRune(out, c);
    const Rune r = DecodeRune(out, 1);
    EXPECT_EQ(r.value, c) << std::hex << static_cast<unsigned>(c);
    // Holds only if the decoded character takes up everything after the "x".
    EXPECT_EQ(1 + r.width, out.size()) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(AppendRuneTest, WritesAReplacementForWhatIsNoCharacter) {
  // Both ends of the surrogate range, the first value past U+10FFFF and the largest 32-bit value.
  for (const char32_t c : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
    std::string out;
    AppendRune(out, c);
    EXPECT_EQ(out, "\uFFFD") << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace qb::utf8
