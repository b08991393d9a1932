/*
 * Runs the NCI 7800 driver against a scripted scale on a pseudo-terminal, so that real bytes pass
 * through a real serial port. Scripted replies are used up in order, one for each weight request,
 * and the tests check the results, the bytes the scale received and the time taken. Most tests run
 * on the real clock, with bounds that leave room for a slow machine; the reopening test steps a
 * fake clock instead.
 */
#include "internal/scale/nci7800.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "internal/clock/fake_clock.h"
#include "internal/clock/real_clock.h"
#include "internal/scale/testing/pty_scale.h"
#include "internal/testsupport/testsupport.h"

namespace qb::scale {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::NCIFrame;
using testing::Piece;
using testing::PtyScale;
using ::testing::HasSubstr;

// The driver gets no opener here, so a port whose device goes stays gone for the rest of the test.
class NCI7800Test : public ::testing::Test {
 protected:
  void SetUp() override {
    auto port = openSerialPort(pty_.Path(), 9600);
    ASSERT_TRUE(port) << port.error().Message();
    driver_ = std::make_unique<NCI7800>(std::move(*port), clock_);
  }

  // The read and how long it took.
  std::pair<ReadResult, std::chrono::steady_clock::duration> TimedRead() {
    // The steady clock keeps adjustments of the system time out of the measurement.
    const auto started = std::chrono::steady_clock::now();
    ReadResult read = driver_->Read(Context::Background());
    return {std::move(read), std::chrono::steady_clock::now() - started};
  }

  PtyScale pty_;
  clock::RealClock clock_;
  // Declared last and so destroyed first, while the clock it refers to still exists.
  std::unique_ptr<NCI7800> driver_;
};

TEST_F(NCI7800Test, AReadAsksForTheWeightAndStampsTheReply) {
  pty_.Script({Answer(NCIFrame("+001.250 kg S")), Answer(NCIFrame("12.5 LB M")), Answer(NCIFrame("0.0 kg S"))});
  const auto before = clock_.Now();
  ReadResult stable = driver_->Read(Context::Background());
  ASSERT_FALSE(stable.error) << stable.error->Message();
  EXPECT_EQ(stable.reading.Value, 1.25);
  EXPECT_GE(stable.reading.Timestamp, before);
  EXPECT_EQ(pty_.ReceivedText(), "W\r");

  // A moving weight comes back with both an error and a reading, so the caller can show it without
  // taking it for settled.
  ReadResult moving = driver_->Read(Context::Background());
  ASSERT_TRUE(moving.error);
  EXPECT_TRUE(moving.error->Is(ErrNotStable));
  EXPECT_EQ(moving.reading.Unit, "lb");
  EXPECT_EQ(moving.reading.Status, "motion");

  // A settled zero is no fault of the scale's; whether it may be charged is
  // the reading's own rule.
  ReadResult zero = driver_->Read(Context::Background());
  EXPECT_FALSE(zero.error);
  EXPECT_FALSE(zero.reading.Stable());
}

TEST_F(NCI7800Test, ALateReplyTimesOutAndNeverPassesForTheNextOne) {
  // The first reply comes 1000 ms after its request, 200 ms after the read gave up at its 800 ms
  // limit.
  pty_.Script({Answer(NCIFrame("1.000 kg S"), 1000ms), Answer(NCIFrame("2.000 kg S"))});
  auto [late, took] = TimedRead();
  ASSERT_TRUE(late.error);
  EXPECT_TRUE(late.error->Is(ErrDeadlineExceeded)) << late.error->Message();
  EXPECT_GE(took, 800ms);
  EXPECT_LT(took, 1200ms);
  // The late frame has arrived by the next request.
  ASSERT_TRUE(testsupport::Eventually([&] { return pty_.SentTimes().size() == 1; }));
  // The late 1.000 kg frame now lies unread in the port. The driver discards it before it sends
  // the next request; otherwise this read would return 1.
  ReadResult next = driver_->Read(Context::Background());
  ASSERT_FALSE(next.error) << next.error->Message();
  EXPECT_EQ(next.reading.Value, 2.0);
}

TEST_F(NCI7800Test, RepliesAreReadToTheirFirstETX) {
  struct Case {
    std::string name;
    testing::Reply reply;
    double value;
  };
  // The first reply takes 3 × 150 = 450 ms, within the 800 ms that cover the whole reply and not
  // each chunk. In the second, the driver cuts the bytes after the first ETX, or discards them
  // before the next request if they come later, so the third case reads 5 and not 9.
  const std::vector<Case> cases = {
      {"in chunks with gaps",
       {{Piece{0ms, "\x02+00"}, Piece{150ms, "3.5"}, Piece{150ms, "00 kg"}, Piece{150ms, " S\r\x03"}}},
       3.5},
      {"two frames at once", Answer(NCIFrame("4 kg S") + NCIFrame("9 kg S")), 4},
      {"after the second frame was dropped", Answer(NCIFrame("5 kg S")), 5},
  };
  for (const Case& c : cases) pty_.Script({c.reply});
  for (const Case& c : cases) {
    ReadResult read = driver_->Read(Context::Background());
    ASSERT_FALSE(read.error) << c.name << ": " << read.error->Message();
    EXPECT_EQ(read.reading.Value, c.value) << c.name;
  }

  // Without an ETX the driver cannot know that the reply is complete, so it waits out the full
  // limit although the weight is there.
  pty_.Script({Answer("\x02 6 kg S\r")});
  auto [unended, took] = TimedRead();
  ASSERT_TRUE(unended.error);
  EXPECT_TRUE(unended.error->Is(ErrDeadlineExceeded)) << "no ETX: " << unended.error->Message();
  EXPECT_GE(took, 800ms);
}

TEST_F(NCI7800Test, AReadWaitsForItsTurnNoLongerThanItsDeadlineAndThenSendsNothing) {
  // The scale is silent: the first read holds the port until its reply times out.
  auto first = std::async(std::launch::async, [&] { return driver_->Read(Context::Background()); });
  // Once the request has arrived, the first read surely holds the turn; without this wait the
  // second could get it first.
  ASSERT_TRUE(testsupport::Eventually([&] { return pty_.Requests() == 1; }));
  auto [bounded, cancel] = WithTimeout(Context::Background(), 100ms);
  ReadResult second = driver_->Read(bounded);
  cancel();
  ASSERT_TRUE(second.error);
  // The time ran out while waiting for the turn, which is reported as busy; ErrDeadlineExceeded is
  // left for a scale that did not answer in time.
  EXPECT_TRUE(second.error->Is(ErrScaleBusy)) << second.error->Message();
  EXPECT_EQ(first.wait_for(0s), std::future_status::timeout) << "the second read waited out the first";
  // get() waits for the first read to finish, so the check of the received bytes covers both
  // reads.
  EXPECT_TRUE(first.get().error);
  EXPECT_EQ(pty_.ReceivedText(), "W\r") << "a read past its deadline reached the scale";
}

TEST_F(NCI7800Test, ZeroSendsOneENQBetweenExchangesAndTareNothing) {
  // The 300 ms delay keeps the exchange open while Zero is called, so Zero has to wait for the
  // turn.
  pty_.Script({Answer(NCIFrame("1 kg S"), 300ms)});
  auto reading = std::async(std::launch::async, [&] { return driver_->Read(Context::Background()); });
  ASSERT_TRUE(testsupport::Eventually([&] { return pty_.Requests() == 1; }));
  EXPECT_TRUE(driver_->Zero());
  EXPECT_FALSE(reading.get().error);

  Status tare = driver_->Tare();
  ASSERT_FALSE(tare);
  EXPECT_EQ(tare.error().Message(), "scale: tare not supported by this scale");

  ASSERT_TRUE(testsupport::Eventually([&] { return pty_.ReceivedText().size() == 3; }));
  std::this_thread::sleep_for(100ms);  // nothing more comes
  const auto bytes = pty_.ReceivedBytes();
  ASSERT_EQ(pty_.ReceivedText(), "W\r\x05");
  // Bytes 0 and 1 are the "W" and CR, so byte 2 is the ENQ, which may arrive only after the reply
  // was sent.
  EXPECT_GE(bytes[2].at, pty_.SentTimes().at(0)) << "the ENQ fell inside the weight request's exchange";
}

TEST_F(NCI7800Test, TheStreamReadsTenTimesASecondAndSkipsFailures) {
  pty_.Fallback(Answer(NCIFrame("1 kg M")));
  // The garbage ends with an ETX, so that read fails at once as malformed and does not use up 800
  // ms of the stream's second. One failure is below the limit of three in a row, and the next
  // reading resets the count.
  pty_.Script({Answer("garbage\x03"), Answer(NCIFrame("1 kg S"))});
  // Room for far more than the ten or so readings expected, so none is lost to a full queue.
  ReadingQueue readings(64);
  auto [ctx, cancel] = WithTimeout(Context::Background(), 1s);
  const Error ended = driver_->Stream(ctx, readings);
  cancel();
  EXPECT_TRUE(ended.Is(ErrDeadlineExceeded)) << ended.Message();
  const int requests = pty_.Requests();
  // One second at a read every 100 ms gives about 10 requests; the lower bound allows for a slow
  // machine.
  EXPECT_GE(requests, 7);
  EXPECT_LE(requests, 11);
  int queued = 0;
  auto [drain, stop] = WithTimeout(Context::Background(), 100ms);
  while (auto item = readings.Next(drain)) {
    if (!std::holds_alternative<WeightReading>(*item)) break;
    ++queued;
  }
  stop();
  // With 10 requests, 8 or 9 readings are queued: one is lost to the garbage and perhaps one to
  // the deadline. Moving weights count too.
  EXPECT_GE(queued, requests - 2) << "only the malformed frame (and a read the end cut short) is skipped";
  EXPECT_LE(queued, requests - 1);

  NCI7800 portless(nullptr, clock_);
  ReadingQueue none(1);
  // The context never ends, so only the error can bring this call back.
  const Error unconfigured = portless.Stream(Context::Background(), none);
  EXPECT_TRUE(unconfigured.Is(ErrNotConfigured)) << "it ends the stream rather than being skipped";
}

TEST_F(NCI7800Test, AHangUpEndsTheInputAtOnce) {
  pty_.Script({testing::HangUp()});
  auto [hung, took] = TimedRead();
  ASSERT_TRUE(hung.error);
  // The input ended with no bytes, and the driver hands that empty reply to the parser, hence a
  // malformed frame and not a timeout.
  EXPECT_THAT(hung.error->Message(), HasSubstr("malformed NCI frame"));
  EXPECT_LT(took, 500ms);
  // The port was dropped after the hang-up and there is no opener, so this read fails without
  // touching a device.
  auto [after, took_after] = TimedRead();
  ASSERT_TRUE(after.error);
  EXPECT_LT(took_after, 500ms) << after.error->Message();
}

TEST_F(NCI7800Test, CloseEndsAReadInProgress) {
  auto reading = std::async(std::launch::async, [&] { return TimedRead(); });
  ASSERT_TRUE(testsupport::Eventually([&] { return pty_.Requests() == 1; }));
  // Close does not wait for the turn, which the read holds until it ends; that is how it can
  // interrupt it.
  EXPECT_TRUE(driver_->Close());
  auto [closed, took] = reading.get();
  ASSERT_TRUE(closed.error);
  EXPECT_TRUE(closed.error->Is(ErrPortClosed)) << closed.error->Message();
  // Below the 800 ms limit, so it was the close and not the timeout that ended the read.
  EXPECT_LT(took, 700ms);
  EXPECT_TRUE(driver_->Zero().error().Is(ErrPortClosed));
}

TEST(NCI7800ReopenTest, APortWhoseDeviceWentIsOpenedAgainAfterAGrowingWait) {
  clock::FakeClock clock;
  PtyScale unplugged;
  unplugged.Script({Answer(NCIFrame("1 kg S")), testing::HangUp()});
  std::unique_ptr<PtyScale> replugged;
  std::string path = unplugged.Path();
  int opens = 0;
  auto port = openSerialPort(path, 9600);
  ASSERT_TRUE(port) << port.error().Message();
  // The opener captures path by reference, so the test can later point it at another terminal, as
  // when a cable is plugged in again.
  NCI7800 driver(std::move(*port), clock, [&] {
    ++opens;
    return openSerialPort(path, 9600);
  });
  ReadResult first = driver.Read(Context::Background());
  ASSERT_FALSE(first.error) << first.error->Message();
  EXPECT_EQ(driver.Health().LastReading, clock.Now());
  EXPECT_FALSE(driver.Health().LastError);
  // This read drops the port and starts the first wait; later reads report ErrPortGone until an
  // opening succeeds.
  EXPECT_FALSE(driver.Read(Context::Background()).HasReading()) << "the hang-up";
  auto gone = [&] {
    ReadResult read = driver.Read(Context::Background());
    return read.error && read.error->Is(ErrPortGone);
  };
  EXPECT_TRUE(gone());
  EXPECT_EQ(opens, 0) << "not before the first wait";
  const clock::SystemTime lastReading = clock.Now();

  // Advancing by exactly the wait is enough, since an attempt is refused only while the time is
  // before reopenAt_. The attempt fails and sets the next one After(2) from now.
  clock.Advance(NCI7800::kReopen.After(1));
  EXPECT_TRUE(gone()) << "the device is not back";
  EXPECT_EQ(opens, 1);
  clock.Advance(NCI7800::kReopen.After(1));
  EXPECT_TRUE(gone());
  EXPECT_EQ(opens, 1) << "the second wait is longer";
  const auto health = driver.Health();
  ASSERT_TRUE(health.LastError);
  // The text now tells why the opening failed, yet the error still matches ErrPortGone, as gone()
  // has just checked.
  EXPECT_THAT(health.LastError->Message(), HasSubstr("serial port gone: opening it again failed: "));
  EXPECT_EQ(health.LastReading, lastReading);

  replugged = std::make_unique<PtyScale>();
  replugged->Fallback(Answer(NCIFrame("3 kg S")));
  path = replugged->Path();
  // After(1) of the second wait has already passed, so this remainder brings the total to exactly
  // After(2) and the next attempt is due.
  clock.Advance(NCI7800::kReopen.After(2) - NCI7800::kReopen.After(1));
  ReadResult back = driver.Read(Context::Background());
  ASSERT_FALSE(back.error) << back.error->Message();
  EXPECT_EQ(back.reading.Value, 3);
  EXPECT_EQ(opens, 2);
  // A successful reading clears the last error, so health shows the recovery without a new driver.
  EXPECT_FALSE(driver.Health().LastError);
  EXPECT_EQ(replugged->ReceivedText(), "W\r");
}

}  // namespace
}  // namespace qb::scale
