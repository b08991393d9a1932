#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "internal/ui/toolkit/window/window_host.h"

namespace qb::settings {

// One status line: its text, and whether it tells of a failure.
struct StatusLine {
  std::string text;
  bool error = false;

  friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

// What background work has for the frame, taken whole at the frame's start.
struct Staged {
  std::optional<StatusLine> status{};  // the latest replaces an earlier one
  bool restart = false;
  std::optional<std::string> dataDir{};   // the Data Directory row's new path
  std::optional<std::string> logoName{};  // the Default Logo row's new name
  std::map<std::string, std::string> soundNames{};  // a sound row's key and its new base name
  bool reload = false;                              // the configuration was reset: load every control again
};

// Where the screen's tasks leave their outcomes: any thread posts under the
// lock and the window is asked to redraw; the frame takes what is there.
// The window outlives every task that holds this.
class Staging {
 public:
  explicit Staging(toolkit::WindowHost& window) : window_(window) {}

  // Adds what `update` sets to what waits: a later status replaces an
  // earlier one, as do the rows' texts.
  void Post(Staged update);
  // A status line alone.
  void Status(std::string text, bool error) { Post({.status = StatusLine{std::move(text), error}}); }
  // Frame thread: everything posted since the last take.
  Staged Take();

 private:
  toolkit::WindowHost& window_;
  std::mutex mu_;
  Staged staged_;  // guarded by mu_
};

}  // namespace qb::settings
