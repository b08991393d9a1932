/*
 * Runs ChooseScreen over a table of frames and compares the screen shown, the mode left behind,
 * the sidebar request and how often the pending choice was taken. Each row starts from facts that
 * pass every gate and names just its deviations, so the order of the gates shows in rows where
 * several fail at once. ChooseScreen keeps no state of its own, so rows do not affect each other.
 */
#include "internal/ui/shell/window/screen_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qb::shell {
namespace {

constexpr auto kMode = ShownScreen::kModeChoice;
constexpr auto kPair = ShownScreen::kPairing;
constexpr auto kSign = ShownScreen::kSignIn;
constexpr auto kMain = ShownScreen::kMain;

// One frame: the facts, the entered mode and the pending choice go in, and the last three fields
// are what must come out.
struct Case {
  const char* name;
  ScreenFacts facts;
  std::string modeChosen;  // entered before the frame
  // An empty string means nothing was picked, which keeps the mode screen up.
  std::string pending;     // the mode screen's choice
  ShownScreen shown;
  std::string modeAfter;
  // nullopt means the sidebar is left alone, either because a gate is shown or because it is
  // already in the mode and nothing was just chosen.
  std::optional<std::string> enterSidebar;
};

// Every screen present, device paired, somebody signed in, sidebar in tools.
ScreenFacts All(auto&&... changes) {
  // Changes are applied left to right on this base, so All(Unpaired, SignedOut) clears two flags
  // and leaves the rest passing.
  ScreenFacts f{.modeScreen = true, .pairingScreen = true, .signInScreen = true, .paired = true, .signedIn = true,
                .sidebarMode = "tools"};
  (changes(f), ...);
  return f;
}
auto Unpaired = [](ScreenFacts& f) { f.paired = false; };
auto SignedOut = [](ScreenFacts& f) { f.signedIn = false; };
// signedIn stays true here, so the sign-in screen appears only because it was asked for.
auto StoreStep = [](ScreenFacts& f) { f.signInAsked = true; };
auto NoModeScreen = [](ScreenFacts& f) { f.modeScreen = false; };
auto NoPairing = [](ScreenFacts& f) { f.pairingScreen = false; };
auto NoSignIn = [](ScreenFacts& f) { f.signInScreen = false; };
// Moves only the sidebar; the entered mode is a separate column, so a row can make the two
// disagree.
auto InCheckout = [](ScreenFacts& f) { f.sidebarMode = "checkout"; };
// Makes the mode's first screen open even though the sidebar is already in that mode, as in the
// row for tools after pairing.
auto Pending = [](ScreenFacts& f) { f.entryPending = true; };
auto CheckoutShut = [](ScreenFacts& f) { f.checkoutDenied = true; };

TEST(ScreenChoiceTest, EachFrameShowsTheFirstGateThatHolds) {
  // In the row where checkout is chosen while shut, the choice is taken and entered, then turned
  // into "tools" before the gates run, so the main layout opens tools. In the row where the store
  // step meets no mode, the mode screen is skipped, so the pending "tools" is not taken and the
  // mode stays empty. Without a mode screen the mode can stay empty on the main layout, and the
  // sidebar is then left alone.
  const std::vector<Case> cases = {
      {"no mode yet", All(), "", "", kMode, "", std::nullopt},
      {"no mode yet, unpaired", All(Unpaired), "", "", kMode, "", std::nullopt},
      {"tools chosen: its first screen opens", All(), "", "tools", kMain, "tools", "tools"},
      {"tools chosen from checkout", All(InCheckout), "", "tools", kMain, "tools", "tools"},
      {"tools after pairing: the choice opens its screen", All(Pending), "tools", "", kMain, "tools", "tools"},
      {"tools entered before", All(), "tools", "", kMain, "tools", std::nullopt},
      {"tools, unpaired", All(Unpaired), "tools", "", kPair, "tools", std::nullopt},
      {"tools, unpaired, no pairing screen", All(Unpaired, NoPairing), "tools", "", kMain, "tools", std::nullopt},
      {"tools needs nobody signed in", All(SignedOut), "tools", "", kMain, "tools", std::nullopt},
      {"tools ignores the store step", All(StoreStep), "tools", "", kMain, "tools", std::nullopt},
      {"checkout chosen", All(), "", "checkout", kMain, "checkout", "checkout"},
      {"checkout chosen, signed out", All(SignedOut), "", "checkout", kSign, "checkout", std::nullopt},
      {"checkout, unpaired and signed out", All(Unpaired, SignedOut), "checkout", "", kPair, "checkout",
       std::nullopt},
      {"checkout, store step", All(StoreStep, InCheckout), "checkout", "", kSign, "checkout", std::nullopt},
      {"checkout chosen again", All(InCheckout), "", "checkout", kMain, "checkout", "checkout"},
      {"checkout, sidebar already there", All(InCheckout), "checkout", "", kMain, "checkout", std::nullopt},
      {"checkout without sign-in module", All(SignedOut, NoSignIn), "checkout", "", kMain, "checkout", "checkout"},
      {"checkout chosen while shut: tools opens", All(CheckoutShut), "", "checkout", kMain, "tools", "tools"},
      {"checkout entered while shut: tools opens", All(CheckoutShut, InCheckout), "checkout", "", kMain, "tools",
       "tools"},
      {"tools chosen while checkout is shut", All(CheckoutShut), "", "tools", kMain, "tools", "tools"},
      {"store step with no mode: the choice waits", All(StoreStep), "", "tools", kSign, "", std::nullopt},
      {"store step with no mode, unpaired", All(StoreStep, Unpaired), "", "", kPair, "", std::nullopt},
      {"no mode screen, signed in", All(NoModeScreen), "", "", kMain, "", std::nullopt},
      {"no mode screen, signed out", All(NoModeScreen, SignedOut), "", "", kSign, "", std::nullopt},
      {"no mode screen, unpaired", All(NoModeScreen, Unpaired), "", "", kPair, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ChooseScreen writes to the mode it is given, so each row passes a copy.
    std::string mode = c.modeChosen;
    int taken = 0;
    // The callback counts its calls because taking a choice consumes it in use, so an extra or
    // early call would matter.
    const ScreenChoice choice = ChooseScreen(c.facts, mode, [&] {
      ++taken;
      return c.pending;
    });
    EXPECT_EQ(choice.shown, c.shown);
    EXPECT_EQ(mode, c.modeAfter);
    // entered must be true exactly when the mode went from empty to set in this frame. A redirect
    // of a mode entered earlier, from checkout to tools, does not count.
    EXPECT_EQ(choice.entered, c.modeChosen.empty() && !c.modeAfter.empty());
    EXPECT_EQ(choice.enterSidebar, c.enterSidebar);
    EXPECT_EQ(taken, c.facts.modeScreen && c.modeChosen.empty() && !c.facts.signInAsked ? 1 : 0)
        << "the pending choice is taken only while it can enter a mode";
  }
}

}  // namespace
}  // namespace qb::shell
