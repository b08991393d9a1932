/*
 * Runs WatchPosPay against an in-memory bus, feeding it decoded socket frames, a payload of the
 * wrong type and connection states. The callback runs on the bus worker and stores revisions under
 * a mutex, while the test thread polls for them. A second test covers a null bus.
 */
#include "internal/modules/checkout/pos_pay/pos_pay_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "internal/events/in_memory_bus.h"
#include "internal/events/topic.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/connect/ws/ws_dispatch.h"
#include "internal/testsupport/testsupport.h"

namespace qb::checkout {
namespace {

constexpr const char* kWatchedSession = "3f2b8c1e-6a4d-4c2b-9e1f-0a1b2c3d4e5f";

class PosPayWatchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bus_->Start()); }
  void TearDown() override { bus_->Stop(); }

  // A frame of the device WebSocket as the cloud link hands it on.
  void Frame(const std::string& text) {
    auto message = connect::DecodeWSMessage(text);
    ASSERT_TRUE(message) << message.error().Message();
    dispatch_.Handle(Context::Background(), *message);
  }
  void Connection(std::string state) {
    ASSERT_TRUE(events::Publish(*bus_, Context::Background(), connect::kConnectionChanged, std::move(state)));
  }
  std::vector<std::int64_t> Hints() {
    std::lock_guard lock(mu_);
    return hints_;
  }
  // Gives up after 500 sleeps of 2 ms, roughly a second, so a missing hint fails the test instead
  // of hanging it.
  bool WaitForHints(std::size_t count) {
    for (int i = 0; i < 500 && Hints().size() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return Hints().size() >= count;
  }
  PosPayRevisionCallback Record() {
    return [this](std::int64_t revision) {
      std::lock_guard lock(mu_);
      hints_.push_back(revision);
    };
  }

  // Declared ahead of the bus and the dispatch, whose initialisers take its logger; members are
  // built in this order.
  testsupport::CapturedLog log_;
  // One worker, so that events arrive in the order published.
  std::shared_ptr<events::InMemoryBus> bus_ = std::make_shared<events::InMemoryBus>(1, 100, log_.Logger());
  connect::MessageDispatch dispatch_{bus_, log_.Logger(), {}};
  std::mutex mu_;
  std::vector<std::int64_t> hints_;
};

TEST_F(PosPayWatchTest, HintsOnlyForTheWatchedSessionAndOnReconnect) {
  auto unwatch = WatchPosPay(bus_, kWatchedSession, Record());
  Frame(R"({"type":"pay_session.updated","session_id":"00000000-0000-4000-8000-000000000000","revision":9})");
  Frame(std::string(R"({"type":"pay_session.updated","session_id":")") + kWatchedSession + R"(","revision":4})");
  // Sent under the watched topic with a string as payload, so the handler's cast to a message
  // gives null and no hint is recorded.
  ASSERT_TRUE(bus_->Publish(Context::Background(), events::Event{connect::kPosPayUpdated.Key(), std::string("raw")}));
  Connection("disconnected");
  Connection("connecting");
  Connection("connected");
  // Both expected hints must be in before the watch ends, or the unwatch could race with their
  // delivery.
  ASSERT_TRUE(WaitForHints(2));

  unwatch();
  Frame(std::string(R"({"type":"pay_session.updated","session_id":")") + kWatchedSession + R"(","revision":5})");
  Connection("connected");
  bus_->Stop();  // delivers what is queued
  // Revision 4 comes from the matching frame and -1 from "connected"; 9 belonged to another
  // session, and 5 and the second "connected" came after the unwatch.
  EXPECT_EQ(Hints(), (std::vector<std::int64_t>{4, -1}));
  EXPECT_FALSE(log_.Has("event handler error")) << "other payloads are ignored quietly";
}

TEST(PosPayWatchWithoutBusTest, WatchesNothing) {
  bool called = false;
  auto unwatch = WatchPosPay(nullptr, kWatchedSession, [&](std::int64_t) { called = true; });
  unwatch();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace qb::checkout
