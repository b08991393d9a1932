/*
 * Runs the restore function and the writer against a migrated database, with a fake clock and held
 * tasks. Advancing the clock fires the size timer, which only queues a task; RunAll then does the
 * writing, so a test can look at the rows between the two steps. The captured log shows which
 * values were refused with a warning.
 */
#include "internal/ui/shell/window/window_state.h"

#include <gtest/gtest.h>

#include "internal/clock/fake_clock.h"
#include "internal/ui/shell/window/testing/support.h"

namespace qb::shell {
namespace {

using namespace std::chrono_literals;
using toolkit::WindowConfig;
using toolkit::WindowMode;

class WindowStateTest : public testing::DatabaseTest {
 protected:
  RestoredWindow Restore() { return RestoreWindowState(SettingsRows(*db_), log_.Logger()); }
  // `stored` stands for the flag found at start. Passing the flag that the test's first event will
  // carry keeps flag writes out of the count of held tasks.
  std::unique_ptr<WindowStateWriter> Writer(std::optional<bool> stored = std::nullopt) {
    return std::make_unique<WindowStateWriter>(SettingsRows(*db_), clock_, tasks_, log_.Logger(), stored);
  }

  clock::FakeClock clock_;
  testing::HeldTasks tasks_;
};

TEST_F(WindowStateTest, StoredRowsGiveTheWindowItOpensAs) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> rows;
    bool maximized;
    toolkit::Point sizeDp;
    bool corrupt;
  };
  const std::vector<Case> cases = {
      {"first start", {}, true, {}, false},
      {"maximised, size ignored", {{"window_maximized", "1"}, {"window_width", "1200"}, {"window_height", "900"}},
       true, {}, false},
      {"any other flag is maximised", {{"window_maximized", "no"}, {"window_width", "1200"}}, true, {}, false},
      {"inside the bounds", {{"window_maximized", "0"}, {"window_width", "1200"}, {"window_height", "900"}}, false,
       {1200, 900}, false},
      {"at the lower bounds", {{"window_maximized", "0"}, {"window_width", "800"}, {"window_height", "600"}}, false,
       {800, 600}, false},
      {"too narrow", {{"window_maximized", "0"}, {"window_width", "700"}, {"window_height", "900"}}, false,
       {1024, 768}, false},
      {"at the upper bound", {{"window_maximized", "0"}, {"window_width", "4000"}, {"window_height", "4000"}}, false,
       {4000, 4000}, false},
      {"above the bound", {{"window_maximized", "0"}, {"window_width", "5000"}, {"window_height", "900"}}, false,
       {1024, 768}, true},
      {"no size rows", {{"window_maximized", "0"}}, false, {1024, 768}, false},
      {"corrupt size rows", {{"window_maximized", "0"}, {"window_width", "wide"}, {"window_height", "12px"}}, false,
       {1024, 768}, false},
  };
  // The log is not cleared between cases, so the expected number of warnings is a running total.
  std::size_t corrupt = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows left by the previous case would otherwise show through in cases that set fewer of them,
    // such as "no size rows".
    ASSERT_TRUE(db_->Exec(ctx_, "DELETE FROM settings"));
    for (const auto& [key, value] : c.rows) Set(key, value);
    const RestoredWindow restored = Restore();
    EXPECT_EQ(restored.maximized, c.maximized);
    EXPECT_EQ(restored.sizeDp, c.sizeDp);
    if (c.corrupt) ++corrupt;
    EXPECT_EQ(log_.WithMessage("discarding corrupt persisted window size").size(), corrupt);
  }
  const auto logged = log_.WithMessage("restored window state");
  ASSERT_FALSE(logged.empty());
  // The build platform is compared with "linux", so this expectation holds for Linux builds.
  EXPECT_NE(logged.back().find(R"("goos":"linux")"), std::string::npos) << logged.back();
}

TEST_F(WindowStateTest, OnlyAnExactStoredThemeIsAChoice) {
  // The match is case-sensitive, and an empty row counts as no choice, just like an unknown word.
  for (const auto& [stored, want] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"dark", "dark"}, {"light", "light"}, {"Dark", std::nullopt}, {"", std::nullopt}}) {
    SCOPED_TRACE(stored);
    Set("ui.theme", stored);
    EXPECT_EQ(Restore().theme, want);
  }
}

TEST_F(WindowStateTest, ABurstOfResizesWritesTheLastSizeOffTheCallingThread) {
  auto writer = Writer(false);
  // The widths are in dp and doubled to pixels for density 2, so the last event is 2000 x 1400 px,
  // or 1000 x 700 dp. Each 400 ms step falls short of the 500 ms delay, and the next resize starts
  // it again.
  for (int w : {900, 950, 1000}) {
    writer->Observe({.sizePx = {w * 2, 1400}, .mode = WindowMode::kWindowed}, 2);
    clock_.Advance(400ms);
  }
  EXPECT_EQ(tasks_.Held(), 0u) << "no write before a quiet 500 ms";
  // With the 400 ms already passed since the last resize, this completes the 500 ms and fires the
  // timer.
  clock_.Advance(100ms);
  EXPECT_EQ(Setting("window_width"), std::nullopt) << "the timer only hands the write on";
  tasks_.RunAll();
  EXPECT_EQ(Setting("window_width"), "1000");
  EXPECT_EQ(Setting("window_height"), "700");
  clock_.Advance(1s);
  EXPECT_EQ(tasks_.Held(), 0u) << "one write for the burst";
}

TEST_F(WindowStateTest, SizesOutsideTheBoundsAndWindowsNotWindowedWriteNothing) {
  auto writer = Writer(false);
  // 150 is under the lower bound of 200 and 4001 is over the upper bound of 4000, so each logs one
  // warning.
  writer->Observe({.sizePx = {150, 700}, .mode = WindowMode::kWindowed}, 1);
  writer->Observe({.sizePx = {4001, 700}, .mode = WindowMode::kWindowed}, 1);
  // A minimised window and an unknown density are skipped before the bounds check, which is why
  // the warnings stay at two.
  writer->Observe({.sizePx = {1000, 700}, .mode = WindowMode::kMinimized}, 1);
  writer->Observe({.sizePx = {1000, 700}, .mode = WindowMode::kWindowed}, 0);
  clock_.Advance(1s);
  tasks_.RunAll();
  EXPECT_EQ(Setting("window_width"), std::nullopt);
  EXPECT_EQ(log_.WithMessage("refusing to persist out-of-range window size").size(), 2u);
}

TEST_F(WindowStateTest, TheMaximisedFlagIsWrittenWhenItChanges) {
  auto writer = Writer(true);
  const WindowConfig maximized{.sizePx = {1920, 1080}, .mode = WindowMode::kMaximized};
  writer->Observe(maximized, 1);
  EXPECT_EQ(tasks_.Held(), 0u) << "the stored flag holds already";
  // This changes the flag and queues the first task. The next event differs only in focus and
  // queues nothing; maximising again queues the second. The clock stands still, so the size timers
  // add no tasks.
  writer->Observe({.sizePx = {1000, 700}, .mode = WindowMode::kWindowed}, 1);
  writer->Observe({.sizePx = {1000, 700}, .mode = WindowMode::kWindowed, .focused = true}, 1);
  writer->Observe(maximized, 1);
  EXPECT_EQ(tasks_.Held(), 2u);
  EXPECT_EQ(Setting("window_maximized"), std::nullopt) << "written off the calling thread";
  // Both tasks read the flag when they run, not when they were queued, so both write "1".
  tasks_.RunAll();
  EXPECT_EQ(Setting("window_maximized"), "1");

  // Without a stored flag, the first event writes one.
  auto fresh = Writer();
  fresh->Observe({.sizePx = {1000, 700}, .mode = WindowMode::kWindowed}, 1);
  tasks_.RunAll();
  EXPECT_EQ(Setting("window_maximized"), "0");
}

TEST_F(WindowStateTest, ASizeStillWaitingIsDroppedWithTheWriter) {
  auto writer = Writer(false);
  writer->PersistSize(1000, 700);
  // Destroying the writer stops the timer, so moving the clock past the delay has nothing left to
  // fire.
  writer.reset();
  clock_.Advance(1s);
  EXPECT_EQ(tasks_.Held(), 0u);
}

}  // namespace
}  // namespace qb::shell
