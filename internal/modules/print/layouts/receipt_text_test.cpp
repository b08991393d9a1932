#include "internal/modules/print/layouts/receipt_text.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/modules/print/layouts/base64.h"
#include "internal/modules/print/layouts/receipt_sections.h"

namespace qb::print {
namespace {

TEST(ReceiptTextTest, StripTrailingZerosAndQuantities) {
  const std::pair<std::string, std::string> cases[] = {
      {"2.500", "2.5"},  {"3.000", "3"}, {"0.000", "0"},   {".000", "0"},
      {" 1.50 ", "1.5"}, {"100", "100"}, {" 100 ", "100"}, {"1,000.500", "1,000.5"},
      {"", ""},          {"abc", "abc"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(stripTrailingZeros(in), out) << in;

  const std::pair<std::string, std::string> quantities[] = {
      {"2.000", "2×"}, {"", "1×"}, {"  ", "1×"}, {"0.50", "0.5×"}, {"1.500", "1.5×"}, {"2", "2×"},
  };
  for (const auto& [in, out] : quantities) EXPECT_EQ(stationQuantityText(in), out) << in;
}

TEST(ReceiptTextTest, Capitals) {
  EXPECT_EQ(toCapitals("station: grill"), "STATION: GRILL");
  EXPECT_EQ(toCapitals("Crème brûlée"), "CRÈME BRÛLÉE");
  EXPECT_EQ(toCapitals("straße"), "STRASSE");
  EXPECT_EQ(toCapitals(""), "");
}

TEST(ReceiptTextTest, DecodeBase64) {
  using Bytes = std::vector<std::uint8_t>;
  const struct {
    std::string text;
    std::optional<Bytes> bytes;
  } cases[] = {
      {"aGk=", Bytes{'h', 'i'}},
      {"aGVsbG8h", Bytes{'h', 'e', 'l', 'l', 'o', '!'}},
      {"data:image/png;base64,aGk=", Bytes{'h', 'i'}},
      {"aGVs\r\nbG8h", Bytes{'h', 'e', 'l', 'l', 'o', '!'}},
      {"", Bytes{}},
      {"aGk", std::nullopt},   // padding missing
      {"aG=k", std::nullopt},  // padding inside
      {"a===", std::nullopt},
      {"aG k", std::nullopt},
      {"aGk-", std::nullopt},  // the URL alphabet is not the standard one
      {"data:,", Bytes{}},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeBase64String(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace qb::print
