/*
 * Supplies the register scenes that end in an overlay and puts a panel into each one. The age
 * check is reached through the cart, by adding a restricted product; the configurator is opened
 * directly on a product and, for options, worked through the same toggles a choice makes. Products
 * and prices are fixed here, so the pictures do not depend on a catalogue.
 */
#include "tests/screens/register_overlays.h"

#include "internal/modules/checkout/cart/cart.h"
#include "internal/ui/panels/register/testing/probe.h"

namespace qb::screens {
namespace {

using Overlay = RegisterScene::Overlay;
using RegisterState = RegisterScene::State;

// The age check has to stay first: the gallery test keeps its picture as the baseline without a
// scrim and fails if a configurator scene comes before it. Its cart starts empty because the
// overlay step adds the lines.
constexpr RegisterScene kOverlayScenes[] = {
    {"register-age-check", {1280, 900}, RegisterState::kBrowsing, RegisterScene::Cart::kEmpty,
     RegisterScene::Foot::kPlain, Overlay::kAgeCheck},
    {"register-configure-options", {1280, 900}, RegisterState::kBrowsing, RegisterScene::Cart::kAsCatalogue,
     RegisterScene::Foot::kPlain, Overlay::kConfigureOptions},
    {"register-configure-price", {1280, 900}, RegisterState::kBrowsing, RegisterScene::Cart::kAsCatalogue,
     RegisterScene::Foot::kPlain, Overlay::kConfigurePrice},
};

checkout::ProductOption option(const char* id, const char* name, const char* price) {
  return {.ID = id, .Name = name, .Price = price, .Available = true};
}

// StageRegisterOverlay picks groups and options by index, so their order here matters: size then
// toppings, with Large second and Olives, Ham and Peppers as the first three toppings.
std::vector<checkout::ProductOptionGroup> pizzaGroups() {
  checkout::ProductOptionGroup size{.ID = "size",
                                    .Name = "Size",
                                    .Required = true,
                                    .MinSelect = 1,
                                    .MaxSelect = 1,
                                    .Options = {option("m", "Medium", "0.00"), option("l", "Large", "1500")}};
  checkout::ProductOptionGroup toppings{.ID = "top",
                                        .Name = "Toppings",
                                        .MaxSelect = 2,
                                        .Options = {option("olive", "Olives", "300"), option("ham", "Ham", "700"),
                                                    option("pepper", "Peppers", "400"), option("tuna", "Tuna", "900")}};
  // Index 3 is Tuna. It stays marked available and is out only through its tracked stock of 0.
  toppings.Options[3].TrackStock = true;
  toppings.Options[3].AvailableStock = "0";
  return {size, toppings};
}

}  // namespace

std::span<const RegisterScene> RegisterOverlayScenes() { return kOverlayScenes; }

void StageRegisterOverlay(register_panel::CheckoutPanel& panel, checkout::Cart& cart, Overlay overlay) {
  using Probe = register_panel::CheckoutPanelProbe;
  register_panel::ProductConfigurator& configurator = Probe::Configurator(panel);
  switch (overlay) {
    case Overlay::kNone: break;
    case Overlay::kAgeCheck:
      // The tea carries no restriction, so of the two lines only the wine, with its minimum age of
      // 18, can call for the prompt.
      cart.AddItem({.PublicID = "tea", .Name = "Iced tea", .Price = "800", .Currency = "NGN"});
      cart.AddItem({.PublicID = "wine",
                    .Name = "Red wine 75cl",
                    .Price = "9500",
                    .Currency = "NGN",
                    .ContentClasses = {"alcohol"},
                    .MinAge = 18});
      break;
    case Overlay::kConfigureOptions: {
      const std::vector<checkout::ProductOptionGroup> groups = pizzaGroups();
      // Open comes before the toggles, which act on the product being configured.
      configurator.Open({.PublicID = "pizza", .Name = "Pepperoni pizza", .Price = "6000", .Currency = "NGN"}, groups);
      // Takes Large, then Olives and Ham. That makes two toppings, which is the group's MaxSelect.
      configurator.toggle(groups[0], groups[0].Options[1]);
      configurator.toggle(groups[1], groups[1].Options[0]);
      configurator.toggle(groups[1], groups[1].Options[1]);
      // A third topping is refused: the error line shows.
      configurator.toggle(groups[1], groups[1].Options[2]);
      break;
    }
    case Overlay::kConfigurePrice:
      // No option groups, only a price to enter: it starts from 0, below the allowed range of 5000
      // to 100000.
      configurator.Open({.PublicID = "gift",
                         .Name = "Gift card",
                         .Price = "0",
                         .Currency = "NGN",
                         .VariablePrice = true,
                         .MinimumPrice = "5000",
                         .MaximumPrice = "100000"},
                        {});
      break;
  }
}

}  // namespace qb::screens
