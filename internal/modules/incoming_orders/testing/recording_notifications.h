#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "internal/platform/notifications/notifications.h"

namespace qb::incoming_orders::testing {

// Records every post and refuses them when told to.
class RecordingNotifications final : public notifications::Notifications {
 public:
  Status Post(std::string_view title, std::string_view body, std::string_view icon) override {
    EXPECT_EQ(icon, "");
    std::lock_guard lock(mu);
    posts.emplace_back(title, body);
    if (refuse) return Fail("no session bus");
    return Ok();
  }

  std::vector<std::pair<std::string, std::string>> Posts() {
    std::lock_guard lock(mu);
    return posts;
  }

  std::mutex mu;  // guards the two fields below
  std::vector<std::pair<std::string, std::string>> posts;
  bool refuse = false;
};

}  // namespace qb::incoming_orders::testing
