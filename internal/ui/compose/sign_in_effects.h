#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/events/bus.h"
#include "internal/ui/shell/navigation/app_mode.h"

namespace qb::auth {
class Module;
struct UserInfo;
}  // namespace qb::auth
namespace qb::shell {
class AppWindow;
}

namespace qb::compose {

// The sidebar's name of a staff member: the first name, a blank and the
// last name's initial with a full stop; either name alone when the other is
// empty.
std::string SidebarUserName(const auth::UserInfo& user);

// The mode a sign-in whose permissions loaded enters: the only one allowed,
// else the staff member's last mode when allowed, else checkout when
// allowed; none without access.
std::optional<shell::AppMode> ModeForPermissions(bool checkoutAccess, bool toolsAccess, const std::string& lastMode);

// Follows the staff sign-in: a sign-in names the staff member and store in
// the sidebar and ends the store step; loaded permissions pick the mode; a
// sign-out (a revoked sign-in ends in one too) resets the shell to the mode
// choice. Effects reach the window at its next frame.
std::vector<events::UnsubscribeFunc> FollowSignIn(shell::AppWindow& window, events::Bus& bus,
                                                  std::shared_ptr<auth::Module> auth);

}  // namespace qb::compose
