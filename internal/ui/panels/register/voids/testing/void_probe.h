#pragma once

#include <string_view>

#include "internal/ui/panels/register/voids/void_ui.h"

namespace qb::register_panel {

// The void dialog's controls, for the tests that tap them.
struct VoidDialogProbe {
  static toolkit::Clickable& Reason(voidDialog& d, std::string_view code) { return d.reasonBtns_.find(code)->second; }
  static toolkit::Clickable& Confirm(voidDialog& d) { return d.confirmBtn_; }
  static toolkit::Clickable& Keep(voidDialog& d) { return d.cancelBtn_; }
  static components::TextField& Note(voidDialog& d) { return d.note_; }
  // The states taps leave it in.
  static void Pick(voidDialog& d, std::string_view code) { d.reason_ = code; }
  static void Arm(voidDialog& d, clock::SteadyTime until) { d.armedUntil_ = until; }
  static void Submitting(voidDialog& d) {
    std::lock_guard lock(d.mu_);
    d.shared_.submitting = true;
  }
};

}  // namespace qb::register_panel
