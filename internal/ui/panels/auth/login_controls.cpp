// The identifier step: the method selector, the e-mail or phone field with
// its recent addresses, the phone country and its searchable picker.
#include <fmt/format.h>

#include <algorithm>

#include "internal/base/text.h"
#include "internal/modules/auth/preferences/login_preferences_repo.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/auth/identifiers/phone_country_detect.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/layout/dialog.h"
#include "internal/ui/components/icons.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/auth/login_layout.h"
#include "internal/ui/panels/auth/login_screen.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::login {

using components::P;
using toolkit::Dimensions;
using toolkit::Rect;
using toolkit::Rigid;

namespace {

constexpr float kPickerWidthDp = 560;
constexpr float kPickerListDp = 360;
// The picker's backdrop reaches every pixel of the window, whatever the
// offset of the card it is drawn from.
constexpr int kEverywhere = 1 << 20;

// `w` laid out over the whole offered width and exactly `heightPx` high.
template <typename W>
Dimensions ExactBox(toolkit::Context& ctx, int heightPx, W w) {
  toolkit::Context c = ctx;
  // Minimum and maximum end up equal on both axes, which is why the callers' content can read
  // constraints.min as the size of its box.
  c.constraints.min = {c.constraints.max.x, heightPx};
  c.constraints.max.y = c.constraints.min.y;
  return w(c);
}

}  // namespace

void LoginScreen::setLoginMethod(std::string_view kind) {
  // An unknown kind is dropped without touching the state, so this path cannot leave the screen
  // with a method that matches neither segment.
  if (kind != auth::kLoginEmail && kind != auth::kLoginPhone) return;
  loginMethod_ = std::string(kind);
  // A message about the previous method would no longer apply, so it goes with the switch.
  setStatus("", false);
  window_.RequestRedraw();
}

// Prefers the saved country and falls back to detection. A missing module, a missing repository
// and an empty saved value all leave the code empty and so take the same fallback.
void LoginScreen::selectInitialCountry() {
  const qb::Context ctx = qb::Context::Background();
  std::string code;
  if (authModule_) {
    if (std::shared_ptr<auth::LoginPreferencesRepo> prefs = authModule_->LoginPreferences()) code = prefs->Country(ctx);
  }
  if (code.empty()) code = auth::DetectPhoneCountry(ctx);
  // Not persisted: a detected country is a guess rather than a choice, and a saved one is already
  // stored.
  selectCountry(code, false);
}

// Sets the current country and, when asked, stores it. An unknown code falls back to the default
// country; if that cannot be found either, the selection stays as it was.
void LoginScreen::selectCountry(std::string_view code, bool persist) {
  std::optional<auth::PhoneCountry> country = auth::PhoneCountryForCode(code);
  if (!country) country = auth::PhoneCountryForCode(auth::kDefaultPhoneCountry);
  if (country) selectedCountry_ = *country;
  // Reads the code back from selectedCountry_ rather than from the argument, which may have been
  // replaced by the default. The example number then belongs to the country actually shown.
  phoneField_.Hint = auth::ExampleNationalPhone(selectedCountry_.Code);
  if (!persist || !authModule_) return;
  std::shared_ptr<auth::LoginPreferencesRepo> prefs = authModule_->LoginPreferences();
  if (!prefs) return;
  // Stores the resolved code, not the requested one. A failed save is logged and nothing more: the
  // country stays selected on this screen.
  if (Status saved = prefs->SetCountry(qb::Context::Background(), selectedCountry_.Code); !saved) {
    logger_.Warn("save login country failed", {{"country", selectedCountry_.Code}, {"error", saved.error()}});
  }
}

// Resets the search and makes sure there is a button for each country before the picker is drawn,
// since layoutCountryRow indexes countryBtns_ by country position. Buttons made earlier are kept,
// and being held by pointer they stay at the same address when the vector grows.
void LoginScreen::openCountryDialog() {
  countryDialogOpen_ = true;
  countrySearch_.Editor.SetText("");
  // Focus needs a layout context, which this method does not have, so Layout picks the request up
  // from the flag.
  focusCountrySearch_ = true;
  while (countryBtns_.size() < countries_.size()) countryBtns_.push_back(std::make_unique<toolkit::Clickable>());
  window_.RequestRedraw();
}

// Leaves the search text alone; openCountryDialog clears it the next time.
void LoginScreen::closeCountryDialog() {
  countryDialogOpen_ = false;
  window_.RequestRedraw();
}

// Computed afresh from the current search text on each call. Click handling and drawing both use
// it, so they agree on what is listed, and both get positions in countries_, not row numbers.
std::vector<int> LoginScreen::filteredCountryIndexes() const { return FilterCountries(countries_, countrySearch_.Text()); }

// Polls the rows that match the current search, so a country filtered out of the list cannot be
// chosen.
void LoginScreen::handleCountryClicksWithContext(const toolkit::Context& ctx) {
  if (!countryDialogOpen_) return;
  for (int index : filteredCountryIndexes()) {
    // Buttons are created when the picker opens, so a country without one is skipped rather than
    // read past the end.
    if (static_cast<std::size_t>(index) >= countryBtns_.size()) continue;
    if (!countryBtns_[static_cast<std::size_t>(index)]->Clicked(ctx)) continue;
    // Persisted, unlike the initial selection, because this is the user's own choice.
    selectCountry(countries_[static_cast<std::size_t>(index)].Code, true);
    closeCountryDialog();
    // The first clicked row settles it. The picker is closed by now, so the remaining rows are not
    // polled.
    return;
  }
}

// Stacks the method selector, the field for the current method, any recent addresses and the send
// button.
Dimensions LoginScreen::layoutIdentifierStep(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const bool phone = loginMethod_ == auth::kLoginPhone;
  // Set again on each layout because the closure refers to this call's theme. It must not be run
  // once that theme is gone.
  phoneField_.Leading = [this, &theme](toolkit::Context& c) { return layoutCountryTrigger(c, theme); };
  auto field = [&](toolkit::Context& c) { return (phone ? phoneField_ : emailField_).Layout(c, theme); };
  auto suggestions = [&](toolkit::Context& c) {
    // Recent addresses belong to the e-mail method. In phone mode, or with none to show, the block
    // takes no height, and its 8 dp gap goes too.
    if (phone || identifierSuggestions_.empty()) return Dimensions{};
    return toolkit::Inset{.top = 8}.Layout(c, [&](toolkit::Context& lc) {
      Dimensions all{{lc.constraints.max.x, 0}};
      for (std::size_t i = 0; i < identifierSuggestions_.size(); ++i) {
        // Rows are placed by hand, each at the height summed so far. A row is 52 dp plus a 4 dp
        // gap, so at one pixel per dp they start at 0, 56 and 112.
        const Dimensions row = toolkit::Place(lc, {{lc.constraints.max.x, 0}, lc.constraints.max}, {0, all.size.y},
                                              [&](toolkit::Context& rc) { return layoutSuggestionRow(rc, theme, i); });
        all.size.y += row.size.y;
      }
      return all;
    });
  };
  auto send = [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 16}.Layout(c, FullWidth([&](toolkit::Context& bc) {
      return components::PrimaryButton(bc, theme, requestBtn_, loading_ ? "Sending…" : "Send code");
    }));
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {Rigid(SpaceBelow(16, [&](toolkit::Context& c) { return layoutMethodSelector(c, theme); })),
            Rigid(FullWidth(field)), Rigid(suggestions), Rigid(send)});
}

Dimensions LoginScreen::layoutMethodSelector(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Equal weights give the two segments half the width each, whatever the length of their labels.
  return toolkit::Flex{}.Layout(
      ctx, {toolkit::Flexed(1, [&](toolkit::Context& c) {
              return layoutMethodSegment(c, theme, emailMethodBtn_, "Email", auth::kLoginEmail, true);
            }),
            toolkit::Flexed(1, [&](toolkit::Context& c) {
              return layoutMethodSegment(c, theme, phoneMethodBtn_, "Phone", auth::kLoginPhone, false);
            })});
}

// Draws one half of the selector. leftSide decides which outer corners are rounded, so it has to
// agree with the segment's position in layoutMethodSelector.
Dimensions LoginScreen::layoutMethodSegment(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::Clickable& btn,
                                            std::string_view label, std::string_view kind, bool leftSide) {
  const bool current = loginMethod_ == kind;
  // Puts the state into words, as it is otherwise shown by colour and weight alone.
  const std::string description =
      fmt::format("Sign in with {}, {}", AsciiLower(label), current ? "selected" : "not selected");
  // Being selected outranks hovering, so the current segment does not change under the pointer.
  const toolkit::Color fill = current       ? components::MulAlpha(components::BrandPrimary, 36)
                              : btn.Hovered() ? components::RowHoverBg(theme)
                                              : components::RowBg(theme);
  const toolkit::LabelStyle style{.weight = current ? toolkit::Weight::kSemiBold : toolkit::Weight::kMedium,
                                  .sizeSp = ScaledSp(theme, 14),
                                  .color = current ? components::BrandPrimary : components::TextSec(theme)};
  toolkit::Context c = ctx;
  c.constraints.min.x = c.constraints.max.x;
  return components::SurfaceClickable(
      c, btn,
      [&](toolkit::Context& sc) {
        // At least 44 dp high, and taller when the parent demands it.
        const toolkit::Point size{sc.constraints.max.x, std::max(sc.Dp(44), sc.constraints.min.y)};
        // Rounded on the outer side only: the inner corners lie beyond the
        // clip, so a translucent fill is laid once.
        const int radius = sc.Dp(9);
        toolkit::PushClip(sc, Rect::FromSize({}, size));
        // With a width of 200 and a radius of 9, the left half is filled from 0 to 209 and the
        // right half from -9 to 200. The clip at 0 to 200 then cuts the inner corners away and
        // leaves a straight seam.
        toolkit::FillRounded(sc, leftSide ? Rect{0, 0, size.x + radius, size.y} : Rect{-radius, 0, size.x, size.y},
                             static_cast<float>(radius), fill);
        toolkit::PopClip(sc);
        toolkit::Context lc = sc;
        lc.constraints = toolkit::Constraints::Exact(size);
        toolkit::Center(lc, TextLine(theme, label, style));
        return Dimensions{size};
      },
      description);
}

// The address, its pick button and its remove button share one index, and none of the lookups is
// checked: both button vectors must be at least as long as identifierSuggestions_ before this
// runs.
Dimensions LoginScreen::layoutSuggestionRow(toolkit::Context& ctx, const toolkit::Theme& theme, std::size_t index) {
  toolkit::Clickable& pick = *suggestionBtns_[index];
  toolkit::Clickable& remove = *suggestionDelBtns_[index];
  const std::string& address = identifierSuggestions_[index];
  // The gap lies outside the pick button, so the space between two rows belongs to neither.
  return toolkit::Inset{.bottom = 4}.Layout(ctx, [&](toolkit::Context& c) {
    return ExactBox(c, c.Dp(52), [&](toolkit::Context& rc) {
      return pick.Layout(rc, [&](toolkit::Context& bc) {
        // ExactBox fixed the row's size, so the minimum is the full width by 52 dp and the fill
        // covers all of it.
        const toolkit::Point size = bc.constraints.min;
        toolkit::FillRounded(bc, Rect::FromSize({}, size), static_cast<float>(bc.Dp(10)),
                             pick.Hovered() ? components::RowHoverBg(theme) : P(theme).SurfaceSubtle);
        toolkit::Inset{.right = 4, .left = 14}.Layout(bc, [&](toolkit::Context& ic) {
          ic.constraints.min.y = 0;
          return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
              ic, {toolkit::Flexed(1, TextLine(theme, address, {.sizeSp = ScaledSp(theme, 14),
                                                               .color = P(theme).TextSecondary})),
                   Rigid([&](toolkit::Context& dc) {
                     return components::DismissButton(dc, theme, remove, "Remove recent sign-in", true);
                   })});
        });
        return Dimensions{size};
      });
    });
  });
}

// The visible text is short, such as "DE  +49", so the description carries the country's full name
// and says what pressing does.
Dimensions LoginScreen::layoutCountryTrigger(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const std::string description =
      fmt::format("Phone country: {}, calling code +{}. Open country selector.", selectedCountry_.Name,
                  selectedCountry_.CallingCode);
  const std::string text = fmt::format("{}  +{}", selectedCountry_.Code, selectedCountry_.CallingCode);
  return countryBtn_.Layout(
      ctx,
      [&](toolkit::Context& c) {
        return toolkit::Inset{.right = 8, .left = 8}.Layout(c, [&](toolkit::Context& ic) {
          return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
              ic, {Rigid(TextLine(theme, text, {.weight = toolkit::Weight::kMedium, .sizeSp = ScaledSp(theme, 14),
                                                .color = P(theme).TextSecondary})),
                   Rigid([](toolkit::Context& gc) { return Dimensions{{gc.Dp(5), 0}}; }),
                   Rigid([&](toolkit::Context& icc) {
                     return components::LayoutIcon(icc, components::Icons().closedList, 16, P(theme).TextTertiary);
                   })});
        });
      },
      {.description = description});
}

Dimensions LoginScreen::layoutCountryDialog(toolkit::Context& ctx, const toolkit::Theme& theme) {
  auto body = [&](toolkit::Context& c) {
    // Beneath the card's controls: the backdrop, which a release outside the
    // card closes, and the card, which keeps presses on it from the backdrop.
    toolkit::AddInputArea(c, &countryBackdrop_, {-kEverywhere, -kEverywhere, kEverywhere, kEverywhere});
    // Registered before the controls to lie beneath them, yet its size is known only once they are
    // laid out. It starts with an empty rectangle, and the returned handle is used below to fill
    // in the real one.
    const std::uint32_t cardArea = toolkit::AddInputArea(c, &countryCard_, {});
    const Dimensions d = toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {Rigid([&](toolkit::Context& hc) {
              return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
                  hc, {toolkit::Flexed(1, TextLine(theme, "Choose a country",
                                                   {.weight = toolkit::Weight::kSemiBold,
                                                    .sizeSp = ScaledSp(theme, 20),
                                                    .color = P(theme).TextPrimary})),
                       Rigid([&](toolkit::Context& bc) {
                         return components::SmallGhostButton(bc, theme, countryCloseBtn_, "Close");
                       })});
            }),
            Rigid([&](toolkit::Context& tc) {
              return toolkit::Inset{.top = 4, .bottom = 16}.Layout(
                  tc, TextLine(theme, "Select the country for this phone number. Your choice is saved on this device.",
                               {.sizeSp = ScaledSp(theme, 14), .color = P(theme).TextSecondary}));
            }),
            Rigid(SpaceBelow(12, FullWidth([&](toolkit::Context& sc) { return countrySearch_.Layout(sc, theme); }))),
            Rigid([&](toolkit::Context& lc) { return layoutCountryList(lc, theme); })});
    const int margin = c.Dp(24);
    // Reaches 24 dp past the content on each side, so a release in that border does not count as
    // outside. At one pixel per dp, content of 500 by 450 gives an area from -24, -24 to 524, 474.
    c.ops->At(cardArea).rect = {-margin, -margin, d.size.x + margin, d.size.y + margin};
    return d;
  };
  return components::DialogTransition(ctx, theme, kPickerWidthDp, 1, body);
}

Dimensions LoginScreen::layoutCountryList(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // The height depends on the room available and not on the number of matches, so the dialog keeps
  // its size while the search narrows the list. It is 360 dp, or less where less is offered.
  const int height = std::min(ctx.Dp(kPickerListDp), ctx.constraints.max.y);
  const std::vector<int> matching = filteredCountryIndexes();
  return ExactBox(ctx, height, [&](toolkit::Context& c) {
    if (matching.empty()) {
      toolkit::Center(c, TextLine(theme, "No countries match your search.",
                                  {.sizeSp = ScaledSp(theme, 14), .color = P(theme).TextSecondary}));
      return Dimensions{c.constraints.min};
    }
    // The list counts visible rows, and `matching` turns a row into a country: with matches 4 and
    // 17, row 1 shows countries_[17].
    countryList_.Layout(c, theme, static_cast<int>(matching.size()), [&](toolkit::Context& rc, int i) {
      return layoutCountryRow(rc, theme, matching[static_cast<std::size_t>(i)]);
    });
    return Dimensions{c.constraints.min};
  });
}

// `index` is a position in countries_, not a row number. It is not checked here: openCountryDialog
// must already have made the button for it.
Dimensions LoginScreen::layoutCountryRow(toolkit::Context& ctx, const toolkit::Theme& theme, int index) {
  const auth::PhoneCountry& country = countries_[static_cast<std::size_t>(index)];
  toolkit::Clickable& btn = *countryBtns_[static_cast<std::size_t>(index)];
  const bool selected = country.Code == selectedCountry_.Code;
  const std::string description =
      fmt::format("{}, country code {}, calling code +{}", country.Name, country.Code, country.CallingCode);
  const std::string calling = fmt::format("+{}", country.CallingCode);
  // Drawn beneath the row's content and given its size, so the highlight fits whatever height the
  // text takes. The selected colour wins over the hover one.
  auto under = [&](toolkit::Context& c, toolkit::Point size) {
    if (!selected && !btn.Hovered()) return;
    toolkit::FillRounded(c, Rect::FromSize({}, size), static_cast<float>(c.Dp(8)),
                         selected ? components::MulAlpha(components::BrandPrimary, 29) : components::RowHoverBg(theme));
  };
  auto badge = [&](toolkit::Context& c) {
    // A fixed size keeps the names in one column however wide the letters of the code are.
    const toolkit::Point size{c.Dp(38), c.Dp(28)};
    toolkit::FillRounded(c, Rect::FromSize({}, size), static_cast<float>(c.Dp(7)), P(theme).SurfaceSubtle);
    toolkit::Context bc = c;
    bc.constraints = toolkit::Constraints::Exact(size);
    toolkit::Center(bc, TextLine(theme, country.Code, {.weight = toolkit::Weight::kSemiBold,
                                                       .sizeSp = ScaledSp(theme, 12),
                                                       .color = P(theme).TextSecondary}));
    return Dimensions{size};
  };
  auto name = [&](toolkit::Context& c) {
    return toolkit::Inset{.left = 12}.Layout(
        c, TextLine(theme, country.Name,
                    {.weight = selected ? toolkit::Weight::kSemiBold : toolkit::Weight::kNormal,
                     .sizeSp = ScaledSp(theme, 14),
                     .color = selected ? components::BrandPrimary : P(theme).TextPrimary}));
  };
  auto mark = [&](toolkit::Context& c) {
    // An unselected row reserves no room for the mark, so its calling code moves to the right
    // edge.
    if (!selected) return Dimensions{};
    return toolkit::Inset{.left = 12}.Layout(c, [](toolkit::Context& mc) { return components::SelectionMark(mc); });
  };
  // The 4 dp between rows stay outside the clickable surface, as in the recent addresses.
  return toolkit::Inset{.bottom = 4}.Layout(ctx, [&](toolkit::Context& c) {
    // Forces the surface to the full width, so the row answers across its whole length and not
    // just over its text.
    c.constraints.min.x = c.constraints.max.x;
    return components::SurfaceClickable(
        c, btn,
        [&](toolkit::Context& sc) {
          return components::LayoutOver(sc, under, [&](toolkit::Context& oc) {
            return toolkit::Inset{.top = 10, .right = 12, .bottom = 10, .left = 12}.Layout(oc, [&](toolkit::Context& ic) {
              ic.constraints.min.y = 0;
              return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
                  ic, {Rigid(badge), toolkit::Flexed(1, name),
                       Rigid(TextLine(theme, calling, {.sizeSp = ScaledSp(theme, 14), .color = P(theme).TextSecondary})),
                       Rigid(mark)});
            });
          });
        },
        description);
  });
}

}  // namespace qb::login
