#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/jsonx/value.h"

// The store's tax rules as the backend sends them under "tax" of the store
// configuration, and as the configuration cache keeps them. The tax engine
// gives the fields their meaning.
namespace qb::connect {

// One tax rule: "rate" (a percentage as decimal text), "charge_base", "label".
struct TaxRuleLineWire {
  std::string Rate;
  std::string ChargeBase;
  std::string Label;

  bool operator==(const TaxRuleLineWire&) const = default;
};

// "jurisdiction_code", "number".
struct TaxRegistrationWire {
  std::string JurisdictionCode;
  std::string Number;

  bool operator==(const TaxRegistrationWire&) const = default;
};

struct TaxRulesetWire {
  bool Enabled = false;                            // "enabled"
  std::string HomeJurisdiction;                    // "home_jurisdiction_code"
  bool IsInclusive = false;                        // "is_inclusive"
  std::string RoundingStrategy;                    // "rounding_strategy"
  std::int32_t Places = 0;                         // "places"
  std::vector<TaxRuleLineWire> Lines;              // "lines"
  std::vector<TaxRegistrationWire> Registrations;  // "registrations"

  bool operator==(const TaxRulesetWire&) const = default;
};

// Reads the ruleset as the backend's decoder does (jsonx::ObjectReader): keys
// in any case, unknown keys ignored, missing or null members left empty; a
// member of another kind, or places beyond 32 bits, is an error.
[[nodiscard]] Result<TaxRulesetWire> ReadTaxRulesetWire(const jsonx::Value& value);
// The same from JSON text.
[[nodiscard]] Result<TaxRulesetWire> ParseTaxRulesetWire(std::string_view json);
// The ruleset as JSON text with the keys it is read from, as the
// configuration cache keeps it.
std::string EncodeTaxRulesetWire(const TaxRulesetWire& ruleset);

}  // namespace qb::connect
