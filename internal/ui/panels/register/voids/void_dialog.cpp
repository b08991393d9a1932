// The void dialog's state machine and drawing: reason, note, what the cancel
// does, and the two taps that commit it.
#include <array>
#include <chrono>
#include <utility>

#include "internal/modules/checkout/voids/requests/void_policy.h"
#include "internal/modules/checkout/voids/texts/void_reasons.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/layout/dialog.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/layout/rows.h"
#include "internal/ui/panels/register/voids/void_ui.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/utf8/letter_case.h"
#include "internal/utf8/utf8.h"
#include "internal/utf8/white_space.h"

namespace qb::register_panel {
namespace {

constexpr float kVoidDialogWidthDp = 520;
// Background work ends a dialog with this instead of an error line.
constexpr std::string_view kDoneSentinel = "done";
// What the dialog says of a void sent whose answer never came, a line each.
constexpr std::array<std::string_view, 2> kUnconfirmedLines{"The server has not confirmed this void yet.",
                                                            "It will be checked again."};

}  // namespace

// A success gives empty text, which setError and the drawing take as no error line.
std::string plainVoidError(const Status& status) { return status ? "" : plainVoidError(status.error()); }

// Turns an error into a line for the till. Only the first letter changes, so "context deadline
// exceeded" becomes "Context deadline exceeded", and a blank message gets a general sentence in
// its place.
std::string plainVoidError(const Error& error) {
  const std::string_view text = utf8::TrimWhiteSpace(error.Message());
  if (text.empty()) return "Something went wrong. Try again.";
  std::size_t next = 0;
  // NextRune moves next past the whole first character, so the substr below starts on a character
  // boundary even when that character takes several bytes.
  const char32_t first = utf8::NextRune(text, next);
  std::string head;
  utf8::AppendRune(head, first);
  return utf8::UpperEachRune(head) + std::string(text.substr(next));
}

bool isManagerRole(std::string_view role) { return checkout::isManagerRank(role); }

voidDialog::voidDialog(VoidHost host) : host_(std::move(host)) {
  // One button for each reason code, made once. layoutContent looks buttons up by code without
  // checking for a miss, so this must cover the same list it draws.
  for (const checkout::VoidReason& reason : checkout::VoidReasons()) reasonBtns_.try_emplace(std::string(reason.Code));
  note_.Hint = "Note";
  note_.Editor.SetSingleLine(true);
}

std::shared_ptr<voidDialog> newVoidDialog(VoidHost host) { return std::make_shared<voidDialog>(std::move(host)); }

// Starts a fresh opening and returns its generation. Background work hands that number back to
// SetPreview, Fail, Unconfirmed or Done, which ignore an outcome from an earlier opening.
std::uint64_t voidDialog::Open(std::string title, std::string confirmLabel, ConfirmFunc onConfirm) {
  open_ = true;
  title_ = std::move(title);
  confirmLbl_ = std::move(confirmLabel);
  onConfirm_ = std::move(onConfirm);
  reason_.clear();
  note_.Editor.SetText("");
  armedUntil_ = {};
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mu_);
    // The new number and the cleared state go in under one lock, so a late outcome sees either the
    // old opening whole or the new one, never a mix.
    generation = ++gen_;
    shared_ = Shared{.preview = {}, .needsApproval = false, .checking = true, .submitting = false,
                     .unconfirmed = false, .errMsg = {}};
  }
  redraw();
  return generation;
}

std::uint64_t voidDialog::generation() const {
  std::lock_guard lock(mu_);
  return gen_;
}

// Ends the "Checking…" stage. A preview for an earlier opening is dropped whole, approval flag
// included.
void voidDialog::SetPreview(std::uint64_t generation, std::vector<std::string> lines, bool needsApproval) {
  {
    std::lock_guard lock(mu_);
    if (generation != gen_) return;
    shared_.preview = std::move(lines);
    shared_.needsApproval = needsApproval;
    shared_.checking = false;
  }
  redraw();
}

void voidDialog::Fail(std::uint64_t generation, std::string message) {
  {
    std::lock_guard lock(mu_);
    if (generation == gen_) {
      // With submitting cleared the buttons act again, and the chosen reason and note stay for
      // another attempt.
      shared_.submitting = false;
      shared_.errMsg = std::move(message);
    }
  }
  redraw();
}

void voidDialog::Unconfirmed(std::uint64_t generation) {
  {
    std::lock_guard lock(mu_);
    if (generation == gen_) {
      shared_.submitting = false;
      // Stays set until the next Open. handleInput then ignores the reasons and the confirm
      // button, so the same void cannot be sent twice from this opening.
      shared_.unconfirmed = true;
      shared_.errMsg.clear();
    }
  }
  redraw();
}

void voidDialog::Done(std::uint64_t generation) {
  {
    std::lock_guard lock(mu_);
    if (generation == gen_) {
      shared_.submitting = false;
      // Done can come from background work, while open_ is used without the lock. So it only
      // leaves a mark here, and the next Layout does the closing.
      shared_.errMsg = kDoneSentinel;
    }
  }
  redraw();
}

void voidDialog::redraw() const {
  if (host_.window != nullptr) host_.window->RequestRedraw();
}

// Resetting armedUntil_ to {} puts it at the clock's epoch, which disarms. At the exact end of the
// window it already counts as lapsed.
bool voidDialog::armed() const { return host_.clock->SteadyNow() < armedUntil_; }

void voidDialog::setError(std::string message) {
  std::lock_guard lock(mu_);
  shared_.errMsg = std::move(message);
}

// Each frame copies the shared state under the lock, handles input, copies again and draws from
// the copy, so the lock is not held during input or drawing.
toolkit::Dimensions voidDialog::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  if (!open_) return {};
  Shared state;
  {
    std::lock_guard lock(mu_);
    if (shared_.errMsg == kDoneSentinel) {
      shared_.errMsg.clear();
      open_ = false;
      return {};
    }
    state = shared_;
  }
  handleInput(ctx, state);
  if (!open_) return {};
  {
    std::lock_guard lock(mu_);
    // The input may just have set submitting or an error. The second copy shows that in this same
    // frame.
    state = shared_;
  }
  return components::DialogTransition(ctx, theme, kVoidDialogWidthDp, 1,
                                      [&](toolkit::Context& c) { return layoutContent(c, theme, state); });
}

void voidDialog::handleInput(toolkit::Context& ctx, const Shared& state) {
  // Once sent, whether answered or not, the choice stands.
  const bool sent = state.submitting || state.unconfirmed;
  for (auto& [code, button] : reasonBtns_) {
    // Every click is read, so that none waits for the end of the sending.
    if (button.Clicks(ctx) > 0 && !sent) {
      reason_ = code;
      // Any tap on a reason disarms, even on the one already chosen, so the second confirming tap
      // always follows the last choice.
      armedUntil_ = {};
    }
  }
  // Both buttons are read before the return below, so taps made during sending are used up and do
  // not act later.
  const bool keep = cancelBtn_.Clicks(ctx) > 0;
  const bool confirmed = confirmBtn_.Clicks(ctx) > 0;
  if (state.submitting) return;
  // Keeping wins when both buttons were clicked in one frame. It also still works for an
  // unconfirmed void, where this button reads "Close".
  if (keep) {
    open_ = false;
    redraw();
    return;
  }
  if (confirmed && !sent) confirm(ctx);
}

// The first valid tap arms and a second within the window sends. The reason and note are checked
// on both taps, since the note can be edited in between.
void voidDialog::confirm(toolkit::Context& ctx) {
  // Trimmed before the check, so a note of spaces counts as empty, and the callback gets the same
  // text that was checked.
  const std::string note(utf8::TrimWhiteSpace(note_.Text()));
  if (Status valid = checkout::ValidateVoidReason(reason_, note); !valid) {
    setError(plainVoidError(valid));
    redraw();
    return;
  }
  if (!armed()) {
    armedUntil_ = host_.clock->SteadyNow() + kVoidArmWindow;
    setError("");
    // Nothing else happens when the window ends, so a frame is booked ahead. Without it the button
    // could go on reading "Tap again to confirm".
    ctx.InvalidateAt(ctx.now + kVoidArmRedraw);
    redraw();
    return;
  }
  // Disarmed before sending, so after a failure a new attempt needs two taps again.
  armedUntil_ = {};
  {
    std::lock_guard lock(mu_);
    // Set before the callback runs, because the callback may call Fail before it returns. Set
    // afterwards, it would undo that and leave the dialog on "Sending…". The lock is released
    // first because Fail takes it too.
    shared_.submitting = true;
    shared_.errMsg.clear();
  }
  redraw();
  if (onConfirm_) onConfirm_(reason_, note);
}

toolkit::Dimensions voidDialog::layoutContent(toolkit::Context& ctx, const toolkit::Theme& theme,
                                              const Shared& state) {
  note_.Hint = reason_ == "other" ? "Note (required for Other)" : "Note (optional)";
  const std::span<const checkout::VoidReason> reasons = checkout::VoidReasons();
  std::vector<std::string> lines = state.checking ? std::vector<std::string>{"Checking…"} : state.preview;
  const bool approval = !state.checking && state.needsApproval;
  // Sending takes precedence over armed, and armed over the label given to Open.
  const std::string confirmText =
      state.submitting ? "Sending…" : (armed() ? "Tap again to confirm" : confirmLbl_);

  auto title = [&](toolkit::Context& c) {
    return toolkit::Inset{.bottom = 12}.Layout(c, [&](toolkit::Context& t) {
      return toolkit::LayoutLabel(t, theme,
                                  {.stack = toolkit::FontStack::kHeading, .weight = toolkit::Weight::kSemiBold,
                                   .sizeSp = voidSp(theme, 20), .color = theme.palette.fg},
                                  title_);
    });
  };
  auto header = [&](toolkit::Context& c) {
    return toolkit::Inset{.bottom = 6}.Layout(c, [&](toolkit::Context& h) {
      return components::SectionHeader(h, theme, "REASON");
    });
  };
  auto pills = [&](toolkit::Context& c) {
    return components::LayoutColumn(c, reasons.size(), [&](toolkit::Context& r, std::size_t i) {
      const checkout::VoidReason& reason = reasons[i];
      toolkit::Clickable& button = reasonBtns_.find(reason.Code)->second;
      return toolkit::Inset{.bottom = 6}.Layout(r, [&](toolkit::Context& p) {
        return reason_ == reason.Code ? components::PillButton(p, theme, button, reason.Label)
                                      : components::PillButtonGhost(p, theme, button, reason.Label);
      });
    });
  };
  auto note = [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 4, .bottom = 12}.Layout(c, [&](toolkit::Context& n) { return note_.Layout(n, theme); });
  };
  auto preview = [&](toolkit::Context& c) {
    // The approval line is an extra last row. With one preview line there are two rows, and row 1,
    // equal to lines.size(), is the warning.
    return components::LayoutColumn(c, lines.size() + (approval ? 1 : 0), [&](toolkit::Context& r, std::size_t i) {
      return toolkit::Inset{.bottom = 4}.Layout(r, [&](toolkit::Context& l) {
        if (i == lines.size()) {
          return toolkit::LayoutLabel(l, theme,
                                      {.weight = toolkit::Weight::kSemiBold, .sizeSp = voidSp(theme, 16),
                                       .color = components::WarningColors(theme).Foreground},
                                      "Needs a supervisor or manager to approve.");
        }
        return toolkit::LayoutLabel(l, theme, {.sizeSp = voidSp(theme, 16), .color = theme.palette.fg}, lines[i]);
      });
    });
  };
  auto error = [&](toolkit::Context& c) {
    // An unconfirmed void has an empty errMsg, so both are tested. With neither, nothing is drawn,
    // not even the top gap.
    if (state.errMsg.empty() && !state.unconfirmed) return toolkit::Dimensions{};
    return toolkit::Inset{.top = 6}.Layout(c, [&](toolkit::Context& e) {
      if (state.unconfirmed) {
        return components::LayoutColumn(e, kUnconfirmedLines.size(), [&](toolkit::Context& l, std::size_t i) {
          return toolkit::LayoutLabel(l, theme,
                                      {.weight = toolkit::Weight::kSemiBold, .sizeSp = voidSp(theme, 14),
                                       .color = components::WarningColors(theme).Foreground},
                                      kUnconfirmedLines[i]);
        });
      }
      return toolkit::LayoutLabel(e, theme, {.sizeSp = voidSp(theme, 14), .color = components::StatusDanger},
                                  state.errMsg);
    });
  };
  auto buttons = [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 16}.Layout(c, [&](toolkit::Context& b) {
      return toolkit::Align(b, toolkit::Direction::kE, [&](toolkit::Context& row) {
        // The same button as "Keep it" under another name, so handleInput closes the dialog
        // without a case of its own. The confirm button is not drawn.
        if (state.unconfirmed) return components::SecondaryButton(row, theme, cancelBtn_, "Close");
        return toolkit::Flex{}.Layout(
            row, {toolkit::Rigid([&](toolkit::Context& k) {
                    return components::SecondaryButton(k, theme, cancelBtn_, "Keep it");
                  }),
                  toolkit::Rigid([&](toolkit::Context& d) {
                    return toolkit::Inset{.left = 10}.Layout(
                        d, [&](toolkit::Context& x) { return components::DangerButton(x, theme, confirmBtn_, confirmText); });
                  })});
      });
    });
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid(title), toolkit::Rigid(header), toolkit::Rigid(pills), toolkit::Rigid(note),
            toolkit::Rigid(preview), toolkit::Rigid(error), toolkit::Rigid(buttons)});
}

}  // namespace qb::register_panel
