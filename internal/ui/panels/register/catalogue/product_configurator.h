#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/decimal/decimal.h"
#include "internal/modules/checkout/cart/cart_item.h"
#include "internal/modules/checkout/cart/search_result.h"
#include "internal/modules/checkout/catalog/catalog_records.h"
#include "internal/ui/components/motion.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/layout/list.h"

namespace qb::register_panel {

// One unit of a product as the cashier configured it: the validated selling
// price and the chosen options, in group order and option order within a group.
struct ConfiguredSelection {
  checkout::SearchResult Product;
  decimal::Decimal Price;
  std::vector<checkout::SelectedOption> Options;
};

// The dialog that picks a product's options and, for a variable price, its
// selling price before the product goes into the cart. A state record on the
// frame thread: it reads its own clicks and never touches the cart; the
// register adds what `Handle` answers.
class ProductConfigurator {
 public:
  struct Handled {
    std::optional<ConfiguredSelection> selection;
    bool acted = false;  // closed, or confirmed with a selection
  };
  struct Validated {
    decimal::Decimal price;
    std::string error;  // empty when the configuration may be added
  };

  ProductConfigurator();
  ProductConfigurator(const ProductConfigurator&) = delete;
  ProductConfigurator& operator=(const ProductConfigurator&) = delete;

  // Whether a product is held: the dialog is open.
  bool Active() const { return product_.has_value(); }
  // Starts configuring: the price field holds the product's price (a
  // variable price's minimum when it has one), and a required single choice
  // with exactly one available option starts with it chosen.
  void Open(const checkout::SearchResult& product, std::vector<checkout::ProductOptionGroup> groups);
  // This frame's clicks: Cancel closes; option rows toggle; a confirm that
  // validates closes with the selection, one that does not shows its error.
  Handled Handle(const toolkit::Context& ctx);
  // The dialog over the whole area; nothing while closed.
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme);
  // Closes without a result.
  void Cancel();

  // Selects or unselects one option of `group`; one only where the group
  // allows one, never more than its maximum.
  void toggle(const checkout::ProductOptionGroup& group, const checkout::ProductOption& option);
  // The rules applied on confirm; the first failure wins.
  Validated validate() const;
  static bool optionAvailable(const checkout::ProductOption& option);

  bool Selected(const checkout::ProductOptionGroup& group, const checkout::ProductOption& option) const;
  const std::string& ErrorText() const { return errorText_; }
  components::TextField& PriceField() { return priceField_; }
  // The clickable of one option row; none for an option the product lacks.
  toolkit::Clickable* OptionButton(const checkout::ProductOptionGroup& group, const checkout::ProductOption& option);
  toolkit::Clickable& CancelButton() { return cancelBtn_; }
  toolkit::Clickable& ConfirmButton() { return confirmBtn_; }

 private:
  std::size_t selectedCount(const checkout::ProductOptionGroup& group) const;
  std::vector<checkout::SelectedOption> chosenOptions() const;
  toolkit::Dimensions layoutGroup(toolkit::Context& ctx, const toolkit::Theme& theme,
                                  const checkout::ProductOptionGroup& group);
  toolkit::Dimensions layoutOptionRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                                      const checkout::ProductOptionGroup& group,
                                      const checkout::ProductOption& option);
  toolkit::Dimensions layoutButtons(toolkit::Context& ctx, const toolkit::Theme& theme);

  std::optional<checkout::SearchResult> product_;
  std::vector<checkout::ProductOptionGroup> groups_;
  std::map<std::string, checkout::SelectedOption, std::less<>> selected_;
  std::map<std::string, toolkit::Clickable, std::less<>> optionBtns_;
  components::TextField priceField_;
  toolkit::Clickable cancelBtn_;
  toolkit::Clickable confirmBtn_;
  toolkit::List groupList_;
  std::string errorText_;
  components::Tween reveal_;
};

}  // namespace qb::register_panel
