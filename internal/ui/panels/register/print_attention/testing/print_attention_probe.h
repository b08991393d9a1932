#pragma once

#include <string_view>

#include "internal/ui/panels/register/print_attention/print_attention.h"

namespace qb::register_panel {

// The area's buttons, for the tests that tap them; none while not drawn.
struct PrintAttentionProbe {
  static toolkit::Clickable* Print(printAttention& a, std::string_view id) { return find(a.printBtns_, id); }
  static toolkit::Clickable* Dismiss(printAttention& a, std::string_view id) { return find(a.dismissBtns_, id); }
  static toolkit::Clickable* CloseAlert(printAttention& a, std::string_view jobID) {
    return find(a.alertBtns_, jobID);
  }

 private:
  static toolkit::Clickable* find(printAttention::Buttons& buttons, std::string_view id) {
    auto found = buttons.find(id);
    return found == buttons.end() ? nullptr : &found->second;
  }
};

}  // namespace qb::register_panel
