/*
 * Exercises Handover against a real single-instance lock and socket in a temporary directory. Each
 * test releases both, then looks from the outside, through TryAcquire and NotifyExisting, at who
 * holds them after Restore. Counters in the handlers show which listener received an activation.
 */
#include "cmd/quarn-brenk/handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

#include "internal/testsupport/testsupport.h"

namespace qb::cli {
namespace {

class HandoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto acquired = singleinstance::TryAcquire(dir_, logging::Discard());
    ASSERT_TRUE(acquired && acquired->instance);
    instance_ = std::move(acquired->instance);
    handover_.emplace(*instance_);
    // Only the first handler, the activation one, is filled in; the second stays empty.
    ASSERT_TRUE(handover_->Listen({[this] { ++activations_; }, {}}));
  }
  void TearDown() override {
    // Closes the listener before the members are destroyed, because its handler counts in
    // activations_.
    if (handover_) handover_->CloseListener();
    if (instance_) (void)instance_->Release();
  }

  // Whether another launch would find the lock free (it is given back at once).
  bool LockIsFree() {
    // An acquired result without an instance means that the lock is held, which is an answer and
    // not an error.
    auto other = singleinstance::TryAcquire(dir_, logging::Discard());
    EXPECT_TRUE(other);
    if (!other || !other->instance) return false;
    (void)other->instance->Release();
    return true;
  }

  testsupport::TempDir root_;
  // Built from root_, so root_ has to be declared before it.
  std::string dir_ = root_.File("run");
  std::unique_ptr<singleinstance::Instance> instance_;
  std::optional<Handover> handover_;
  std::atomic<int> activations_{0};
};

TEST_F(HandoverTest, AFailedRelaunchTakesTheLockAndTheSocketBack) {
  handover_->ReleaseAll();
  EXPECT_TRUE(LockIsFree());
  EXPECT_FALSE(singleinstance::NotifyExisting(dir_)) << "the socket is free for the new program";

  handover_->Restore();
  EXPECT_FALSE(LockIsFree()) << "a later launch must find this program running";
  EXPECT_TRUE(singleinstance::NotifyExisting(dir_));
  // Exactly one: the notification sent while the socket was free must not have reached the
  // handler.
  EXPECT_EQ(activations_.load(), 1);
}

TEST_F(HandoverTest, NothingIsTakenBackOnTheWayOutOrFromAnotherHolder) {
  handover_->ReleaseAll();
  // Sets on_the_way_out_ although the listener is already gone, and that is what stops the Restore
  // below.
  handover_->CloseListener();  // the shutdown began meanwhile
  handover_->Restore();
  EXPECT_TRUE(LockIsFree());
  EXPECT_FALSE(singleinstance::NotifyExisting(dir_));

  // handover_ can no longer restore anything, so the second half uses a new Handover over the same
  // instance, whose lock must first be taken again by hand.
  Handover second(*instance_);
  ASSERT_TRUE(instance_->Reacquire());
  ASSERT_TRUE(second.Listen({[this] { ++activations_; }, {}}));
  second.ReleaseAll();
  // Another launch took over the lock and the socket before the restore.
  auto other = singleinstance::TryAcquire(dir_, logging::Discard());
  ASSERT_TRUE(other && other->instance);
  std::atomic<int> other_activations{0};
  auto other_close = other->instance->ListenForCommands({[&] { ++other_activations; }, {}});
  ASSERT_TRUE(other_close);
  // Reacquire fails while the other instance holds the lock, so Restore returns before it would
  // listen.
  second.Restore();
  EXPECT_TRUE(singleinstance::NotifyExisting(dir_));
  EXPECT_EQ(other_activations.load(), 1) << "the other holder's socket is left to it";
  EXPECT_EQ(activations_.load(), 0);
  (*other_close)();
  EXPECT_TRUE(other->instance->Release());
  // Once the other holder has let go, a lock that is still taken could only be held by instance_.
  EXPECT_TRUE(LockIsFree()) << "the lock was not taken back either";
}

}  // namespace
}  // namespace qb::cli
