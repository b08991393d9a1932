#pragma once

#include <string>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

// The screens that stand before the main layout, as the window sees them:
// only what it calls of each.
namespace qb::shell {

class ModeChoiceScreen {
 public:
  virtual ~ModeChoiceScreen() = default;
  // The mode chosen since the last call ("checkout" or "tools"), or "";
  // taking it clears it.
  virtual std::string Chosen() = 0;
  // Forgets the choice and its remembered flag, so the screen asks again.
  virtual void Reset() = 0;
  virtual toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) = 0;
};

class PairingScreen {
 public:
  virtual ~PairingScreen() = default;
  virtual toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) = 0;
};

class SignInScreen {
 public:
  virtual ~SignInScreen() = default;
  // Opens on the store step, for a staff member already signed in.
  virtual void ShowStoreSelector() = 0;
  // Back to the first step, as after a sign-out.
  virtual void Reset() = 0;
  virtual toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) = 0;
};

}  // namespace qb::shell
