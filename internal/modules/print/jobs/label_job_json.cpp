/*
 * Turns a label job's payload and size into JSON text and back. Encoding writes the keys in a
 * fixed order and returns an exception as a failed Result. Decoding starts from a default struct
 * and overwrites the fields whose key and value type fit, so it has no error to report.
 */
#include "internal/modules/print/jobs/label_job_json.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "internal/base/text.h"
#include "internal/base64/base64.h"
#include "internal/modules/print/receipt/receipt_json.h"

namespace qb::print {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A value of another type, null included, leaves `out` as it was, so the struct's default stays.
void ReadText(const json& value, std::string& out) {
  if (value.is_string()) out = value.get<std::string>();
}

std::optional<json> ParseObject(std::string_view text) {
  // With exceptions turned off, malformed text comes back as a discarded value, which the next
  // line tests.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

}  // namespace

[[nodiscard]] Result<std::string> EncodeLabelPayload(const LabelPayload& payload) {
  try {
    ordered_json doc;
    // Parsed again so that it nests as an object and not as quoted text; a parse failure throws
    // into the catch below.
    doc["_print"] = ordered_json::parse(ToJSON(payload.Attribution));
    doc["ProductName"] = payload.ProductName;
    doc["Price"] = payload.Price;
    doc["Description"] = payload.Description;
    // An empty logo is stored as null, which the decoder skips, so it reads back as empty.
    doc["LogoImage"] = payload.LogoImage.empty() ? ordered_json(nullptr) : ordered_json(base64::Encode(payload.LogoImage));
    doc["BarcodeType"] = payload.BarcodeType;
    doc["BarcodeData"] = payload.BarcodeData;
    doc["BatchNumber"] = payload.BatchNumber;
    doc["PrintDate"] = payload.PrintDate;
    // By default dump throws on invalid UTF-8; `replace` writes U+FFFD instead, so odd text does
    // not stop the encoding.
    return doc.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

[[nodiscard]] Result<std::string> EncodeLabelSpec(const LabelSpec& spec) {
  try {
    ordered_json doc;
    doc["WidthMM"] = spec.WidthMM;
    doc["HeightMM"] = spec.HeightMM;
    doc["DPI"] = spec.DPI;
    doc["Layout"] = spec.Layout;
    return doc.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

LabelPayload DecodeLabelPayload(std::string_view text) {
  LabelPayload payload;
  auto doc = ParseObject(text);
  if (!doc) return payload;
  // Keys come in byte order, so of "Price" and "price" in one object the lowercase one is read
  // last and wins.
  for (const auto& [key, value] : doc->items()) {
    const std::string name = AsciiLower(key);
    if (name == "_print") {
      if (value.is_object()) {
        if (auto attribution = ParseAttribution(value.dump(-1, ' ', false, json::error_handler_t::replace))) {
          payload.Attribution = std::move(*attribution);
        }
      }
    } else if (name == "productname") {
      ReadText(value, payload.ProductName);
    } else if (name == "price") {
      ReadText(value, payload.Price);
    } else if (name == "description") {
      ReadText(value, payload.Description);
    } else if (name == "logoimage") {
      if (value.is_string()) payload.LogoImage = base64::Decode(value.get<std::string>()).value_or(std::vector<std::uint8_t>{});
    } else if (name == "barcodetype") {
      ReadText(value, payload.BarcodeType);
    } else if (name == "barcodedata") {
      ReadText(value, payload.BarcodeData);
    } else if (name == "batchnumber") {
      ReadText(value, payload.BatchNumber);
    } else if (name == "printdate") {
      ReadText(value, payload.PrintDate);
    }
  }
  return payload;
}

LabelSpec DecodeLabelSpec(std::string_view text) {
  LabelSpec spec;
  auto doc = ParseObject(text);
  if (!doc) return spec;
  for (const auto& [key, value] : doc->items()) {
    const std::string name = AsciiLower(key);
    if (name == "widthmm" && value.is_number()) {
      spec.WidthMM = value.get<double>();
    } else if (name == "heightmm" && value.is_number()) {
      spec.HeightMM = value.get<double>();
    } else if (name == "dpi" && value.is_number_integer()) {
      // A value such as 203.0 is not an integer and never gets here; 3000000000 does, but does not
      // fit a 32-bit int and leaves the default.
      const auto dpi = value.get<std::int64_t>();
      if (std::in_range<int>(dpi)) spec.DPI = static_cast<int>(dpi);
    } else if (name == "layout") {
      ReadText(value, spec.Layout);
    }
  }
  return spec;
}

}  // namespace qb::print
