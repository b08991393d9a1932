#pragma once

#include <string_view>

namespace qb::incoming_orders {

// How urgently waiting orders call for staff; rises with the longest wait.
// Any other value is treated as AlertNew.
enum AlertLevel : int {
  AlertNew = 0,
  AlertWaiting = 1,
  AlertUrgent = 2,
};

// Where the alerter sends its sounds (the sound player).
class alertSink {
 public:
  virtual ~alertSink() = default;
  virtual void playAlert(std::string_view channel, AlertLevel level) = 0;
  // The soft alert outside business hours.
  virtual void playQuietAlert(std::string_view channel) = 0;
};

}  // namespace qb::incoming_orders
