/*
 * Describes each screen of the window as a constant of three text views and collects the constants
 * in one array. Code that needs a single screen can use its constant, and code that needs them all
 * can walk kScreens, whose order carries meaning. Everything is constexpr and inline, so including
 * this header in several source files still gives one object per constant and no start-up work.
 */
#pragma once

#include <array>
#include <string_view>

namespace qb::shell {

// A screen of the window: the ID navigation goes by, and the Title and Icon
// the screen returns.
struct ScreenSpec {
  // Has to be unique across kScreens, or a search by ID would stop at the earlier of two screens.
  std::string_view ID;
  // UTF-8 text for display; the two hardware titles hold an arrow, so their byte count is larger
  // than their character count.
  std::string_view Title;
  // Empty for ten of the screens, so a reader of this field has to cope with an empty name.
  std::string_view Icon;
};

inline constexpr ScreenSpec kDashboardScreen{"dashboard", "Dashboard", "dashboard"};
inline constexpr ScreenSpec kPrintLabelScreen{"print_label", "Print Label", "print"};
inline constexpr ScreenSpec kPrintersScreen{"printers", "Printers", "print"};
inline constexpr ScreenSpec kJobHistoryScreen{"job_history", "Job History", "history"};
inline constexpr ScreenSpec kPrintShippingScreen{"print_shipping", "Shipping Labels", "shipping"};
inline constexpr ScreenSpec kCheckoutScreen{"checkout", "Checkout", ""};
inline constexpr ScreenSpec kOrdersScreen{"orders", "Orders", ""};
inline constexpr ScreenSpec kIncomingOrdersScreen{"incoming_orders", "Incoming Orders", ""};
inline constexpr ScreenSpec kInventoryScreen{"inventory", "Inventory", ""};
inline constexpr ScreenSpec kSavedTabsScreen{"saved_tabs", "Open Tabs", ""};
inline constexpr ScreenSpec kOfflineOrdersScreen{"offline_orders", "Offline Orders", ""};
inline constexpr ScreenSpec kCustomersScreen{"customers", "Customers", ""};
inline constexpr ScreenSpec kDutiesScreen{"duties", "Duties", ""};
inline constexpr ScreenSpec kCheckoutSettingsScreen{"checkout_settings", "Checkout Settings", ""};
inline constexpr ScreenSpec kTillScreen{"till", "Till", ""};
inline constexpr ScreenSpec kSettingsScreen{"settings", "Settings", "settings"};
inline constexpr ScreenSpec kScaleScreen{"scale", "Hardware → Scale", "scale"};
// The ID and the icon name are unrelated strings, here "stripe-terminal" and "credit-card".
inline constexpr ScreenSpec kCardReaderScreen{"stripe-terminal", "Hardware → Card Reader", "credit-card"};

// Every screen, in the order the window registers them.
inline constexpr std::array kScreens{
    kDashboardScreen, kPrintLabelScreen,    kPrintersScreen,  kJobHistoryScreen,       kPrintShippingScreen,
    kCheckoutScreen,  kOrdersScreen,        kIncomingOrdersScreen, kInventoryScreen,   kSavedTabsScreen,
    kOfflineOrdersScreen, kCustomersScreen, kDutiesScreen,    kCheckoutSettingsScreen, kTillScreen,
    kSettingsScreen,  kScaleScreen,         kCardReaderScreen,
};

}  // namespace qb::shell
