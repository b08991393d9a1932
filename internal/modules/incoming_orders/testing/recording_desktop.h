#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/desktop.h"

namespace qb::incoming_orders::testing {

// A desktop that records the links it is asked to open and offers nothing else.
class RecordingDesktop final : public platform::Desktop {
 public:
  Status OpenURL(std::string_view url) override {
    std::lock_guard lock(mu_);
    urls_.emplace_back(url);
    return Ok();
  }
  Status OpenPath(std::string_view) override { return Fail("not offered"); }
  Result<std::string> OpenFileDialog(std::string_view, const std::vector<std::string>&) override {
    return Fail("not offered");
  }
  Result<std::string> OpenFolderDialog(std::string_view) override { return Fail("not offered"); }
  // Hands back a copy made under the lock, so the caller can inspect it while other threads still
  // open links.
  std::vector<std::string> Opened() const {
    std::lock_guard lock(mu_);
    return urls_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> urls_;
};

}  // namespace qb::incoming_orders::testing
