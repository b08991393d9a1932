#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "internal/base/error.h"

// The desktop's notification service: a title, a body and an icon shown to
// whoever sits at the till.
namespace qb::notifications {

// Safe to use from several threads.
class Notifications {
 public:
  virtual ~Notifications() = default;
  // Shows one notification; an empty icon means none. Returns within the
  // service's time limit: a post still unanswered then counts as refused.
  [[nodiscard]] virtual Status Post(std::string_view title, std::string_view body, std::string_view icon) = 0;
};

// The freedesktop notification service on the session bus, through
// libnotify, posted from a thread of its own. Without a session bus a post
// fails at once; one the service does not answer within `limit` fails with
// "notification timed out". Title and body are shown as the text they are:
// markup in them is escaped, control characters dropped, and each field
// bounded (notification_text.h).
std::unique_ptr<Notifications> NewDesktopNotifications(std::string appName,
                                                       std::chrono::milliseconds limit = std::chrono::seconds(1));

}  // namespace qb::notifications
