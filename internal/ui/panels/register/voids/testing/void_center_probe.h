#pragma once

#include <string>
#include <string_view>

#include "internal/ui/panels/register/voids/void_center.h"

namespace qb::register_panel {

// The centre's controls, for the tests that tap them, and the states taps
// and decisions leave it in, for the scenes that show them.
struct VoidCenterProbe {
  static toolkit::Clickable& Strip(voidCenter& c) { return c.stripBtn_; }
  static toolkit::Clickable& Close(voidCenter& c) { return c.closeBtn_; }
  // A row's button by void id; none while the row is not drawn.
  static toolkit::Clickable* Approve(voidCenter& c, std::string_view id) { return find(c.approveBtns_, id); }
  static toolkit::Clickable* Reject(voidCenter& c, std::string_view id) { return find(c.rejectBtns_, id); }
  static toolkit::Clickable* Withdraw(voidCenter& c, std::string_view id) { return find(c.withdrawBtns_, id); }
  static void Arm(voidCenter& c, std::string_view action, std::string_view id, clock::SteadyTime until) {
    c.armed_ = std::string(action) + "|" + std::string(id);
    c.armedUntil_ = until;
  }
  static void SetBusy(voidCenter& c, const std::string& id) { c.setBusy(id, true); }
  static void SetErr(voidCenter& c, const std::string& id, std::string text) { c.setErr(id, std::move(text)); }

 private:
  template <typename Buttons>
  static toolkit::Clickable* find(Buttons& buttons, std::string_view id) {
    auto found = buttons.find(id);
    return found == buttons.end() ? nullptr : &found->second;
  }
};

}  // namespace qb::register_panel
