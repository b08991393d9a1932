/*
 * Brings staff sign-in events from the bus into the window's sidebar and mode. The handlers gather
 * what they need and post an effect, and only the effect touches the window. Sign-in and loaded
 * permissions are separate events: the first fills in the names, the second sets the access and
 * enters a mode. The handlers hold the window by reference, so the returned functions must be
 * called before it is destroyed.
 */
#include "internal/ui/compose/sign_in_effects.h"

#include "internal/events/topic.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/auth/permissions/permission_checker.h"
#include "internal/modules/auth/preferences/user_prefs_repo.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/kiosk/topics.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/utf8/utf8.h"

namespace qb::compose {

// "Ada" and "Lind" give "Ada L."; with both names empty the result is empty too.
std::string SidebarUserName(const auth::UserInfo& user) {
  if (user.LastName.empty()) return user.FirstName;
  if (user.FirstName.empty()) return user.LastName;
  // The width of the first character in bytes is used, so an initial such as the "Ö" of "Öberg",
  // two bytes in UTF-8, isn't cut in half.
  const std::size_t initial = utf8::DecodeRune(user.LastName, 0).width;
  return user.FirstName + " " + user.LastName.substr(0, initial) + ".";
}

std::optional<shell::AppMode> ModeForPermissions(bool checkoutAccess, bool toolsAccess, const std::string& lastMode) {
  const shell::AppMode checkout(shell::kCheckoutMode);
  const shell::AppMode tools(shell::kToolsMode);
  if (checkoutAccess && !toolsAccess) return checkout;
  if (toolsAccess && !checkoutAccess) return tools;
  // From here on either both modes are allowed or neither is. With both, a last mode of tools
  // gives tools, while an empty or unknown one falls through to checkout. With neither, all three
  // checks fail, whatever was stored.
  if (lastMode == checkout && checkoutAccess) return checkout;
  if (lastMode == tools && toolsAccess) return tools;
  if (checkoutAccess) return checkout;
  return std::nullopt;
}

std::vector<events::UnsubscribeFunc> FollowSignIn(shell::AppWindow& window, events::Bus& bus,
                                                  std::shared_ptr<auth::Module> auth) {
  std::vector<events::UnsubscribeFunc> unsubs;
  std::shared_ptr<auth::AuthState> state = auth->State();
  unsubs.push_back(events::Subscribe(
      bus, kiosk::kUserLoggedIn, [&window, state](const Context&, const auto&) {
        window.PostEffect([state](shell::AppWindow& w) {
          w.EndAskedSignIn();
          shell::Sidebar& sidebar = w.sidebar();
          // The state is read when the effect runs, not when the event arrived. If the session has
          // gone by then, the old text stays.
          if (std::optional<auth::UserInfo> user = state->User()) sidebar.UserName = SidebarUserName(*user);
          sidebar.IsLoggedIn = true;
          if (std::optional<auth::StoreInfo> store = state->Store()) sidebar.StoreName = store->Name;
          w.Host().RequestRedraw();
        });
        return Ok();
      }));
  unsubs.push_back(events::Subscribe(bus, kiosk::kPermissionsLoaded, [&window, auth](const Context& ctx, const auto&) {
    std::shared_ptr<auth::PermissionChecker> permissions = auth->Permissions();
    // Without a checker no access can be worked out, so the window is left as it is.
    if (!permissions) return Ok();
    const bool checkoutAccess = permissions->CanAccessCheckoutMode();
    const bool toolsAccess = permissions->CanAccessToolsMode();
    // The stored preferences are read here, on the bus worker, not on the
    // frame thread.
    std::string lastMode;
    std::optional<auth::UserInfo> user = auth->State()->User();
    // The last mode stays empty without a preference store or a user, and the choice then rests on
    // access alone.
    if (std::shared_ptr<auth::UserPrefsRepo> prefs = auth->UserPrefs(); prefs && user) {
      lastMode = prefs->Get(ctx, user->PreferenceKey()).LastMode;
    }
    window.PostEffect([access = shell::ModeAccess{.checkout = checkoutAccess, .tools = toolsAccess},
                       mode = ModeForPermissions(checkoutAccess, toolsAccess, lastMode)](shell::AppWindow& w) {
      // Access is set before the mode is entered. With no mode to enter, the window still learns
      // that access is missing.
      w.SetModeAccess(access);
      if (mode) w.ReplaceEnteredMode(*mode);
    });
    return Ok();
  }));
  unsubs.push_back(events::Subscribe(bus, kiosk::kUserLoggedOut, [&window](const Context&, const auto&) {
    window.PostEffect([](shell::AppWindow& w) {
      shell::Sidebar& sidebar = w.sidebar();
      sidebar.UserName.clear();
      sidebar.StoreName.clear();
      sidebar.IsLoggedIn = false;
      // No value means that access is unknown, unlike a value with both modes refused. It is
      // cleared before the mode choice is shown, so nothing of the last sign-in carries over.
      w.SetModeAccess(std::nullopt);
      sidebar.SetMode(shell::AppMode(shell::kToolsMode));
      // Back to the mode choice, which asks again; it redraws.
      w.handleChangeMode();
    });
    return Ok();
  }));
  return unsubs;
}

}  // namespace qb::compose
