/*
 * Turns the tax ruleset into JSON text and back. ParseTaxRulesetWire parses the text and passes
 * its root to ReadTaxRulesetWire, which also serves callers that already hold a parsed value.
 * EncodeTaxRulesetWire writes the same keys, so a cached ruleset reads back equal to the one
 * stored. A new field has to be added to both the reading and the writing side.
 */
#include "internal/modules/connect/endpoints/tax_ruleset_wire.h"

#include "internal/jsonx/document.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/connect/endpoints/endpoint_wire.h"

namespace qb::connect {
namespace {

using jsonx::ObjectReader;
using jsonx::Value;

// The rate is kept as decimal text, because a binary floating-point number could not hold a value
// such as 0.1 exactly.
Status readRule(const Value& value, const std::string& path, TaxRuleLineWire& rule) {
  ObjectReader r(value, path);
  r.Text("rate", rule.Rate);
  r.Text("charge_base", rule.ChargeBase);
  r.Text("label", rule.Label);
  return r.Outcome();
}

Status readRegistration(const Value& value, const std::string& path, TaxRegistrationWire& registration) {
  ObjectReader r(value, path);
  r.Text("jurisdiction_code", registration.JurisdictionCode);
  r.Text("number", registration.Number);
  return r.Outcome();
}

}  // namespace

Result<TaxRulesetWire> ReadTaxRulesetWire(const Value& value) {
  TaxRulesetWire ruleset;
  ObjectReader r(value);
  r.Bool("enabled", ruleset.Enabled);
  r.Text("home_jurisdiction_code", ruleset.HomeJurisdiction);
  r.Bool("is_inclusive", ruleset.IsInclusive);
  r.Text("rounding_strategy", ruleset.RoundingStrategy);
  // Read as 32 bits to match the field: 2147483648 is an error and does not wrap to a negative
  // number.
  r.Int32("places", ruleset.Places);
  r.List("lines", ruleset.Lines, readRule);
  r.List("registrations", ruleset.Registrations, readRegistration);
  // The reader is asked once, after all members, so a problem in any of them discards the ruleset
  // instead of returning it half filled.
  if (Status read = r.Outcome(); !read) return FailWrap(read.error(), "decode tax ruleset");
  return ruleset;
}

Result<TaxRulesetWire> ParseTaxRulesetWire(std::string_view json) {
  auto document = jsonx::Parse(json);
  if (!document) return FailWrap(document.error(), "decode tax ruleset");
  // The ruleset owns its strings and vectors, so it stays valid after the parsed document is
  // destroyed on return.
  return ReadTaxRulesetWire(document->Root());
}

// Writes every key, including empty text and empty lists, so a default ruleset still has
// "lines":[] and "registrations":[].
std::string EncodeTaxRulesetWire(const TaxRulesetWire& ruleset) {
  jsonx::Writer out;
  out.BeginObject();
  WriteBool(out, "enabled", ruleset.Enabled);
  WriteText(out, "home_jurisdiction_code", ruleset.HomeJurisdiction);
  WriteBool(out, "is_inclusive", ruleset.IsInclusive);
  WriteText(out, "rounding_strategy", ruleset.RoundingStrategy);
  out.Key("places");
  out.Int(ruleset.Places);
  out.Key("lines");
  out.BeginArray();
  // Rules keep their order in the array, which matters because comparing two rulesets compares
  // their lines position by position.
  for (const TaxRuleLineWire& rule : ruleset.Lines) {
    out.BeginObject();
    WriteText(out, "rate", rule.Rate);
    WriteText(out, "charge_base", rule.ChargeBase);
    WriteText(out, "label", rule.Label);
    out.EndObject();
  }
  out.EndArray();
  out.Key("registrations");
  out.BeginArray();
  for (const TaxRegistrationWire& registration : ruleset.Registrations) {
    out.BeginObject();
    WriteText(out, "jurisdiction_code", registration.JurisdictionCode);
    WriteText(out, "number", registration.Number);
    out.EndObject();
  }
  out.EndArray();
  out.EndObject();
  return out.Take();
}

}  // namespace qb::connect
