/*
 * Turns a key event into a history step by running it through a fixed table of filters; a release
 * or an event that no filter takes gives kNone.
 */
#include "internal/ui/shell/navigation/history_keys.h"

namespace qb::shell {
namespace {

using toolkit::Key;

struct KeyFilter {
  Key key;
  char32_t character;  // for Key::kCharacter
  std::uint8_t required;
  std::uint8_t allowed;
  HistoryStep step;
};

constexpr std::uint8_t kArrowExtras = toolkit::kCtrl | toolkit::kCommand | toolkit::kShift | toolkit::kSuper;
constexpr std::uint8_t kBracketExtras = toolkit::kShift | toolkit::kAlt | toolkit::kSuper;

constexpr KeyFilter kFilters[] = {
    {Key::kLeft, 0, toolkit::kAlt, kArrowExtras, HistoryStep::kBack},
    {Key::kRight, 0, toolkit::kAlt, kArrowExtras, HistoryStep::kForward},
    {Key::kCharacter, U'[', toolkit::kCommand, kBracketExtras, HistoryStep::kBack},
    {Key::kCharacter, U']', toolkit::kCommand, kBracketExtras, HistoryStep::kForward},
    {Key::kBack, 0, 0, 0, HistoryStep::kBack},
};

// The modifiers split in two: the required bits must all be down, and what is left over must lie
// within the allowed bits. Alt+Shift+Left leaves kShift, which kArrowExtras holds, so it goes
// back; Back with Shift leaves kShift against an allowed set of 0, so it is refused.
bool Matches(const KeyFilter& filter, const toolkit::KeyEvent& key) {
  if (key.key != filter.key || (key.key == Key::kCharacter && key.character != filter.character)) return false;
  const std::uint8_t extra = key.modifiers & ~filter.required;
  return (key.modifiers & filter.required) == filter.required && (extra & ~filter.allowed) == 0;
}

}  // namespace

HistoryStep HistoryStepFor(const toolkit::KeyEvent& key) {
  if (!key.pressed) return HistoryStep::kNone;
  for (const KeyFilter& filter : kFilters) {
    if (Matches(filter, key)) return filter.step;
  }
  return HistoryStep::kNone;
}

}  // namespace qb::shell
