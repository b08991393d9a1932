#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/desktop.h"

namespace qb::platform::testing {

// Records the links and paths it is asked to open, from any thread; a path
// fails with `pathError` when one is set. Offers nothing else.
class RecordingDesktop final : public Desktop {
 public:
  Status OpenURL(std::string_view url) override {
    std::lock_guard lock(mu_);
    urls_.emplace_back(url);
    return Ok();
  }
  Status OpenPath(std::string_view path) override {
    std::lock_guard lock(mu_);
    if (pathError) return Fail(*pathError);
    paths_.emplace_back(path);
    return Ok();
  }
  Result<std::string> OpenFileDialog(std::string_view, const std::vector<std::string>&) override {
    return Fail("not offered");
  }
  Result<std::string> OpenFolderDialog(std::string_view) override { return Fail("not offered"); }
  // The links asked for, in order.
  std::vector<std::string> Opened() const {
    std::lock_guard lock(mu_);
    return urls_;
  }
  // The paths opened, in order.
  std::vector<std::string> OpenedPaths() const {
    std::lock_guard lock(mu_);
    return paths_;
  }

  std::optional<Error> pathError;  // set before the screen runs

 private:
  mutable std::mutex mu_;
  std::vector<std::string> urls_;
  std::vector<std::string> paths_;
};

}  // namespace qb::platform::testing
