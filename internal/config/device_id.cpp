/*
 * Reads the device ID straight from the file's text and gives an empty string whenever a check on
 * its length, quotes or characters fails.
 */
#include "internal/config/device_id.h"

#include <algorithm>
#include <string_view>

#include "internal/config/toml_edit.h"
#include "internal/fsx/files.h"

namespace qb::config {
namespace {

constexpr std::size_t kDeviceIDLength = 26;

bool IsIDCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string extractDeviceID(const std::string& path) {
  auto text = fsx::ReadFile(path);
  if (!text) return "";
  auto value = findTOMLValue(*text, "app", "device_id");
  // The value still carries its quotes, so a 26-character ID must come as 28 characters.
  if (!value || value->size() != kDeviceIDLength + 2) return "";
  char quote = value->front();
  if ((quote != '"' && quote != '\'') || value->back() != quote) return "";
  std::string_view id = value->substr(1, kDeviceIDLength);
  if (!std::all_of(id.begin(), id.end(), IsIDCharacter)) return "";
  return std::string(id);
}

}  // namespace qb::config
