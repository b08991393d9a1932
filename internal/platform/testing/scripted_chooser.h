#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/desktop.h"

namespace qb::platform::testing {

// A desktop whose file chooser gives the answers queued, in order (a
// cancel once they are used up), and keeps what it was opened with.
class ScriptedChooser final : public platform::Desktop {
 public:
  struct Opening {
    std::string prompt;
    std::vector<std::string> types;
  };

  void Answer(Result<std::string> path) {
    std::lock_guard lock(mu_);
    answers_.push_back(std::move(path));
  }
  std::vector<Opening> Openings() const {
    std::lock_guard lock(mu_);
    return openings_;
  }

  Status OpenURL(std::string_view) override { return Fail("not offered"); }
  Status OpenPath(std::string_view) override { return Fail("not offered"); }
  Result<std::string> OpenFileDialog(std::string_view prompt, const std::vector<std::string>& types) override {
    std::lock_guard lock(mu_);
    openings_.push_back({std::string(prompt), types});
    if (answers_.empty()) return "";
    Result<std::string> answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }
  Result<std::string> OpenFolderDialog(std::string_view) override { return Fail("not offered"); }

 private:
  mutable std::mutex mu_;
  std::deque<Result<std::string>> answers_;
  std::vector<Opening> openings_;
};

}  // namespace qb::platform::testing
