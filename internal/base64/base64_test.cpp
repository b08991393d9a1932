/*
 * Runs tables of texts through the standard, embedded and URL-safe forms of base64. Valid pairs
 * are checked in both directions, and near misses must give nothing rather than some approximate
 * bytes.
 */
#include "internal/base64/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace qb::base64 {
namespace {

using namespace std::string_view_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes Of(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Base64Test, EncodesWithPaddingAndDecodesBack) {
  // The last plain text needs its sv suffix: as a bare literal its length would end at the zero
  // byte.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""}, {"h", "aA=="}, {"hi", "aGk="}, {"hello!", "aGVsbG8h"}, {"\xff\xfe\x00\x3f"sv, "//4APw=="},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(Encode(plain), encoded);
    EXPECT_EQ(Encode(std::span<const std::uint8_t>(Of(plain))), encoded);
    EXPECT_EQ(Decode(encoded), Of(plain)) << encoded;
  }
}

TEST(Base64Test, DecodeTakesOnlyTheStrictFormAndEmbeddedTextItsWrapping) {
  // In "aGl=" the letter l is 37, binary 100101, and one padding sign leaves its low two bits
  // unused; they are 01, so the text is refused. k is 36, with 00 there. "data:," has nothing
  // after its comma, which decodes to empty bytes, not to a failure.
  const struct {
    std::string text;
    std::optional<Bytes> strict, embedded;
  } cases[] = {
      {"aGk=", Of("hi"), Of("hi")},
      {"data:image/png;base64,aGk=", std::nullopt, Of("hi")},
      {"aGVs\r\nbG8h", std::nullopt, Of("hello!")},
      {"data:,", std::nullopt, Bytes{}},
      {"aGk", std::nullopt, std::nullopt},   // padding missing
      {"aG=k", std::nullopt, std::nullopt},  // padding inside
      {"a===", std::nullopt, std::nullopt},
      {"aG k", std::nullopt, std::nullopt},
      {"aGk-", std::nullopt, std::nullopt},  // the URL alphabet is not the standard one
      {"aGl=", std::nullopt, std::nullopt},  // "hi" with a stray bit where the padding starts
      {"aB==", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.text), c.strict) << c.text;
    EXPECT_EQ(DecodeEmbedded(c.text), c.embedded) << c.text;
  }
}

TEST(Base64Test, RawURLFormHasTheURLAlphabetAndNoPadding) {
  // The three bytes split into the six-bit values 62, 63, 62, 63, which hits both letters where
  // the alphabets differ.
  EXPECT_EQ(EncodeRawURL("\xfb\xff\xbf"), "-_-_");
  EXPECT_EQ(EncodeRawURL("hi"), "aGk");
  EXPECT_EQ(DecodeRawURL("-_-_"), Of("\xfb\xff\xbf"));
  EXPECT_EQ(DecodeRawURL("aGk"), Of("hi"));
  EXPECT_EQ(DecodeRawURL(""), Bytes{});
  for (std::string_view refused : {"aGk=", "+/+/", "a", "aGl", "aG k"}) EXPECT_EQ(DecodeRawURL(refused), std::nullopt) << refused;
}

}  // namespace
}  // namespace qb::base64
