/*
 * Exercises the history through its public calls and the shortcut table through HistoryStepFor.
 * The history tests record a short run of IDs, step along it, and compare the entries, the
 * position and what each step returns. The shortcut test runs a table of key events, once as a
 * press and once as a release. No window or key source is needed, since both parts work on plain
 * values.
 */
#include "internal/ui/shell/navigation/nav_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/ui/shell/navigation/history_keys.h"

namespace qb::shell {
namespace {

using Entries = std::vector<std::string>;

// Copies the deque into a vector so that it can be compared with a braced list of IDs.
Entries EntriesOf(const NavHistory& h) { return {h.Entries().begin(), h.Entries().end()}; }

NavHistory Recorded(std::initializer_list<std::string_view> ids) {
  NavHistory h;
  for (std::string_view id : ids) h.Record(id);
  return h;
}

TEST(NavHistoryTest, GoingBackThenOpeningAnotherDropsTheEntriesAhead) {
  NavHistory h = Recorded({"dashboard", "printers", "job_history", "settings"});
  EXPECT_EQ(h.Back(), "job_history");
  EXPECT_EQ(h.Back(), "printers");
  // Two steps back left the position at 1, so the resize keeps two entries and the new one lands
  // at index 2.
  h.Record("scale");
  EXPECT_EQ(EntriesOf(h), (Entries{"dashboard", "printers", "scale"}));
  EXPECT_EQ(h.Position(), 2);
  EXPECT_EQ(h.Forward(), std::nullopt);
  EXPECT_EQ(h.Back(), "printers");
}

TEST(NavHistoryTest, StepsStopAtEitherEndAndAddNothing) {
  NavHistory empty;
  EXPECT_EQ(empty.Back(), std::nullopt);
  EXPECT_EQ(empty.Forward(), std::nullopt);
  EXPECT_EQ(empty.Position(), -1);

  NavHistory h = Recorded({"dashboard", "printers"});
  // Recording leaves the position on the newest entry, so there is nothing ahead yet.
  EXPECT_EQ(h.Forward(), std::nullopt);
  EXPECT_EQ(h.Back(), "dashboard");
  EXPECT_EQ(h.Back(), std::nullopt);
  // The refused step must leave the position alone; if it still moved, the Forward below would
  // return the wrong entry.
  EXPECT_EQ(h.Position(), 0);
  EXPECT_EQ(h.Forward(), "printers");
  EXPECT_EQ(h.Forward(), std::nullopt);
  EXPECT_EQ(EntriesOf(h), (Entries{"dashboard", "printers"}));
}

TEST(NavHistoryTest, TheCurrentEntryShownAgainAddsNone) {
  NavHistory h = Recorded({"dashboard", "printers", "printers"});
  EXPECT_EQ(EntriesOf(h), (Entries{"dashboard", "printers"}));
  // An earlier entry is not the current one: it is added again.
  h.Record("dashboard");
  EXPECT_EQ(EntriesOf(h), (Entries{"dashboard", "printers", "dashboard"}));
  // After going back the entries ahead still go first.
  EXPECT_EQ(h.Back(), "printers");
  // The position is 1 of three entries: the cut leaves two, then the match with the current entry
  // returns before anything is added. With those two checks swapped, the last "dashboard" would
  // survive.
  h.Record("printers");
  EXPECT_EQ(EntriesOf(h), (Entries{"dashboard", "printers"}));
  EXPECT_EQ(h.Position(), 1);
}

TEST(NavHistoryTest, KeepsTheLatestTwoHundredEntries) {
  NavHistory h;
  // Entries "0" to "49" fall off the front, one for each record past the 200th, which leaves "50"
  // to "249".
  for (int i = 0; i < 250; ++i) h.Record(std::to_string(i));
  ASSERT_EQ(h.Entries().size(), NavHistory::kMaxEntries);
  EXPECT_EQ(h.Entries().front(), "50");
  EXPECT_EQ(h.Entries().back(), "249");
  EXPECT_EQ(h.Position(), 199);
  std::optional<std::string> step;
  int steps = 0;
  // Ends on the first empty result, so step holds the last entry reached: 199 moves lead from
  // index 199 down to 0.
  while (auto back = h.Back()) {
    step = back;
    ++steps;
  }
  EXPECT_EQ(steps, 199);
  EXPECT_EQ(step, "50");
}

TEST(HistoryKeysTest, EachFilterTakesExactlyItsModifiers) {
  using toolkit::Key;
  constexpr std::uint8_t kAlt = toolkit::kAlt, kCtrl = toolkit::kCtrl, kShift = toolkit::kShift,
                         kSuper = toolkit::kSuper, kCommand = toolkit::kCommand;
  struct Case {
    Key key;
    char32_t character;
    std::uint8_t modifiers;
    HistoryStep step;
  } cases[] = {
      {Key::kLeft, 0, kAlt, HistoryStep::kBack},
      {Key::kLeft, 0, kAlt | kShift, HistoryStep::kBack},
      {Key::kLeft, 0, kAlt | kCtrl | kShift | kSuper, HistoryStep::kBack},
      {Key::kLeft, 0, 0, HistoryStep::kNone},
      {Key::kLeft, 0, kShift | kCtrl, HistoryStep::kNone},
      {Key::kRight, 0, kAlt, HistoryStep::kForward},
      {Key::kRight, 0, kAlt | kCommand | kSuper, HistoryStep::kForward},
      {Key::kRight, 0, kSuper, HistoryStep::kNone},
      {Key::kCharacter, U'[', kCommand, HistoryStep::kBack},
      {Key::kCharacter, U'[', kCommand | kShift | kAlt | kSuper, HistoryStep::kBack},
      // Command is Ctrl here: Ctrl with Command is Command+[ itself.
      {Key::kCharacter, U'[', kCtrl | kCommand, HistoryStep::kBack},
      {Key::kCharacter, U'[', 0, HistoryStep::kNone},
      {Key::kCharacter, U'[', kAlt | kShift, HistoryStep::kNone},
      {Key::kCharacter, U']', kCommand, HistoryStep::kForward},
      {Key::kCharacter, U']', kSuper, HistoryStep::kNone},
      {Key::kCharacter, U'p', kCommand, HistoryStep::kNone},
      {Key::kBack, 0, 0, HistoryStep::kBack},
      {Key::kBack, 0, kShift, HistoryStep::kNone},
      {Key::kBack, 0, kAlt, HistoryStep::kNone},
      {Key::kUp, 0, kAlt, HistoryStep::kNone},
  };
  for (const Case& c : cases) {
    // The casts print numbers: a uint8_t would stream as a character, and char32_t has no usable
    // stream output in C++20.
    SCOPED_TRACE(::testing::Message() << "key " << int(c.key) << " char " << int(c.character) << " mods "
                                      << int(c.modifiers));
    EXPECT_EQ(HistoryStepFor({c.key, c.character, c.modifiers, true}), c.step);
    // The same key and modifiers released must do nothing, or one keystroke would step twice.
    EXPECT_EQ(HistoryStepFor({c.key, c.character, c.modifiers, false}), HistoryStep::kNone) << "a release";
  }
}

}  // namespace
}  // namespace qb::shell
