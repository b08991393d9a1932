#include "internal/ui/toolkit/window/event_wait.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qb::toolkit {
namespace {

using namespace std::chrono_literals;

class EventWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

  static void PushUserEvent(Sint32 code) {
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    e.user.code = code;
    SDL_PushEvent(&e);
  }
};

// SDL's own wait reads the queue every millisecond on this driver.
TEST_F(EventWaitTest, AnIdleWaitWithoutADisplayReadsTheQueueOnlyAtItsEnds) {
  EventWait wait("offscreen");
  ASSERT_TRUE(wait.OwnWait());
  SDL_Event e;
  EXPECT_FALSE(wait.Next(e, 300));
  EXPECT_LE(wait.Looks(), 2u);

  PushUserEvent(7);
  ASSERT_TRUE(wait.Next(e, 0)) << "an event already queued is taken at once";
  EXPECT_EQ(e.user.code, 7);
}

// The wait sleeps a second at most between looks when nothing wakes it; an
// event from another thread must end it long before that.
TEST_F(EventWaitTest, AnEventFromAnotherThreadEndsAWaitWithoutDeadline) {
  EventWait wait("offscreen");
  std::thread pusher([] {
    std::this_thread::sleep_for(20ms);
    PushUserEvent(9);
  });
  SDL_Event e;
  const auto start = std::chrono::steady_clock::now();
  const bool got = wait.Next(e, -1);
  const auto waited = std::chrono::steady_clock::now() - start;
  pusher.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(e.user.code, 9);
  EXPECT_LT(waited, 800ms) << "woken by the push, not by the longest sleep";
}

}  // namespace
}  // namespace qb::toolkit
