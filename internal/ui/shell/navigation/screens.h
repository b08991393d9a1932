/*
 * Lists the window's screens as compile-time constants, one per screen, and gathers them in
 * kScreens for code that has to search or walk them all. The array holds copies and takes its
 * length from its list, so a new constant has no place in it until it is added there as well. The
 * views point at string literals, which live as long as the program.
 */
#pragma once

#include <array>
#include <string_view>

namespace qb::shell {

// A screen of the window: the ID navigation goes by, and the Title and Icon
// the screen returns.
struct ScreenInfo {
  // The key for lookups, compared as exact text; the navigation tables name their targets with the
  // same strings.
  std::string_view ID;
  // Separate from the sidebar's label: the item "Card reader" opens the screen titled "Hardware →
  // Card Reader".
  std::string_view Title;
  // A name, not image data; it is empty for screens that give none.
  std::string_view Icon;
};

inline constexpr ScreenInfo kDashboardScreen{"dashboard", "Dashboard", "dashboard"};
inline constexpr ScreenInfo kPrintLabelScreen{"print_label", "Print Label", "print"};
inline constexpr ScreenInfo kPrintersScreen{"printers", "Printers", "print"};
inline constexpr ScreenInfo kJobHistoryScreen{"job_history", "Job History", "history"};
inline constexpr ScreenInfo kPrintShippingScreen{"print_shipping", "Shipping Labels", "shipping"};
inline constexpr ScreenInfo kCheckoutScreen{"checkout", "Checkout", ""};
inline constexpr ScreenInfo kOrdersScreen{"orders", "Orders", ""};
inline constexpr ScreenInfo kIncomingOrdersScreen{"incoming_orders", "Incoming Orders", ""};
inline constexpr ScreenInfo kInventoryScreen{"inventory", "Inventory", ""};
inline constexpr ScreenInfo kSavedTabsScreen{"saved_tabs", "Open Tabs", ""};
inline constexpr ScreenInfo kOfflineOrdersScreen{"offline_orders", "Offline Orders", ""};
inline constexpr ScreenInfo kCustomersScreen{"customers", "Customers", ""};
inline constexpr ScreenInfo kDutiesScreen{"duties", "Duties", ""};
inline constexpr ScreenInfo kCheckoutSettingsScreen{"checkout_settings", "Checkout Settings", ""};
inline constexpr ScreenInfo kTillScreen{"till", "Till", ""};
inline constexpr ScreenInfo kSettingsScreen{"settings", "Settings", "settings"};
inline constexpr ScreenInfo kScaleScreen{"scale", "Hardware → Scale", "scale"};
// This ID has a hyphen where the others use underscores, and the tools table spells it the same
// way; both must change together.
inline constexpr ScreenInfo kCardReaderScreen{"stripe-terminal", "Hardware → Card Reader", "credit-card"};

// Every screen, in the order the window registers them.
inline constexpr std::array kScreens{
    kDashboardScreen, kPrintLabelScreen, kPrintersScreen, kJobHistoryScreen, kPrintShippingScreen,
    kCheckoutScreen, kOrdersScreen, kIncomingOrdersScreen, kInventoryScreen, kSavedTabsScreen,
    kOfflineOrdersScreen, kCustomersScreen, kDutiesScreen, kCheckoutSettingsScreen, kTillScreen,
    kSettingsScreen, kScaleScreen, kCardReaderScreen,
};

}  // namespace qb::shell
