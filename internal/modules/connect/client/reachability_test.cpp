/*
 * Runs Reachability against a real in-memory bus, a captured log and a clock moved by hand. The
 * subscriber set up for each test collects payloads on the bus's worker, and Published() stops the
 * bus before reading them, so it belongs after the last Observe of a test.
 */
#include "internal/modules/connect/client/reachability.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/clock/fake_clock.h"
#include "internal/events/in_memory_bus.h"
#include "internal/testsupport/testsupport.h"

namespace qb::connect {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

class ReachabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus_->Start());
    bus_->Subscribe(kReachabilityChangedTopic, [this](const Context&, const events::Event& event) -> Status {
      // The handler runs on the bus's worker while the test's thread goes on, hence the lock.
      std::lock_guard lock(mu_);
      published_.push_back(*event.As<std::string>());
      return Ok();
    });
  }
  // The bus's worker writes the members below, which go before the bus: it
  // delivers what is queued and ends first.
  void TearDown() override { bus_->Stop(); }
  // What was published, once the bus has delivered it.
  std::vector<std::string> Published() {
    // Stopping delivers what is queued, so the result needs no waiting or polling.
    bus_->Stop();
    std::lock_guard lock(mu_);
    return published_;
  }

  std::shared_ptr<events::InMemoryBus> bus_ = std::make_shared<events::InMemoryBus>(1, 100, logging::Discard());
  std::mutex mu_;
  std::vector<std::string> published_;
  std::shared_ptr<clock::FakeClock> clock_ = std::make_shared<clock::FakeClock>();
  testsupport::CapturedLog log_;
  // Declared last because its initialiser uses bus_, log_ and clock_, and members are initialised
  // in the order of declaration.
  std::shared_ptr<Reachability> reachability_ = NewReachability(bus_, log_.Logger(), clock_);
};

TEST_F(ReachabilityTest, FreshProcessCountsAsOnline) {
  EXPECT_TRUE(reachability_->Online());
  EXPECT_FALSE(reachability_->DefinitelyOffline());
  EXPECT_TRUE(Published().empty());
}

TEST_F(ReachabilityTest, PublishesTheFirstObservationAndEveryChange) {
  // Five outcomes give three notices: the first true, the change to false and the change back; the
  // two repeats are silent.
  for (bool reachable : {true, true, false, false, true}) reachability_->Observe(reachable);
  EXPECT_THAT(Published(), ElementsAre("reachable", "unreachable", "reachable"));
  EXPECT_EQ(log_.WithMessage("backend reachability changed").size(), 3u);
}

TEST_F(ReachabilityTest, AnObservationCountsForNinetySeconds) {
  reachability_->Observe(false);
  // At 90 s the outcome still counts; one second more and the answer falls back to online.
  clock_->Advance(90s);
  EXPECT_TRUE(reachability_->DefinitelyOffline());
  EXPECT_FALSE(reachability_->Online());
  clock_->Advance(1s);
  EXPECT_FALSE(reachability_->DefinitelyOffline());
  EXPECT_TRUE(reachability_->Online());
}

TEST_F(ReachabilityTest, WorksWithoutBusOrLogger) {
  auto bare = NewReachability(nullptr, std::nullopt, clock_);
  // A first outcome would be logged and published, so this call reaches both absent parts.
  bare->Observe(false);
  EXPECT_TRUE(bare->DefinitelyOffline());
}

}  // namespace
}  // namespace qb::connect
