#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "internal/ui/toolkit/function_ref.h"

namespace qb::shell {

enum class ShownScreen : std::uint8_t { kModeChoice, kPairing, kSignIn, kMain };

// What a frame knows when it chooses its screen.
struct ScreenFacts {
  bool modeScreen = false;     // the mode choice screen exists
  bool pairingScreen = false;  // the pairing screen exists
  bool signInScreen = false;   // the sign-in screen and the sign-in module exist
  bool paired = false;
  bool signedIn = false;
  bool signInAsked = false;  // the sign-in screen, though somebody is signed in
  std::string sidebarMode;
  // A mode was chosen on the mode screen whose first screen has not opened
  // yet (a gate stood in the way).
  bool entryPending = false;
  // The signed-in staff member's permissions shut checkout mode.
  bool checkoutDenied = false;
};

struct ScreenChoice {
  ShownScreen shown = ShownScreen::kMain;
  // The mode screen's choice was entered this frame: draw again.
  bool entered = false;
  // The main layout enters the mode: set the sidebar to it and open the
  // mode's first screen. So it does after a choice on the mode screen, and
  // whenever the sidebar shows the other mode.
  std::optional<std::string> enterSidebar;
};

// Each frame, in this order: the mode choice while no mode is entered (its
// pending choice, taken through `takeChoice`, enters the mode; checkout
// gives way to tools when it is shut); the pairing screen while the device
// is unpaired; in checkout mode the sign-in screen while nobody is signed
// in or it is asked for; else the main layout. `modeChosen` is the entered
// mode, "" for none.
ScreenChoice ChooseScreen(const ScreenFacts& facts, std::string& modeChosen,
                          toolkit::FunctionRef<std::string()> takeChoice);

}  // namespace qb::shell
