/*
 * Reads catalogue records with nlohmann's parser and turns its exceptions into failed results. The
 * small member readers share one rule: missing or null gives a default, while a wrong kind throws.
 * They must therefore run under a handler for json::exception, as DecodeRecord and
 * DecodeOptionGroups provide.
 */
#include "internal/modules/checkout/catalog/catalog_json.h"

#include <nlohmann/json.hpp>

#include "internal/jsonx/value.h"

namespace qb::checkout::catalog_json {

using nlohmann::json;

Status DecodeRecord(const jsonx::Value& record, const std::function<void(const json&)>& decode) {
  try {
    // The record's text is parsed again because `decode` works on nlohmann's type. The try block
    // spans both steps, so a type_error thrown inside `decode` also ends up as a failed Status.
    decode(json::parse(record.Raw()));
  } catch (const json::exception& failure) {
    return Fail(failure.what());
  }
  return Ok();
}

std::string Text(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return {};
  if (found->is_number()) return found->dump();
  return found->get<std::string>();
}

bool Flag(const json& object, const char* key) {
  auto found = object.find(key);
  // Only JSON true and false pass get<bool>: a 1 or a "true" throws.
  return found != object.end() && !found->is_null() && found->get<bool>();
}

std::int64_t Integer(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return 0;
  // A fractional number is cut, so 2.7 gives 2; text such as "2" throws.
  return found->get<std::int64_t>();
}

bool AllowFractions(const json& item, const std::string& product_type) {
  auto sent = item.find("allow_fractions");
  if (sent == item.end() || sent->is_null()) return fractionsAllowedByDefault(product_type);
  return sent->get<bool>();
}

namespace {

ProductOption DecodeOption(const json& object) {
  return ProductOption{.ID = Text(object, "id"),
                       .Name = Text(object, "name"),
                       .Description = Text(object, "description"),
                       .Price = Text(object, "price"),
                       .Available = Flag(object, "available"),
                       .TrackStock = Flag(object, "track_stock"),
                       .AvailableStock = Text(object, "available_stock"),
                       .LinkedProductID = Text(object, "linked_product_id")};
}

}  // namespace

Result<std::vector<ProductOptionGroup>> DecodeOptionGroups(const std::string& text) {
  std::vector<ProductOptionGroup> groups;
  try {
    const json object = json::parse(text);
    if (!object.is_object()) return Fail("options are not a JSON object");
    for (const auto& [key, value] : object.items()) {
      // One malformed group fails the whole product, so a caller never gets part of the options.
      if (!value.is_object()) return Fail("option group " + key + " is not a JSON object");
      ProductOptionGroup group{.ID = Text(value, "id"),
                               .Name = Text(value, "name"),
                               .Description = Text(value, "description"),
                               .Required = Flag(value, "required"),
                               .MinSelect = Integer(value, "min_select"),
                               .MaxSelect = Integer(value, "max_select"),
                               .Options = {}};
      if (group.ID.empty()) group.ID = key;
      // A group whose options are missing or null is kept with an empty list.
      if (auto options = value.find("options"); options != value.end() && !options->is_null()) {
        for (const auto& option : *options) group.Options.push_back(DecodeOption(option));
      }
      groups.push_back(std::move(group));
    }
  } catch (const json::exception& failure) {
    return Fail(failure.what());
  }
  // The groups arrive in key order and leave in name order, compared byte by byte, so "Size" comes
  // before "colour". The sort is not stable: groups with equal names may come in either order.
  std::ranges::sort(groups, {}, &ProductOptionGroup::Name);
  return groups;
}

}  // namespace qb::checkout::catalog_json
