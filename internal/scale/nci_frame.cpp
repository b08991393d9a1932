/*
 * Turns one raw scale reply into a WeightReading. parseNCIFrame strips the framing bytes, splits
 * the rest at white space and takes value, unit and status by position. Too few fields or a bad
 * number end in a failure that quotes the input; the unit and status are mapped and cannot fail.
 */
#include "internal/scale/nci_frame.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "internal/base/text.h"
#include "internal/utf8/quote.h"

namespace qb::scale {
namespace {

constexpr std::string_view kFrameEdges = "\x02\x03\r\n ";
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

// The views point into `text`, so they hold only while the frame's buffer lives. A run of white
// space is one break, so no field is empty.
std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  while (true) {
    const std::size_t start = text.find_first_not_of(kWhiteSpace);
    if (start == std::string_view::npos) return fields;
    text.remove_prefix(start);
    const std::size_t end = std::min(text.find_first_of(kWhiteSpace), text.size());
    fields.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
}

// STX and ETX are not white space to Fields: left on, "\x02+001.250" would fail as a number.
std::string_view TrimEdges(std::string_view text) {
  const std::size_t start = text.find_first_not_of(kFrameEdges);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kFrameEdges) - start + 1);
}

Result<double> ParseValue(std::string_view field) {
  std::string_view number = field;
  // from_chars takes a leading minus but no plus, so "+001.250" is read from "001.250".
  if (number.starts_with('+')) number.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) {
    return Fail(fmt::format("malformed NCI value {}: value out of range", utf8::Quote(field)));
  }
  // "1.2.3" stops after 1.2 without an error; the end position gives it away.
  if (error != std::errc() || end != number.data() + number.size()) {
    return Fail(fmt::format("malformed NCI value {}: invalid syntax", utf8::Quote(field)));
  }
  // from_chars reads "NaN" and "inf" without an error.
  if (!std::isfinite(value)) return Fail(fmt::format("malformed NCI value: NaN/Inf rejected ({})", utf8::Quote(field)));
  return value;
}

std::string UnitOf(std::string_view field) {
  std::string unit = AsciiLower(field);
  if (unit == "lb" || unit == "kg" || unit == "oz") return unit;
  return "g";
}

}  // namespace

std::string mapNCIStatus(std::string_view status) {
  const std::string upper = AsciiUpper(status);
  if (upper == "S") return std::string(kStatusStable);
  if (upper == "U") return std::string(kStatusUnderCapacity);
  if (upper == "Z") return std::string(kStatusZero);
  if (upper == "O") return std::string(kStatusOverCapacity);
  return std::string(kStatusMotion);
}

Result<WeightReading> parseNCIFrame(std::string_view frame) {
  const std::vector<std::string_view> fields = Fields(TrimEdges(frame));
  if (fields.size() < 3) return Fail(fmt::format("malformed NCI frame: {}", utf8::Quote(frame)));
  auto value = ParseValue(fields[0]);
  if (!value) return Fail(value.error());
  return WeightReading{.Value = *value, .Unit = UnitOf(fields[1]), .Status = mapNCIStatus(fields[2])};
}

}  // namespace qb::scale
