#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace qb::config {

// One configuration value. Defaults and file values keep their native type;
// values from the environment are always strings.
using Value = std::variant<std::string, std::int64_t, double, bool>;

// The configuration store: dotted keys ("section.key") to values.
using Store = std::map<std::string, Value, std::less<>>;

// The default text form of a value: strings as they are, integers in
// decimal, booleans as "true"/"false", floats in their shortest round-trip
// form with an exponent below 1e-4 and from 1e6 up ("0.9", "1e+06").
std::string TextOf(const Value& value);

// The getters' conversions; an unconvertible value gives 0 or false.
std::int64_t ToInt(const Value& value);
double ToFloat(const Value& value);
bool ToBool(const Value& value);

// Shortest round-trip text of a float in the exponent rule above.
std::string ShortestFloat(double value);

}  // namespace qb::config
