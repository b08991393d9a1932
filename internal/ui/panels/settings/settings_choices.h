#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/logging/logger.h"

// The settings screen's dropdown items and the rules that turn a stored value
// into what a control shows.
namespace qb::settings {

// One dropdown item: its text and the value stored for it.
struct Choice {
  std::string_view text;
  std::string_view value;
};

inline constexpr std::array<Choice, 2> kThemeChoices{{{"Light", "light"}, {"Dark", "dark"}}};
inline constexpr std::array<Choice, 4> kLogLevelChoices{
    {{"Debug", "debug"}, {"Info", "info"}, {"Warn", "warn"}, {"Error", "error"}}};
inline constexpr std::array<Choice, 7> kCurrencyChoices{{{"NGN", "NGN"},
                                                         {"USD", "USD"},
                                                         {"GBP", "GBP"},
                                                         {"EUR", "EUR"},
                                                         {"KES", "KES"},
                                                         {"GHS", "GHS"},
                                                         {"ZAR", "ZAR"}}};
// The spellings the configuration template documents; the print pipeline's
// own layout names differ, and nothing hands this key to it.
inline constexpr std::array<Choice, 2> kLayoutChoices{{{"Column", "column"}, {"Side-by-Side", "side-by-side"}}};

// The bounds of the two steppers and the values shown for 0 or less.
inline constexpr int kWorkersMin = 1, kWorkersMax = 16, kWorkersDefault = 2;
inline constexpr int kRetriesMin = 1, kRetriesMax = 100, kRetriesDefault = 20;

// What the logo row shows without a logo.
inline constexpr std::string_view kNoLogo = "(none)";

// The index of the item whose value is exactly `value`; `otherwise` when none is.
int IndexOf(std::span<const Choice> choices, std::string_view value, int otherwise);

// A dropdown's items as texts.
std::vector<std::string> Texts(std::span<const Choice> choices);

// The logger's level for a Log Level value, in any case; anything else is info.
logging::Level LevelFor(std::string_view value);

// A stepper's value from the stored number: `whenUnset` for 0 or less, the
// number itself otherwise, however far above the stepper's maximum.
int StepperValue(std::int64_t stored, int whenUnset);

// The last component of a path ("" stays "").
std::string BaseName(std::string_view path);

}  // namespace qb::settings
