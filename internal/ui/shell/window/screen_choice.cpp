#include "internal/ui/shell/window/screen_choice.h"

#include "internal/ui/shell/navigation/app_mode.h"

namespace qb::shell {
namespace {

bool NeedsSignIn(const ScreenFacts& facts) {
  return facts.signInScreen && (!facts.signedIn || facts.signInAsked);
}
bool NeedsPairing(const ScreenFacts& facts) { return facts.pairingScreen && !facts.paired; }

}  // namespace

ScreenChoice ChooseScreen(const ScreenFacts& facts, std::string& modeChosen,
                          toolkit::FunctionRef<std::string()> takeChoice) {
  ScreenChoice choice;
  if (facts.modeScreen && modeChosen.empty() && !facts.signInAsked) {
    std::string chosen = takeChoice();
    if (chosen.empty()) {
      choice.shown = ShownScreen::kModeChoice;
      return choice;
    }
    modeChosen = std::move(chosen);
    choice.entered = true;
  }
  bool redirected = false;
  if (facts.checkoutDenied && modeChosen == kCheckoutMode) {
    modeChosen = kToolsMode;
    redirected = true;
  }
  const bool checkout = modeChosen == kCheckoutMode;
  const bool tools = modeChosen == kToolsMode;
  if (NeedsPairing(facts)) {
    choice.shown = ShownScreen::kPairing;
    return choice;
  }
  // Tools mode needs nobody signed in.
  if (!tools && NeedsSignIn(facts)) {
    choice.shown = ShownScreen::kSignIn;
    return choice;
  }
  // A chosen mode opens its first screen even when the sidebar is in it
  // already: it starts in tools mode, and a sign-out leaves it there.
  const bool chosen = facts.entryPending || choice.entered || redirected;
  if ((checkout || tools) && (facts.sidebarMode != modeChosen || chosen)) choice.enterSidebar = modeChosen;
  choice.shown = ShownScreen::kMain;
  return choice;
}

}  // namespace qb::shell
