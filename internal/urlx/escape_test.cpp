/*
 * Runs tables of inputs through the escaping functions and their inverses. The cases cover the
 * bytes each mode keeps, round trips, the two meanings of "+", the exact error text for broken
 * escapes, and the order of encoded query pairs.
 */
#include "internal/urlx/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace qb::urlx {
namespace {

TEST(EscapeTest, PathSegmentAndQueryKeepTheirOwnSets) {
  struct Case {
    std::string_view text;
    std::string path, query;
  };
  // The case with a NUL byte gives its length explicitly, since a plain literal would end at the
  // NUL.
  const Case cases[] = {
      {"", "", ""},
      {"AZaz09-._~", "AZaz09-._~", "AZaz09-._~"},
      {"a b", "a%20b", "a+b"},
      {"A/b/c?d=é&f=g+h", "A%2Fb%2Fc%3Fd=%C3%A9&f=g+h", "A%2Fb%2Fc%3Fd%3D%C3%A9%26f%3Dg%2Bh"},
      {"$&+:=@", "$&+:=@", "%24%26%2B%3A%3D%40"},
      {"/;,?#%", "%2F%3B%2C%3F%23%25", "%2F%3B%2C%3F%23%25"},
      {"!*'()[]", "%21%2A%27%28%29%5B%5D", "%21%2A%27%28%29%5B%5D"},
      {"..", "..", ".."},
      {"Käse 🧀", "K%C3%A4se%20%F0%9F%A7%80", "K%C3%A4se+%F0%9F%A7%80"},
      {std::string_view("\0\n\x7f\xff", 4), "%00%0A%7F%FF", "%00%0A%7F%FF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathSegmentEscape(c.text), c.path) << c.text;
    EXPECT_EQ(QueryEscape(c.text), c.query) << c.text;
  }
}

TEST(EscapeTest, PathKeepsSlashesAndEscapesWhatWouldEndThePath) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"team/a-1", "team/a-1"},
      {"/lead/", "/lead/"},
      {"a?b#c%d e", "a%3Fb%23c%25d%20e"},
      {std::string_view("x\0\t\r\n\x7f", 6), "x%00%09%0D%0A%7F"},
      {"$&+:=@;,", "$&+:=@%3B%2C"},
      {"Käse/..", "K%C3%A4se/.."},
  };
  for (const auto& [text, escaped] : cases) {
    EXPECT_EQ(PathEscape(text), escaped) << text;
    // PathUnescape serves as the inverse here too, because an unescaped "/" passes through it
    // unchanged.
    EXPECT_EQ(PathUnescape(escaped), text);
  }
}

// Covers all 256 byte values, including "+", which the query form has to write as %2B to keep it
// apart from a space.
TEST(EscapeTest, UnescapeReversesEveryByte) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(PathUnescape(PathSegmentEscape(all)), all);
  EXPECT_EQ(QueryUnescape(QueryEscape(all)), all);
}

TEST(EscapeTest, UnescapeTreatsPlusByMode) {
  struct Case {
    std::string_view text;
    std::string path, query;
  };
  const Case cases[] = {
      {"a+b%20c", "a+b c", "a b c"},
      {"%c3%A9", "é", "é"},
      {"%2F%3f", "/?", "/?"},
      {"plain", "plain", "plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathUnescape(c.text), c.path) << c.text;
    EXPECT_EQ(QueryUnescape(c.text), c.query) << c.text;
  }
}

TEST(EscapeTest, UnescapeRefusesBrokenEscapes) {
  struct Case {
    std::string_view text;
    std::string error;
  };
  // The error quotes up to three bytes from the "%" on. In "ok%41%%41" the first escape decodes,
  // and the second "%" fails because another "%" follows it.
  const Case cases[] = {
      {"%", R"(invalid URL escape "%")"},
      {"ab%4", R"(invalid URL escape "%4")"},
      {"%zz", R"(invalid URL escape "%zz")"},
      {"a%4gb", R"(invalid URL escape "%4g")"},
      {"ok%41%%41", R"(invalid URL escape "%%4")"},
      {"%\xff", R"(invalid URL escape "%\xff")"},
  };
  for (const auto& c : cases) {
    // Both modes have to refuse the same inputs with the same message.
    for (auto got : {PathUnescape(c.text), QueryUnescape(c.text)}) {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().Message(), c.error);
    }
  }
}

TEST(EncodeQueryTest, SortsKeysAndRepeatsEachValue) {
  struct Case {
    Values values;
    std::string want;
  };
  // Keys sort by their raw bytes before escaping: "Z" (0x5A) comes before "tag", and "e" before
  // "é" (0xC3). An empty value still gives "Z=", while a key with no values vanishes.
  const Case cases[] = {
      {{}, ""},
      {{{"b", {"2"}}, {"a", {"1"}}}, "a=1&b=2"},
      {{{"tag", {"z", "a", "z"}}, {"Z", {""}}}, "Z=&tag=z&tag=a&tag=z"},
      {{{"empty", {}}, {"q", {"x y&z=1"}}}, "q=x+y%26z%3D1"},
      {{{"é", {"ü"}}, {"e", {"/"}}}, "e=%2F&%C3%A9=%C3%BC"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeQuery(c.values), c.want);
}

}  // namespace
}  // namespace qb::urlx
