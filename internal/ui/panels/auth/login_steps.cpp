// The code step and the store step of the sign-in card.
#include <string>

#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/buttons/links.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/auth/login_layout.h"
#include "internal/ui/panels/auth/login_screen.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/utf8/letter_case.h"
#include "internal/utf8/utf8.h"

namespace qb::login {

using components::P;
using toolkit::Dimensions;
using toolkit::Rect;
using toolkit::Rigid;

// Stacks the code field, the submit button, a divider and the row of links. Nothing here reacts to
// a click: the clickables are members, so their presses can be handled outside the drawing.
Dimensions LoginScreen::layoutCodeStep(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {Rigid(FullWidth([&](toolkit::Context& c) { return codeField_.Layout(c, theme); })),
            Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.top = 20}.Layout(c, FullWidth([&](toolkit::Context& bc) {
                // The label follows loading_, so the button tells the user a verification is under
                // way without changing its place.
                return components::PrimaryButton(bc, theme, verifyBtn_, loading_ ? "Verifying…" : "Verify code");
              }));
            }),
            Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.top = 16, .bottom = 12}.Layout(
                  c, FullWidth([&](toolkit::Context& dc) { return components::Divider(dc, theme); }));
            }),
            Rigid(FullWidth([&](toolkit::Context& c) {
              // The row is made as wide as the card so that kBetween has space to share out, which
              // puts "Back" at the left edge and "Resend code" at the right.
              return toolkit::Flex{.spacing = toolkit::Spacing::kBetween}.Layout(
                  c, {Rigid([&](toolkit::Context& lc) { return components::LinkButton(lc, theme, backBtn_, "Back"); }),
                      Rigid([&](toolkit::Context& lc) { return components::LinkButton(lc, theme, resendBtn_, "Resend code"); })});
            }))});
}

// Shows the grouped stores as one flat list of headings and cards, with a progress line below
// while a session is being opened.
Dimensions LoginScreen::layoutStoreSelectStep(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Rebuilt every frame, so rows and buttons never drift apart.
  const std::vector<StoreRow> rows = BuildStoreRows(storeGroups_, storeBtns_);
  auto list = [&](toolkit::Context& c) {
    return storeList_.Layout(c, theme, static_cast<int>(rows.size()), [&](toolkit::Context& rc, int i) {
      const StoreRow& row = rows[static_cast<std::size_t>(i)];
      // A row is either a heading or a store, and a non-empty header marks the heading. Only past
      // this branch may row.btn be dereferenced.
      if (!row.header.empty()) {
        // The first heading gets no gap above it, so the list starts flush with the top; later
        // ones stand 16 dp below the previous group.
        return toolkit::Inset{.top = row.first ? 0.0f : 16.0f, .bottom = 8, .left = 4}.Layout(
            rc, TextLine(theme, row.header,
                         {.stack = toolkit::FontStack::kHeading,
                          .weight = toolkit::Weight::kSemiBold,
                          .sizeSp = 11,
                          .color = P(theme).TextTertiary}));
      }
      return toolkit::Inset{.bottom = 8}.Layout(rc, FullWidth([&](toolkit::Context& sc) {
        // The row itself lasts for one frame, but its button points to a longer-lived clickable,
        // so hover and press carry over to the next frame.
        return layoutStoreCard(sc, theme, row.store, *row.btn);
      }));
    });
  };
  auto creating = [&](toolkit::Context& c) {
    // Returns no size at all, so the 8 dp gap disappears together with the line.
    if (!loading_) return Dimensions{};
    return toolkit::Inset{.top = 8}.Layout(
        c, FullWidth(TextLine(theme, "Creating session…",
                              {.sizeSp = ScaledSp(theme, 14), .color = P(theme).TextSecondary,
                               .align = toolkit::TextAlign::kMiddle})));
  };
  // Measured at its stores' height; given the card's, the list takes what
  // the line under it leaves.
  const toolkit::FlexChild stores = ctx.constraints.min.y > 0 ? toolkit::Flexed(1, list) : Rigid(list);
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(ctx, {stores, Rigid(creating)});
}

// Draws one card: an initial in a circle, the name over the currency, and a chevron. For "élan"
// the initial is "É", cut from the first two bytes of the name; a store without a name gets "?".
Dimensions LoginScreen::layoutStoreCard(toolkit::Context& ctx, const toolkit::Theme& theme, const auth::UserStore& store,
                                        toolkit::Clickable& btn) {
  // Read once, so the border, the background and the chevron agree within a frame.
  const bool hovered = btn.Hovered();
  // The first character, not its first byte, which alone is no character
  // in a name that starts beyond ASCII.
  const std::string initial =
      store.Name.empty() ? "?" : utf8::UpperEachRune(store.Name.substr(0, utf8::DecodeRune(store.Name, 0).width));
  // Receives the size of the finished content, so the background fits whatever height the name and
  // the currency need.
  auto under = [&](toolkit::Context& c, toolkit::Point size) {
    const float radius = static_cast<float>(c.Dp(12));
    toolkit::FillRounded(c, Rect::FromSize({}, size), radius,
                         hovered ? components::MulAlpha(components::BrandPrimary, 128) : P(theme).Border);
    // Painted one pixel inside the first fill, which leaves a ring of it visible as the border.
    // The radius shrinks by the same pixel to keep the corners parallel, and is held at 0 or more.
    toolkit::FillRounded(c, {1, 1, size.x - 1, size.y - 1}, std::max(radius - 1, 0.0f),
                         hovered ? components::RowHoverBg(theme) : P(theme).Surface);
  };
  auto circle = [&](toolkit::Context& c) {
    const toolkit::Point size{c.Dp(40), c.Dp(40)};
    // Half the width as radius turns the 40 dp square into a circle.
    toolkit::FillRounded(c, Rect::FromSize({}, size), static_cast<float>(size.x) / 2,
                         components::MulAlpha(components::BrandPrimary, 26));
    // A copy takes the exact constraints, so the initial is centred in the full circle and the
    // caller's context stays as it was.
    toolkit::Context ic = c;
    ic.constraints = toolkit::Constraints::Exact(size);
    toolkit::Center(ic, TextLine(theme, initial, {.stack = toolkit::FontStack::kHeading,
                                                  .weight = toolkit::Weight::kBold,
                                                  .sizeSp = theme.textSize,
                                                  .color = components::BrandPrimary}));
    return Dimensions{size};
  };
  auto names = [&](toolkit::Context& c) {
    return toolkit::Inset{.left = 14}.Layout(c, [&](toolkit::Context& nc) {
      auto currency = [&](toolkit::Context& cc) {
        // Without a currency not even the 2 dp gap remains, so the name alone is centred beside
        // the circle.
        if (store.Currency.empty()) return Dimensions{};
        return toolkit::Inset{.top = 2}.Layout(
            cc, TextLine(theme, store.Currency, {.sizeSp = ScaledSp(theme, 12), .color = P(theme).TextTertiary}));
      };
      return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
          nc, {Rigid(TextLine(theme, store.Name, {.stack = toolkit::FontStack::kHeading,
                                                  .weight = toolkit::Weight::kSemiBold,
                                                  .sizeSp = theme.textSize,
                                                  .color = P(theme).TextPrimary})),
               Rigid(currency)});
    });
  };
  const toolkit::LabelStyle chevron{.weight = toolkit::Weight::kMedium,
                                    .sizeSp = ScaledSp(theme, 20),
                                    .color = hovered ? components::BrandPrimary : P(theme).TextTertiary};
  // The whole card is the click target, not just its text. The content is laid out inside
  // LayoutOver, which puts the background beneath it.
  return components::SurfaceClickable(ctx, btn, [&](toolkit::Context& c) {
    return components::LayoutOver(c, under, [&](toolkit::Context& oc) {
      return toolkit::Inset{.top = 16, .right = 20, .bottom = 16, .left = 20}.Layout(oc, [&](toolkit::Context& ic) {
        // Drops a minimum height handed down from outside, so the row is only as tall as its
        // content. With the 40 dp circle and 16 dp of padding above and below, a card comes to at
        // least 72 dp.
        ic.constraints.min.y = 0;
        // The names take all the width the circle and the chevron leave, which keeps the chevron
        // at the right edge however short the name is.
        return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
            ic, {Rigid(circle), toolkit::Flexed(1, names), Rigid(TextLine(theme, "›", chevron))});
      });
    });
  });
}

}  // namespace qb::login
