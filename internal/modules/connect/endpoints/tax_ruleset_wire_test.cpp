/*
 * Pins down how tax ruleset JSON becomes a TaxRulesetWire. One test parses a full document and a
 * document of nulls and compares whole records; the other feeds input of the wrong shape or type
 * and checks the error text, which names the path to the offending value.
 */
#include "internal/modules/connect/endpoints/tax_ruleset_wire.h"

#include <gtest/gtest.h>

namespace qb::connect {
namespace {

TEST(TaxRulesetWireTest, ReadsEveryField) {
  // The input also covers leniency: "Rate" is taken as "rate", the unknown keys "extra" and
  // "future_field" are skipped, and the second line's absent charge_base reads as empty text.
  auto ruleset = ParseTaxRulesetWire(
      R"({"enabled":true,"home_jurisdiction_code":"NG-LA","is_inclusive":true,"rounding_strategy":"half_even_line",)"
      R"("places":3,"lines":[{"rate":"7.5","charge_base":"grand_total","label":"VAT","extra":1},)"
      R"({"Rate":"0.50","label":"Levy"}],"registrations":[{"jurisdiction_code":"NG","number":"TIN-1"},{}],)"
      R"("future_field":{"a":[1]}})");
  ASSERT_TRUE(ruleset) << ruleset.error().Message();
  const TaxRulesetWire expected{
      .Enabled = true,
      .HomeJurisdiction = "NG-LA",
      .IsInclusive = true,
      .RoundingStrategy = "half_even_line",
      .Places = 3,
      .Lines = {{"7.5", "grand_total", "VAT"}, {"0.50", "", "Levy"}},
      .Registrations = {{"NG", "TIN-1"}, {}},
  };
  EXPECT_EQ(*ruleset, expected);

  // An explicit null counts as absent, so the result equals a default-constructed record.
  auto empty = ParseTaxRulesetWire(R"({"lines":null,"places":null,"enabled":null})");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, TaxRulesetWire());
}

TEST(TaxRulesetWireTest, RefusesWhatTheRecordCannotHold) {
  // 4294967296 is 2^32, one more than 32 bits can hold even unsigned.
  const std::pair<std::string, std::string> cases[] = {
      {"[1]", "decode tax ruleset: cannot read an array as an object"},
      {"{", "decode tax ruleset: parse error"},
      {R"({"places":2.5})", "decode tax ruleset: places: cannot read the number 2.5 as an integer"},
      {R"({"places":4294967296})", "decode tax ruleset: places: the number 4294967296 does not fit a 32-bit integer"},
      {R"({"lines":[{"rate":7.5}]})", "decode tax ruleset: lines[0].rate: cannot read a number as text"},
      {R"({"enabled":"true"})", "decode tax ruleset: enabled: cannot read a string as a boolean"},
      {R"({"registrations":[{"number":1}]})",
       "decode tax ruleset: registrations[0].number: cannot read a number as text"},
  };
  for (const auto& [json, message] : cases) {
    auto ruleset = ParseTaxRulesetWire(json);
    ASSERT_FALSE(ruleset) << json;
    // Only the start is compared, so a message may carry further detail after it.
    EXPECT_TRUE(ruleset.error().Message().starts_with(message)) << ruleset.error().Message();
  }
}

}  // namespace
}  // namespace qb::connect
