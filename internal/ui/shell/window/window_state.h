#pragma once

#include <memory>
#include <optional>
#include <string>

#include "internal/clock/clock.h"
#include "internal/clock/task_runner.h"
#include "internal/logging/logger.h"
#include "internal/ui/shell/window/settings_rows.h"
#include "internal/ui/toolkit/geometry.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::shell {

// How the window comes back, from the settings rows.
struct RestoredWindow {
  bool maximized = true;
  toolkit::Point sizeDp{};  // when not maximised
  // The stored "window_maximized", when it is "1" or "0".
  std::optional<bool> storedMaximized;
  // The stored theme, when it is exactly "light" or "dark".
  std::optional<std::string> theme;
};

// Sizes at or above these open as the default window.
inline constexpr toolkit::Point kMinRestoredSizeDp{800, 600};
inline constexpr toolkit::Point kDefaultWindowSizeDp{1024, 768};
// A stored side above this is corrupt; a persisted one must lie within
// [kMinPersistedDp, kMaxWindowDp].
inline constexpr int kMaxWindowDp = 4000;
inline constexpr int kMinPersistedDp = 200;
inline constexpr clock::Duration kPersistSizeDelay = std::chrono::milliseconds(500);

// Reads the rows and logs "restored window state". Reads that fail leave the
// defaults: maximised, no stored theme.
RestoredWindow RestoreWindowState(SettingsRows rows, const logging::Logger& logger);

// Writes the window's size and maximised state as configuration events come
// in. Nothing is written on the calling thread: a size waits for a quiet
// 500 ms and only the last of a burst is written; the maximised flag is
// written when it changes. Write errors are ignored. Pending writes hold
// their own state, so they may finish after the writer is gone.
class WindowStateWriter {
 public:
  // `stored` is the maximised flag the rows hold, if any; the first event
  // that agrees with it writes nothing.
  WindowStateWriter(SettingsRows rows, clock::Clock& clock, clock::TaskRunner& tasks, logging::Logger logger,
                    std::optional<bool> stored);
  // Drops a size still waiting for its quiet period.
  ~WindowStateWriter();
  WindowStateWriter(const WindowStateWriter&) = delete;
  WindowStateWriter& operator=(const WindowStateWriter&) = delete;

  // A configuration event: the size in dp while windowed (once the density
  // is known), and the maximised flag.
  void Observe(const toolkit::WindowConfig& config, float pxPerDp);
  void PersistSize(int widthDp, int heightDp);
  void PersistMaximized(bool maximized);

 private:
  struct Shared;

  clock::Clock& clock_;
  clock::TaskRunner& tasks_;
  logging::Logger logger_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace qb::shell
