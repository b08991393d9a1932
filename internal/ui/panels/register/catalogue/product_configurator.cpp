/*
 * Runs the dialog that settles a product's options and selling price before the sale. Open copies
 * the product and its groups in and may preselect an option; after that Handle turns clicks into
 * toggles, a cancel or a validated selection, and Layout draws the resulting state. The chosen
 * options and the row buttons live in two maps that share one key, built from group and option
 * IDs. Holding a product is what makes the dialog open, so both Handle and Layout return empty
 * results without one.
 */
#include "internal/ui/panels/register/catalogue/product_configurator.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "internal/base/text.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/layout/dialog.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/sale_texts/cart_label.h"
#include "internal/ui/panels/sale_texts/cart_texts.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::register_panel {
namespace {

using namespace std::chrono_literals;

constexpr float kConfiguratorWidthDp = 620;
constexpr auto kEntrance = 160ms;
constexpr float kGroupListMaxDp = 360;

// The group ID is part of the key, so the same option ID in two groups gives two entries: "size/a"
// and "crust/a". selectedCount depends on the slash between the two parts, so change both
// together.
std::string optionKey(const checkout::ProductOptionGroup& group, const checkout::ProductOption& option) {
  return group.ID + "/" + option.ID;
}

// A price text that is not a decimal counts as zero.
decimal::Decimal priceOf(std::string_view text) {
  auto price = decimal::Decimal::Parse(text);
  return price ? *price : decimal::Decimal();
}

// Compares the text and not its value: an empty text, "0" and "0.00" hide the price, and other
// texts show it.
bool showsPrice(std::string_view text) { return !text.empty() && text != "0" && text != "0.00"; }

// Shared by toggle, which refuses one choice too many, and validate, so both report the limit in
// the same words.
std::string upToText(const checkout::ProductOptionGroup& group) {
  return fmt::format("Choose up to {} from {}", group.MaxSelect, group.Name);
}

// A minimum above zero makes a group required even without its flag. An optional group with a
// maximum of 2 reads "Optional · choose up to 2"; a maximum of 1 or 0 adds nothing.
std::string groupCaption(const checkout::ProductOptionGroup& group) {
  std::string caption = group.Required || group.MinSelect > 0 ? "Required" : "Optional";
  if (group.MaxSelect > 1) caption += fmt::format(" · choose up to {}", group.MaxSelect);
  return caption;
}

}  // namespace

ProductConfigurator::ProductConfigurator() {
  priceField_.Label = "Selling price";
  priceField_.Hint = "0.00";
  priceField_.Editor.SetSingleLine(true);
  groupList_.SetAxis(toolkit::Axis::kVertical);
}

void ProductConfigurator::Open(const checkout::SearchResult& product,
                               std::vector<checkout::ProductOptionGroup> groups) {
  // Puts the entrance back at its start. Layout then moves it towards 1 over kEntrance, so the
  // dialog animates again on each opening.
  reveal_.Reset(0);
  product_ = product;
  groups_ = std::move(groups);
  selected_.clear();
  optionBtns_.clear();
  errorText_.clear();
  priceField_.Error.clear();
  // With a price of "0" and a minimum of "5", a variable-price product opens at "5". Without a
  // minimum it opens at its own price, as a fixed-price product does.
  const bool startAtMinimum = product.VariablePrice && !product.MinimumPrice.empty();
  priceField_.Editor.SetText(startAtMinimum ? product.MinimumPrice : product.Price);
  for (const checkout::ProductOptionGroup& group : groups_) {
    // Every row gets its button here, because layoutOptionRow draws nothing for an option without
    // one.
    for (const checkout::ProductOption& option : group.Options) optionBtns_.try_emplace(optionKey(group, option));
    // Preselects just where the choice is forced: the group is required and both its minimum and
    // maximum are 1. Two available options leave the decision to the cashier, and none leaves the
    // group empty for validate to report.
    if (!group.Required || group.MinSelect != 1 || group.MaxSelect != 1) continue;
    const auto available = std::ranges::count_if(group.Options, optionAvailable);
    if (available != 1) continue;
    // The selection was cleared above, so this toggle adds the option, through the same path as a
    // click.
    toggle(group, *std::ranges::find_if(group.Options, optionAvailable));
  }
}

// Dropping product_ is what closes the dialog. The price text is left as it is, since Open
// overwrites it before the next use.
void ProductConfigurator::Cancel() {
  product_.reset();
  groups_.clear();
  selected_.clear();
  optionBtns_.clear();
  errorText_.clear();
}

// Stock counts only for a tracked option. A stock text that does not parse leaves the option
// available, while "0" and "-2" make it unavailable.
bool ProductConfigurator::optionAvailable(const checkout::ProductOption& option) {
  if (!option.Available) return false;
  if (!option.TrackStock) return true;
  auto stock = decimal::Decimal::Parse(option.AvailableStock);
  return !stock || stock->Sign() > 0;
}

bool ProductConfigurator::Selected(const checkout::ProductOptionGroup& group,
                                   const checkout::ProductOption& option) const {
  return selected_.contains(optionKey(group, option));
}

// The pointer refers to an entry inside the map. It stays valid until Open or Cancel clears the
// map, so don't keep it past either call.
toolkit::Clickable* ProductConfigurator::OptionButton(const checkout::ProductOptionGroup& group,
                                                      const checkout::ProductOption& option) {
  auto found = optionBtns_.find(optionKey(group, option));
  return found == optionBtns_.end() ? nullptr : &found->second;
}

// Counts by key prefix. The slash ends the ID, so group "s" counts "s/l" but not "size/l".
std::size_t ProductConfigurator::selectedCount(const checkout::ProductOptionGroup& group) const {
  const std::string prefix = group.ID + "/";
  return static_cast<std::size_t>(
      std::ranges::count_if(selected_, [&](const auto& entry) { return entry.first.starts_with(prefix); }));
}

void ProductConfigurator::toggle(const checkout::ProductOptionGroup& group, const checkout::ProductOption& option) {
  const std::string key = optionKey(group, option);
  // Unselecting comes before the limit checks, so a full group can still be reduced. It returns
  // early and leaves an earlier error message on show.
  if (selected_.erase(key) > 0) return;
  // A single-choice group swaps its choice: with "a" selected, picking "b" erases "a" and then
  // adds "b".
  if (group.MaxSelect == 1) {
    for (const checkout::ProductOption& other : group.Options) selected_.erase(optionKey(group, other));
  } else if (group.MaxSelect > 0 && selectedCount(group) >= static_cast<std::size_t>(group.MaxSelect)) {
    errorText_ = upToText(group);
    return;
  }
  // Stores a copy of the name, group and price with a quantity of one, so confirming needs no
  // second look at the option. A price that does not parse is stored as zero.
  selected_.emplace(key, checkout::SelectedOption{.OptionID = option.ID,
                                                  .Name = option.Name,
                                                  .GroupName = group.Name,
                                                  .Quantity = decimal::Decimal(1),
                                                  .UnitPrice = priceOf(option.Price)});
  // A successful pick clears whatever message was showing, including one from a failed confirm.
  errorText_.clear();
}

// Checks the price first and then the groups in their given order, and returns at the first
// failure. It changes no state, so Handle decides whether to show the error.
ProductConfigurator::Validated ProductConfigurator::validate() const {
  auto price = decimal::Decimal::Parse(TrimSpace(priceField_.Text()));
  // Zero is accepted here; a negative or unreadable price is not. This covers fixed prices too,
  // whose text comes from Open and has no visible field.
  if (!price || price->Sign() < 0) return {.price = {}, .error = "Enter a valid selling price"};
  if (product_ && product_->VariablePrice) {
    // The bounds apply to variable prices alone and are inclusive: a minimum of 5 accepts 5 and
    // refuses 4.99. A minimum that does not parse sets no bound.
    if (auto minimum = decimal::Decimal::Parse(product_->MinimumPrice); minimum && *price < *minimum) {
      return {.price = {}, .error = "Price must be at least " + sale_texts::CartMoney(*minimum, product_->Currency)};
    }
    // A maximum of zero or less counts as no upper bound, as does one that does not parse.
    if (auto maximum = decimal::Decimal::Parse(product_->MaximumPrice);
        maximum && maximum->Sign() > 0 && *price > *maximum) {
      return {.price = {},
              .error = "Price must be no more than " + sale_texts::CartMoney(*maximum, product_->Currency)};
    }
  }
  for (const checkout::ProductOptionGroup& group : groups_) {
    // A required group with no minimum of its own still needs one choice. An optional group with a
    // minimum of 2 needs two.
    const std::int64_t minimum = group.Required && group.MinSelect <= 0 ? 1 : group.MinSelect;
    const auto count = static_cast<std::int64_t>(selectedCount(group));
    if (count < minimum) return {.price = {}, .error = fmt::format("Choose at least {} from {}", minimum, group.Name)};
    // toggle already holds a group to its maximum; checking again keeps validate correct by
    // itself.
    if (group.MaxSelect > 0 && count > group.MaxSelect) return {.price = {}, .error = upToText(group)};
  }
  return {.price = *price, .error = {}};
}

// Walks the groups instead of the map, because the map sorts by key. If a group lists "olive"
// before "ham", the result keeps that order, where the map would give "ham" first.
std::vector<checkout::SelectedOption> ProductConfigurator::chosenOptions() const {
  std::vector<checkout::SelectedOption> chosen;
  for (const checkout::ProductOptionGroup& group : groups_) {
    for (const checkout::ProductOption& option : group.Options) {
      if (auto found = selected_.find(optionKey(group, option)); found != selected_.end()) {
        chosen.push_back(found->second);
      }
    }
  }
  return chosen;
}

// Handles one frame of clicks in a fixed order: cancel, option rows, confirm. A cancel therefore
// wins over a confirm in the same frame.
ProductConfigurator::Handled ProductConfigurator::Handle(const toolkit::Context& ctx) {
  if (!Active()) return {};
  if (cancelBtn_.Clicked(ctx)) {
    Cancel();
    return {.selection = std::nullopt, .acted = true};
  }
  for (const checkout::ProductOptionGroup& group : groups_) {
    for (const checkout::ProductOption& option : group.Options) {
      toolkit::Clickable* button = OptionButton(group, option);
      // The loop takes each click reported for the row, so two in one frame select and unselect
      // it. Clicks on an unavailable row are taken too but have no effect.
      while (button != nullptr && button->Clicked(ctx)) {
        if (optionAvailable(option)) toggle(group, option);
      }
    }
  }
  // Confirm is read after the rows, so an option picked in the same frame is already part of what
  // gets validated.
  if (!confirmBtn_.Clicked(ctx)) return {};
  Validated checked = validate();
  if (!checked.error.empty()) {
    errorText_ = std::move(checked.error);
    // The dialog stays open with its choices intact, and acted stays false because nothing closed.
    return {};
  }
  // Must be built before Cancel, which clears both the product and the chosen options it copies
  // from.
  ConfiguredSelection selection{.Product = *product_, .Price = checked.price, .Options = chosenOptions()};
  Cancel();
  return {.selection = std::move(selection), .acted = true};
}

// Builds the sections as closures and stacks them in one column. They capture by reference, so
// they are valid only during this call.
toolkit::Dimensions ProductConfigurator::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  if (!Active()) return {};
  const checkout::SearchResult& product = *product_;
  const toolkit::Color secondary = components::TextSec(theme);
  auto title = [&](toolkit::Context& c) {
    return sale_texts::CartLabel(c, theme, toolkit::FontStack::kHeading, 24, toolkit::Weight::kBold, theme.palette.fg,
                                 "Configure " + product.Name);
  };
  auto subtitle = [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 6, .bottom = 20}.Layout(c, [&](toolkit::Context& s) {
      return sale_texts::CartLabel(s, theme, toolkit::FontStack::kDefault, 14, toolkit::Weight::kNormal, secondary,
                                   product.VariablePrice ? "Set the selling price and options for this line."
                                                         : "Choose the options for this line.");
    });
  };
  auto price = [&](toolkit::Context& c) {
    // An empty size takes no room in the column, so a fixed-price dialog goes straight from the
    // subtitle to the options.
    if (!product.VariablePrice) return toolkit::Dimensions{};
    return toolkit::Inset{.bottom = 18}.Layout(c, [&](toolkit::Context& f) { return priceField_.Layout(f, theme); });
  };
  auto groups = [&](toolkit::Context& c) {
    if (groups_.empty()) return toolkit::Dimensions{};
    // Caps the list's height so that a long one leaves room for the error and the buttons. The
    // minimum is lowered as well, because it must not exceed the new maximum.
    c.constraints.max.y = std::min(c.constraints.max.y, c.Dp(kGroupListMaxDp));
    c.constraints.min.y = std::min(c.constraints.min.y, c.constraints.max.y);
    return groupList_.Layout(c, theme, static_cast<int>(groups_.size()), [&](toolkit::Context& g, int i) {
      return layoutGroup(g, theme, groups_[static_cast<std::size_t>(i)]);
    });
  };
  auto error = [&](toolkit::Context& c) {
    if (errorText_.empty()) return toolkit::Dimensions{};
    return toolkit::Inset{.top = 12}.Layout(c, [&](toolkit::Context& e) {
      return sale_texts::CartLabel(e, theme, toolkit::FontStack::kDefault, 14, toolkit::Weight::kMedium,
                                   components::StatusDanger, errorText_);
    });
  };
  auto buttons = [&](toolkit::Context& c) { return layoutButtons(c, theme); };
  auto body = [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid(title), toolkit::Rigid(subtitle), toolkit::Rigid(price), toolkit::Rigid(groups),
            toolkit::Rigid(error), toolkit::Rigid(buttons)});
  };
  // Escape leaves it open: only Cancel or a valid confirm closes it.
  // Over the whole window: the shell's margins round the register too.
  return components::DialogTransition(ctx, theme, kConfiguratorWidthDp, reveal_.Value(ctx, 1, kEntrance), body, {},
                                      components::DialogScope::kWindow);
}

toolkit::Dimensions ProductConfigurator::layoutGroup(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                     const checkout::ProductOptionGroup& group) {
  auto header = [&](toolkit::Context& c) {
    // The header takes the full width, so the flexed name fills the space and pushes the caption
    // to the far edge.
    c.constraints.min.x = c.constraints.max.x;
    return toolkit::Flex{.alignment = toolkit::Alignment::kBaseline}.Layout(
        c, {toolkit::Flexed(1,
                            [&](toolkit::Context& n) {
                              return sale_texts::CartLabel(n, theme, toolkit::FontStack::kDefault, 16,
                                                           toolkit::Weight::kSemiBold, theme.palette.fg, group.Name);
                            }),
            toolkit::Rigid([&](toolkit::Context& t) {
              return sale_texts::CartLabel(t, theme, toolkit::FontStack::kDefault, 12, toolkit::Weight::kNormal,
                                           components::TextTer(theme), groupCaption(group));
            })});
  };
  auto rows = [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 8}.Layout(c, [&](toolkit::Context& r) {
      r.constraints.min.x = r.constraints.max.x;
      toolkit::Dimensions total{};
      // The rows stack one under the other, each 6 dp above the next.
      for (const checkout::ProductOption& option : group.Options) {
        // Each row is offered the height the rows above have left over and is placed below them.
        // With rows 48 dp high, the second starts at 54 dp.
        const toolkit::Dimensions row = toolkit::Place(
            r, {.min = {r.constraints.max.x, 0}, .max = {r.constraints.max.x, r.constraints.max.y - total.size.y}},
            {0, total.size.y}, [&](toolkit::Context& o) { return layoutOptionRow(o, theme, group, option); });
        total.size.x = std::max(total.size.x, row.size.x);
        // The gap is added after the last row too, so two 48 dp rows report a total of 108 dp.
        total.size.y += row.size.y + r.Dp(6);
      }
      return total;
    });
  };
  return toolkit::Inset{.bottom = 18}.Layout(ctx, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(c, {toolkit::Rigid(header), toolkit::Rigid(rows)});
  });
}

// Draws one option as a single clickable surface: a background that shows its state, with the
// name, a mark when chosen and the status text on top.
toolkit::Dimensions ProductConfigurator::layoutOptionRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                         const checkout::ProductOptionGroup& group,
                                                         const checkout::ProductOption& option) {
  toolkit::Clickable* button = OptionButton(group, option);
  if (button == nullptr) return {};
  const bool chosen = Selected(group, option);
  const bool available = optionAvailable(option);
  const components::Palette& palette = components::P(theme);
  std::string status = chosen ? "Selected" : "Select";
  // An option priced "0.50" in naira reads "Select · +₦0.5"; a free one reads just "Select".
  if (showsPrice(option.Price)) status += " · +" + sale_texts::CartMoney(priceOf(option.Price), product_->Currency);
  auto under = [&](toolkit::Context& u, toolkit::Point size) {
    const toolkit::Rect area = toolkit::Rect::FromSize({}, size);
    if (chosen) {
      // The outline is made from two fills: the brand colour over the whole row, then a tinted one
      // 1 dp smaller on each side. The inner radius is 10 dp against 11 dp, so the border keeps an
      // even width round the corners.
      toolkit::FillRounded(u, area, static_cast<float>(u.Dp(11)), components::BrandPrimary);
      const int edge = u.Dp(1);
      toolkit::FillRounded(u, {edge, edge, size.x - edge, size.y - edge}, static_cast<float>(u.Dp(10)),
                           components::MixColor(palette.SurfaceSubtle, components::BrandPrimary, 0.13F));
      return;
    }
    // An unavailable row shows no hover colour, matching Handle, which ignores its clicks.
    const bool hovered = available && button->Hovered();
    toolkit::FillRounded(u, area, static_cast<float>(u.Dp(11)),
                         hovered ? components::RowHoverBg(theme) : palette.SurfaceSubtle);
  };
  auto content = [&](toolkit::Context& c) {
    // The row fills the width and is at least 48 dp high, unless less height remains; the minimum
    // must not pass the maximum.
    c.constraints.min = {c.constraints.max.x, std::min(c.Dp(48), c.constraints.max.y)};
    return components::LayoutOver(c, under, [&](toolkit::Context& l) {
      return toolkit::Inset{.top = 12, .right = 14, .bottom = 12, .left = 14}.Layout(l, [&](toolkit::Context& i) {
        i.constraints.min.x = i.constraints.max.x;
        return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
            i, {toolkit::Flexed(1,
                                [&](toolkit::Context& n) {
                                  return sale_texts::CartLabel(
                                      n, theme, toolkit::FontStack::kDefault, 14,
                                      chosen ? toolkit::Weight::kSemiBold : toolkit::Weight::kNormal,
                                      available ? theme.palette.fg : palette.TextDisabled,
                                      available ? option.Name : option.Name + " · unavailable");
                                }),
                toolkit::Rigid([&](toolkit::Context& m) {
                  if (!chosen) return toolkit::Dimensions{};
                  return toolkit::Inset{.right = 8}.Layout(m, [](toolkit::Context& s) {
                    return components::SelectionMark(s);
                  });
                }),
                toolkit::Rigid([&](toolkit::Context& s) {
                  return sale_texts::CartLabel(s, theme, toolkit::FontStack::kDefault, 12,
                                               chosen ? toolkit::Weight::kSemiBold : toolkit::Weight::kNormal,
                                               chosen ? components::BrandPrimary : palette.TextSecondary, status,
                                               toolkit::TextAlign::kEnd);
                })});
      });
    });
  };
  return components::SurfaceClickable(ctx, *button, content, option.Name);
}

toolkit::Dimensions ProductConfigurator::layoutButtons(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Stretches a button to its whole flexed share, so both come out equally wide whatever their
  // labels.
  auto half = [&](toolkit::Context& c, auto&& button) {
    c.constraints.min.x = c.constraints.max.x;
    return button(c);
  };
  return toolkit::Inset{.top = 20}.Layout(ctx, [&](toolkit::Context& c) {
    c.constraints.min.x = c.constraints.max.x;
    // The fixed gap is taken out first and the rest is split evenly: a width of 212 dp gives two
    // buttons of 100 dp with 12 dp between them.
    return toolkit::Flex{}.Layout(
        c, {toolkit::Flexed(1,
                            [&](toolkit::Context& b) {
                              return half(b, [&](toolkit::Context& h) {
                                return components::SecondaryButton(h, theme, cancelBtn_, "Cancel");
                              });
                            }),
            toolkit::Rigid([](toolkit::Context& g) { return toolkit::Dimensions{.size = {g.Dp(12), 0}}; }),
            toolkit::Flexed(1, [&](toolkit::Context& b) {
              return half(b, [&](toolkit::Context& h) {
                return components::PrimaryButton(h, theme, confirmBtn_, "Add configured item");
              });
            })});
  });
}

}  // namespace qb::register_panel
