/*
 * Checks the queued window operations without a real window: calls go to a recorder, and the frame
 * queue runs only when a test says so. That split lets a test look at the state between asking and
 * running.
 */
#include "internal/ui/toolkit/window/window_operations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/testsupport/testsupport.h"
#include "internal/ui/toolkit/frame/frame_queue.h"
#include "internal/ui/toolkit/testing/recording_calls.h"

namespace qb::toolkit {
namespace {

using Names = std::vector<std::string>;

// Members are built in this order, so `operations` comes last: it is constructed from the queue,
// the calls and the log above it, and is destroyed before them.
struct Fixture {
  int wakes = 0;
  FrameQueue queue{[this] { ++wakes; }};
  testing::RecordingCalls calls;
  std::shared_ptr<testsupport::RecordingHandler> log = std::make_shared<testsupport::RecordingHandler>();
  WindowOperations operations{queue, calls, logging::Logger(log)};
};

// Show brings back only what hides the window: a maximised one stays so.
TEST(WindowOperationsTest, ShowRestoresAMinimisedOrFullScreenWindowThenShowsAndRaisesIt) {
  const struct {
    const char* name;
    WindowFlags flags;
    Names calls;
  } cases[] = {
      {"windowed", {}, {"Show", "Raise"}},
      {"maximised", {.maximized = true}, {"Show", "Raise"}},
      {"minimised", {.minimized = true, .maximized = true}, {"Restore", "Show", "Raise"}},
      {"full screen", {.fullScreen = true}, {"LeaveFullScreen", "Show", "Raise"}},
      {"minimised from full screen", {.minimized = true, .fullScreen = true},
       {"Restore", "LeaveFullScreen", "Show", "Raise"}},
  };
  // A fresh fixture per case keeps the recorded calls and the wake count from adding up across
  // cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.calls.SetFlags(c.flags);
    f.operations.Show();
    EXPECT_EQ(f.calls.Names(), Names{}) << "nothing before the window's thread runs its queue";
    EXPECT_EQ(f.wakes, 1);
    f.queue.RunPending();
    EXPECT_EQ(f.calls.Names(), c.calls);
  }
}

// Flash is asked first so that its refusal comes before Raise, which shows that a refused
// operation does not hold up the next one.
TEST(WindowOperationsTest, OperationsRunInTheOrderAskedAndARefusedFlashIsOnlyADebugRecord) {
  Fixture f;
  f.calls.RefuseFlash("That operation is not supported");
  f.operations.Flash();
  f.operations.Raise();
  f.queue.RunPending();
  EXPECT_EQ(f.calls.Names(), (Names{"Flash", "Raise"}));
  const std::vector<logging::Record> records = f.log->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, logging::Level::kDebug);
  EXPECT_EQ(std::get<std::string>(testsupport::AttrOf(records[0], "error")), "That operation is not supported");
}

}  // namespace
}  // namespace qb::toolkit
