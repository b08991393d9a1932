/*
 * Encodes and decodes the JSON text that ties an lp job to its queue. Decoding parses the text,
 * passes the id through validCUPSRef to check the queue and read the job number, then tests the
 * document against kJobNamePrefix. Each refusal of a reference gives the same message, whichever
 * check failed. The functions share no mutable state and can be called in any order.
 */
#include "internal/modules/print/drivers/cups_ref.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace qb::print {
namespace {

const char* const kInvalidRef = "invalid print job reference";

// The unsigned type matters: bytes from 0x80 up, as in the UTF-8 of "Küche", would be negative as
// signed char and fall under 0x20.
bool ForbiddenInAddress(unsigned char c) {
  return c <= 0x20 || c == 0x7f || c == '/' || c == '#';
}

// A decimal integer with an optional sign, the whole text.
std::optional<std::int64_t> ParseDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(INT64_MAX);
  // The negative range reaches one further: 9223372036854775808 passes only after a minus sign,
  // and is then returned as INT64_MIN because its positive form does not fit.
  if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  if (!negative) return static_cast<std::int64_t>(magnitude);
  return magnitude == kMax + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
}

}  // namespace

[[nodiscard]] Status checkPrinterAddress(std::string_view address) {
  bool bad = address.empty() || address.front() == '-';
  for (unsigned char c : address) bad = bad || ForbiddenInAddress(c);
  if (bad) return Fail("invalid printer address");
  return Ok();
}

std::string encodeCUPSRef(std::string_view id, std::string_view document) {
  nlohmann::ordered_json ref;
  ref["id"] = std::string(id);
  ref["document"] = std::string(document);
  // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default handler
  // would throw.
  return ref.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::int64_t> validCUPSRef(std::string_view address, std::string_view id) {
  if (id.starts_with('-') || !id.starts_with(address)) return std::nullopt;
  // Cutting by the address length, not at a hyphen, lets queue names hold hyphens: "Front-Desk-9"
  // leaves "-9".
  std::string_view rest = id.substr(address.size());
  if (!rest.starts_with('-')) return std::nullopt;
  auto number = ParseDecimal(rest.substr(1));
  if (!number || *number < 1) return std::nullopt;
  return number;
}

[[nodiscard]] Result<CUPSJobRef> decodeCUPSRef(std::string_view address, std::string_view ref) {
  auto parsed = nlohmann::json::parse(ref, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return Fail(kInvalidRef);
  CUPSJobRef decoded;
  for (auto [key, field] : {std::pair{"id", &decoded.id}, std::pair{"document", &decoded.document}}) {
    auto member = parsed.find(key);
    // A missing or null member stays empty, which the id or document check below refuses.
    if (member == parsed.end() || member->is_null()) continue;
    if (!member->is_string()) return Fail(kInvalidRef);
    *field = member->get<std::string>();
  }
  auto number = validCUPSRef(address, decoded.id);
  if (!number) return Fail(kInvalidRef);
  if (!decoded.document.starts_with(kJobNamePrefix) || decoded.document.size() == kJobNamePrefix.size()) {
    return Fail(kInvalidRef);
  }
  decoded.number = *number;
  return decoded;
}

}  // namespace qb::print
