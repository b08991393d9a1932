/*
 * Reads the stored size, maximised flag and theme when the window opens, and writes size and flag
 * back as configuration events arrive. Observe sends the size to a timer that restarts with each
 * accepted size, and the flag to a task queued when it differs from the last one seen. Timer and
 * tasks hold the shared state, not the writer. Where both locks are needed, `writeMu` is taken
 * before `mu`.
 */
#include "internal/ui/shell/window/window_state.h"

#include <fmt/format.h>

#include <charconv>
#include <mutex>

#include "internal/base/build_platform.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/shell/theme/theme_mode.h"

namespace qb::shell {
namespace {

constexpr std::string_view kWidthKey = "window_width";
constexpr std::string_view kHeightKey = "window_height";
constexpr std::string_view kMaximizedKey = "window_maximized";

// A row that is missing or not a whole number reads as 0.
int ReadInt(SettingsRows& rows, std::string_view key) {
  const auto text = rows.Read(key);
  if (!text) return 0;
  int value = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The whole text must be consumed: "12px" parses as 12 but stops at the "p", so it gives 0, as
  // does a number too large for an int.
  return ec == std::errc{} && end == text->data() + text->size() ? value : 0;
}

}  // namespace

RestoredWindow RestoreWindowState(SettingsRows rows, const logging::Logger& logger) {
  RestoredWindow restored;
  int width = ReadInt(rows, kWidthKey);
  int height = ReadInt(rows, kHeightKey);
  const std::string maximized = rows.Read(kMaximizedKey).value_or("");
  // One side above the limit discards both, so 5000 x 900 becomes 0 x 0 and, when not maximised,
  // opens at the default size below.
  if (width > kMaxWindowDp || height > kMaxWindowDp) {
    logger.Warn("discarding corrupt persisted window size", {{"width", width}, {"height", height}});
    width = height = 0;
  }
  if (maximized == "1" || maximized == "0") restored.storedMaximized = maximized == "1";
  // Just an exact "0" opens the window unmaximised; no row, or a value such as "no", opens it
  // maximised.
  restored.maximized = maximized != "0";
  if (!restored.maximized) {
    // A side under the minimum replaces the pair: 700 x 900 opens as 1024 x 768, while 800 x 600
    // is kept.
    restored.sizeDp = width < kMinRestoredSizeDp.x || height < kMinRestoredSizeDp.y ? kDefaultWindowSizeDp
                                                                                    : toolkit::Point{width, height};
  }
  logger.Info("restored window state", {{"width_dp", restored.sizeDp.x},
                                        {"height_dp", restored.sizeDp.y},
                                        {"maximized", restored.maximized},
                                        {"goos", kBuildOS}});
  if (auto theme = rows.Read(kThemeSettingKey)) restored.theme = StoredMode(*theme);
  return restored;
}

// What the writes share with the writer: each write takes the latest value
// under `writeMu`, so writes that run out of order still leave the last one.
struct WindowStateWriter::Shared {
  explicit Shared(SettingsRows r) : rows(r) {}

  SettingsRows rows;
  std::mutex mu;  // guards the fields below
  toolkit::Point size{};
  std::optional<bool> maximized;
  clock::Timer timer;
  std::mutex writeMu;

  void WriteSize() {
    std::lock_guard write(writeMu);
    toolkit::Point latest;
    {
      // `mu` is held for the copy alone, so an event recording a newer size does not wait for the
      // database.
      std::lock_guard lock(mu);
      latest = size;
    }
    (void)rows.Write(kWidthKey, fmt::format("{}", latest.x));
    (void)rows.Write(kHeightKey, fmt::format("{}", latest.y));
  }
  void WriteMaximized() {
    std::lock_guard write(writeMu);
    bool latest = false;
    {
      std::lock_guard lock(mu);
      latest = maximized.value_or(false);
    }
    (void)rows.Write(kMaximizedKey, latest ? "1" : "0");
  }
};

WindowStateWriter::WindowStateWriter(SettingsRows rows, clock::Clock& clock, clock::TaskRunner& tasks,
                                     logging::Logger logger, std::optional<bool> stored)
    : clock_(clock), tasks_(tasks), logger_(std::move(logger)), shared_(std::make_shared<Shared>(rows)) {
  shared_->maximized = stored;
}

WindowStateWriter::~WindowStateWriter() {
  clock::Timer pending;
  {
    std::lock_guard lock(shared_->mu);
    // The handle is copied under the lock and waited on outside it, so a write that needs `mu` is
    // not held up.
    pending = shared_->timer;
  }
  // Its callback uses the task runner, which may go with the writer's owner.
  pending.StopAndWait();
}

void WindowStateWriter::Observe(const toolkit::WindowConfig& config, float pxPerDp) {
  // No size is taken before the density is known, which also avoids dividing by zero. The result
  // is cut to whole dp: 2000 px at density 2 is 1000 dp.
  if (config.mode == toolkit::WindowMode::kWindowed && config.sizePx.x > 0 && config.sizePx.y > 0 && pxPerDp > 0) {
    PersistSize(static_cast<int>(static_cast<float>(config.sizePx.x) / pxPerDp),
                static_cast<int>(static_cast<float>(config.sizePx.y) / pxPerDp));
  }
  PersistMaximized(config.mode == toolkit::WindowMode::kMaximized);
}

void WindowStateWriter::PersistSize(int widthDp, int heightDp) {
  auto outside = [](int v) { return v < kMinPersistedDp || v > kMaxWindowDp; };
  if (outside(widthDp) || outside(heightDp)) {
    logger_.Warn("refusing to persist out-of-range window size", {{"width_dp", widthDp}, {"height_dp", heightDp}});
    return;
  }
  std::lock_guard lock(shared_->mu);
  shared_->size = {widthDp, heightDp};
  // Stopping the earlier timer restarts the quiet period, so a burst ends in one write.
  shared_->timer.Stop();
  // The timer's thread only hands the write on: its other timers wait for it.
  shared_->timer = clock_.AfterFunc(kPersistSizeDelay, [shared = shared_, &tasks = tasks_, logger = logger_] {
    (void)telemetry::SafeGo(tasks, logger, "shell.persistSize", [shared] { shared->WriteSize(); });
  });
}

void WindowStateWriter::PersistMaximized(bool maximized) {
  {
    std::lock_guard lock(shared_->mu);
    // An empty optional equals neither true nor false, so without a stored flag the first event is
    // written whatever it says.
    if (shared_->maximized == maximized) return;
    shared_->maximized = maximized;
  }
  (void)telemetry::SafeGo(tasks_, logger_, "shell.persistMaximized", [shared = shared_] { shared->WriteMaximized(); });
}

}  // namespace qb::shell
