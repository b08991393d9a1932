/*
 * Turns stored setting values into what dropdowns and steppers show, through stateless functions
 * where an unknown or unset value meets a fallback instead of an error.
 */
#include "internal/ui/panels/settings/settings_choices.h"

#include <algorithm>
#include <limits>

namespace qb::settings {

int IndexOf(std::span<const Choice> choices, std::string_view value, int otherwise) {
  auto found = std::ranges::find(choices, value, &Choice::value);
  return found == choices.end() ? otherwise : static_cast<int>(found - choices.begin());
}

std::vector<std::string> Texts(std::span<const Choice> choices) {
  std::vector<std::string> texts;
  for (const Choice& choice : choices) texts.emplace_back(choice.text);
  return texts;
}

logging::Level LevelFor(std::string_view value) {
  return logging::ParseLevel(value).value_or(logging::Level::kInfo);
}

int StepperValue(std::int64_t stored, int whenUnset) {
  if (stored <= 0) return whenUnset;
  // The limit is applied in 64 bits, before the cast, so 5000000000 becomes 2147483647 instead of
  // wrapping.
  return static_cast<int>(std::min<std::int64_t>(stored, std::numeric_limits<int>::max()));
}

std::string BaseName(std::string_view path) {
  const auto slash = path.find_last_of('/');
  // A path that ends in a slash gives an empty name: "/a/b/" yields "".
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace qb::settings
