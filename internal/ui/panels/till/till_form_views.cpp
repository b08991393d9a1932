// The open, close and safe-drop forms.
#include <algorithm>

#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/till/till_panel.h"
#include "internal/ui/panels/till/till_view_parts.h"

namespace qb::till_panel {
namespace {

// Upper limits, not fixed widths: in a narrower area the field shrinks with it.
constexpr float kAmountFieldWidthDp = 300;
constexpr float kNotesFieldWidthDp = 400;

using toolkit::Rigid;

// A form field at most `widthDp` wide, 16 dp above what follows.
toolkit::Dimensions FormField(toolkit::Context& ctx, const toolkit::Theme& theme, components::TextField& field,
                              float widthDp) {
  return SpaceBelow(ctx, 16, [&](toolkit::Context& c) {
    toolkit::Context narrow = AtMostWide(c, widthDp);
    // Stretches the field to the whole of the narrowed width, so its size doesn't depend on its
    // content: 300 dp where there is room, otherwise what there is.
    narrow.constraints.min.x = narrow.constraints.max.x;
    return field.Layout(narrow, theme);
  });
}

}  // namespace

toolkit::Dimensions TillPanel::sectionHeader(toolkit::Context& ctx, const toolkit::Theme& theme,
                                             std::string_view title) {
  return SpaceBelow(ctx, 20, [&](toolkit::Context& c) {
    return TillText(
        c, theme,
        {.sp = 20, .weight = toolkit::Weight::kSemiBold, .color = components::P(theme).TextPrimary, .display = true},
        title);
  });
}

// Common ending of the three forms: the error, if one is set, above the caller's submit button and
// Cancel. The forms share errorMsg_ and backBtn_, so a message left set when the view changes
// would show up in the next form too.
toolkit::Dimensions TillPanel::layoutFormEnd(toolkit::Context& ctx, const toolkit::Theme& theme,
                                             toolkit::Widget submit) {
  auto error = [&](toolkit::Context& c) {
    // No message takes no room, so the buttons move down only when there is one.
    if (errorMsg_.empty()) return toolkit::Dimensions{};
    return SpaceBelow(c, 8, [&](toolkit::Context& lc) {
      return TillText(lc, theme, {.color = components::StatusDanger}, errorMsg_);
    });
  };
  auto buttons = [&](toolkit::Context& c) {
    return toolkit::Flex{}.Layout(
        c, {Rigid([&](toolkit::Context& bc) { return toolkit::Inset{.right = 8}.Layout(bc, submit); }),
            Rigid([&](toolkit::Context& bc) { return components::GhostButton(bc, theme, backBtn_, "Cancel"); })});
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(ctx, {Rigid(error), Rigid(buttons)});
}

// registerBtns_ is indexed in step with registers_ and must hold at least as many buttons; whoever
// fills one list has to size the other before this runs.
toolkit::Dimensions TillPanel::layoutRegisterChoice(toolkit::Context& ctx, const toolkit::Theme& theme) {
  if (registers_.empty()) {
    return SpaceBelow(ctx, 12, [&](toolkit::Context& c) {
      return TillText(c, theme, {.color = components::TextTer(theme)},
                      "No registers found. Please set up registers in the Ostrel.");
    });
  }
  auto pills = [&](toolkit::Context& c) {
    // One pill per register, in a row that does not wrap: pills beyond the
    // width run out of sight.
    const int width = c.constraints.max.x;
    // The width has to be read before this line overwrites it. The limit becomes 16,777,216
    // pixels, so pills near the edge are measured at their natural width instead of being squeezed
    // into what is left.
    c.constraints.max.x = 1 << 24;
    toolkit::Point size{};
    int x = 0;
    for (std::size_t i = 0; i < registers_.size(); ++i) {
      const std::string& number = registers_[i].RegisterNumber;
      // selectedRegister_ is a signed index, hence the cast: a negative value matches no register,
      // and every pill is then drawn as a ghost.
      const bool selected = static_cast<int>(i) == selectedRegister_;
      // Loose constraints drop any minimum width, which would otherwise stretch each pill. The 8
      // dp on the right count as part of the pill, so x needs no extra gap.
      const toolkit::Dimensions pill =
          toolkit::Place(c, toolkit::Constraints::Loose(c.constraints.max), {x, 0}, [&](toolkit::Context& pc) {
            return toolkit::Inset{.right = 8, .bottom = 4}.Layout(pc, [&](toolkit::Context& b) {
              return selected ? components::PillButton(b, theme, registerBtns_[i], number)
                              : components::PillButtonGhost(b, theme, registerBtns_[i], number);
            });
          });
      x += pill.size.x;
      // Width is the running sum, height the tallest pill so far. Pills of 60 and 80 pixels stand
      // at x 0 and 60 and give a width of 140.
      size = {x, std::max(size.y, pill.size.y)};
    }
    // Reports no more than the width offered, so an overlong row doesn't widen the form: 140
    // pixels of pills in 100 report 100.
    return toolkit::Dimensions{{std::min(size.x, width), size.y}};
  };
  return SpaceBelow(ctx, 16, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {Rigid([&](toolkit::Context& lc) {
              return SpaceBelow(lc, 8, [&](toolkit::Context& tc) {
                return TillText(tc, theme,
                                {.weight = toolkit::Weight::kMedium, .color = components::P(theme).TextPrimary},
                                "Select Register");
              });
            }),
            Rigid(pills)});
  });
}

// The sections are stacked in the order staff fill them in. submitting_ is shared by the three
// forms and here picks the button's text while a request is under way.
toolkit::Dimensions TillPanel::layoutOpenShift(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {Rigid([&](toolkit::Context& c) { return sectionHeader(c, theme, "Open Shift"); }),
            Rigid([&](toolkit::Context& c) { return layoutRegisterChoice(c, theme); }),
            Rigid([&](toolkit::Context& c) { return FormField(c, theme, floatField_, kAmountFieldWidthDp); }),
            Rigid([&](toolkit::Context& c) {
              return layoutFormEnd(c, theme, [&](toolkit::Context& b) {
                return components::PrimaryButton(b, theme, openBtn_, submitting_ ? "Opening..." : "Open Shift");
              });
            })});
}

// Takes no register choice, unlike opening: only the count and the notes are asked for. The submit
// button is the danger one, and layoutFormEnd places it before Cancel.
toolkit::Dimensions TillPanel::layoutCloseShift(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {Rigid([&](toolkit::Context& c) { return sectionHeader(c, theme, "Close Shift"); }),
            Rigid([&](toolkit::Context& c) { return FormField(c, theme, countField_, kAmountFieldWidthDp); }),
            Rigid([&](toolkit::Context& c) { return FormField(c, theme, notesField_, kNotesFieldWidthDp); }),
            Rigid([&](toolkit::Context& c) {
              return layoutFormEnd(c, theme, [&](toolkit::Context& b) {
                return components::DangerButton(b, theme, closeBtn_, submitting_ ? "Closing..." : "Close Shift");
              });
            })});
}

// Has its own amount and notes fields, separate from those of the close form, so text typed in one
// form does not appear in the other.
toolkit::Dimensions TillPanel::layoutSafeDrop(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {Rigid([&](toolkit::Context& c) { return sectionHeader(c, theme, "Safe Drop"); }),
            Rigid([&](toolkit::Context& c) { return FormField(c, theme, dropAmountField_, kAmountFieldWidthDp); }),
            Rigid([&](toolkit::Context& c) { return FormField(c, theme, dropNotesField_, kNotesFieldWidthDp); }),
            Rigid([&](toolkit::Context& c) {
              return layoutFormEnd(c, theme, [&](toolkit::Context& b) {
                return components::PrimaryButton(b, theme, dropBtn_, submitting_ ? "Recording..." : "Record Drop");
              });
            })});
}

}  // namespace qb::till_panel
