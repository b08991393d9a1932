/*
 * Checks the path from a JSON frame through DecodeWSMessage and MessageDispatch to what it sets
 * off, and then the decoder and encoder alone. The parameterized fixture gathers bus events and
 * reaction callbacks in one list of text lines, so a single comparison covers content, order and
 * unwanted extras. The log tests build their own bus and dispatcher, because there the outcome of
 * interest is the log line for a taken or refused job.
 */
#include "internal/modules/connect/ws/ws_dispatch.h"

#include <gtest/gtest.h>

#include "internal/events/in_memory_bus.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/print/cloud/cloud_job.h"
#include "internal/testsupport/testsupport.h"

namespace qb::connect {
namespace {

// What one message set off, written as "topic=payload" lines in order.
struct Case {
  // Also becomes the test's name through the generator at the end of the suite, so it must be
  // unique and made of letters, digits or underscores.
  std::string name;
  std::string frame;
  std::vector<std::string> effects;
};

// Tries each payload type in turn and relies on As giving a null pointer for a type the event does
// not hold. A failover becomes "topic=f1/auto/host offline", and an event with none of these
// payloads is written as its topic alone.
std::string Describe(const events::Event& event) {
  if (const auto* job = event.As<print::CloudJob>()) return event.Type + "=" + job->ID;
  if (const auto* failover = event.As<print::CloudFailover>()) {
    return event.Type + "=" + failover->Job.ID + "/" + failover->Mode + "/" + failover->Reason;
  }
  if (const auto* text = event.As<std::string>()) return event.Type + "=" + *text;
  // A payment event carries the whole message, so the session id stands in for it.
  if (const auto* message = event.As<WSMessage>()) return event.Type + "=" + message->SessionID;
  return event.Type;
}

class DispatchTest : public ::testing::TestWithParam<Case> {
 protected:
  std::shared_ptr<events::testing::RecordingBus> bus_ = std::make_shared<events::testing::RecordingBus>();
  testsupport::CapturedLog log_;
  std::vector<std::string> effects_;
  // Declared last because members are built in order of declaration: it takes bus_ and log_ when
  // it is built. The callbacks hold the fixture's address and add to the same effects_ list as the
  // bus handlers.
  MessageDispatch dispatch_{bus_, log_.Logger(),
                            {.SetDeviceName =
                                 [this](std::string_view name) { effects_.push_back("name=" + std::string(name)); },
                             .ConfigUpdated = [this] { effects_.push_back("config"); },
                             .DeviceRevoked = [this] { effects_.push_back("revoked"); }}};
};

TEST_P(DispatchTest, ProducesItsEventsInOrder) {
  // Subscribing records the publishes among the reactions, in order.
  for (const char* topic : {"connect.job.received", "connect.job.cancel", "connect.job.update", "connect.job.failover",
                            "connect.void.updated", "connect.voids.changed", "connect.pos_pay.updated"}) {
    // A topic missing from this list would go unnoticed, so a new event needs its topic added here
    // as well as a case below.
    bus_->Subscribe(topic, [this](const Context&, const events::Event& event) {
      effects_.push_back(Describe(event));
      return Ok();
    });
  }
  auto message = DecodeWSMessage(GetParam().frame);
  ASSERT_TRUE(message) << message.error().Message();
  dispatch_.Handle(Context::Background(), *message);
  // Compared straight after Handle, so the bus must have run its handlers by then. An empty
  // expected list proves that no reaction ran and that nothing reached the listed topics.
  EXPECT_EQ(effects_, GetParam().effects);
}

// The rows pair each message type with its edge cases: null or missing keys that fall back to
// "payload", ids given as numbers, and input to be dropped. For example,
// {"job":null,"payload":{"job_id":7}} must give the job id "7". In a pending list of a, {} and c,
// only the middle one is lost. A payment message without a revision still goes out, while one with
// -1 does not.
INSTANTIATE_TEST_SUITE_P(
    Messages, DispatchTest,
    ::testing::Values(
        Case{"JobNewPublishes", R"({"type":"job.new","job":{"id":"j1","kind":"customer_receipt"}})",
             {"connect.job.received=j1"}},
        Case{"JobNewFromPayloadWhenJobIsNull", R"({"type":"job.new","job":null,"payload":{"job_id":7}})",
             {"connect.job.received=7"}},
        Case{"JobNewThatDoesNotParseIsDropped", R"({"type":"job.new","job":{"kind":"x"}})", {}},
        Case{"PendingJobsFromPayloadInOrder", R"({"type":"jobs.pending","payload":{"jobs":[{"id":"a"},{"id":"b"}]}})",
             {"connect.job.received=a", "connect.job.received=b"}},
        Case{"PendingJobsSkipTheUnreadable", R"({"type":"jobs.pending","jobs":[{"id":"a"},{},{"id":"c"}]})",
             {"connect.job.received=a", "connect.job.received=c"}},
        Case{"EmptyPendingListDoesNothing", R"({"type":"jobs.pending","jobs":[]})", {}},
        Case{"PendingJobsThatAreNoListDoNothing", R"({"type":"jobs.pending","jobs":{"id":"a"}})", {}},
        Case{"CancelWithNumericID", R"({"type":"job.cancel","job_id":42,"reason":"rerouted"})",
             {"connect.job.cancel=42"}},
        Case{"CancelWithIDInPayload", R"({"type":"job.cancel","job_id":null,"payload":{"job_id":"k9"}})",
             {"connect.job.cancel=k9"}},
        Case{"CancelWithoutIDDoesNothing", R"({"type":"job.cancel","job_id":true})", {}},
        Case{"Update", R"({"type":"job.update","job":{"id":"u1","status":"printed"}})", {"connect.job.update=u1"}},
        Case{"UpdateThatDoesNotParse", R"({"type":"job.update","job":"nonsense"})", {}},
        Case{"FailoverTakesTheJobsReasonWithoutOne",
             R"({"type":"job.failover","mode":"auto","job":{"id":"f1","failover_reason":"host offline"}})",
             {"connect.job.failover=f1/auto/host offline"}},
        Case{"FailoverMessageReasonWins",
             R"({"type":"job.failover","mode":"prompt","reason":"timeout","job":{"id":"f1","failover_reason":"x"}})",
             {"connect.job.failover=f1/prompt/timeout"}},
        Case{"VoidUpdatedCopiesTheRecord", R"({"type":"void.updated","void":{"id": 5}})",
             {R"(connect.void.updated={"id": 5})"}},
        Case{"VoidUpdatedWithoutAVoid", R"({"type":"void.updated"})", {}},
        Case{"VoidsChanged", R"({"type":"voids.changed"})", {"connect.voids.changed"}},
        Case{"HeartbeatAckNamesTheDevice", R"({"type":"heartbeat.ack","device":{"id":3,"name":"Front till"}})",
             {"name=Front till"}},
        Case{"HeartbeatAckWithoutDevice", R"({"type":"heartbeat.ack","device":null})", {}},
        Case{"ConfigUpdated", R"({"type":"config.updated"})", {"config"}},
        Case{"DeviceRevoked", R"({"type":"device.revoked"})", {"revoked"}},
        Case{"PaySession", R"({"type":"pay_session.updated","session_id":"s1","revision":3})",
             {"connect.pos_pay.updated=s1"}},
        Case{"PaySessionWithoutRevision", R"({"type":"pay_session.updated","session_id":"s1"})",
             {"connect.pos_pay.updated=s1"}},
        Case{"PaySessionWithNegativeRevision", R"({"type":"pay_session.updated","session_id":"s1","revision":-1})", {}},
        Case{"PaySessionWithoutSession", R"({"type":"pay_session.updated","revision":2})", {}},
        Case{"UnknownTypeIsIgnored", R"({"type":"hello","job":{"id":"x"}})", {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The kind is read from the log after the job was moved onto the bus, so this guards the copies
// handleJobNew takes beforehand.
TEST(DispatchLogTest, ADeliveredJobIsLoggedWithItsKind) {
  auto bus = std::make_shared<events::testing::RecordingBus>();
  testsupport::CapturedLog log;
  // The empty braces leave every reaction unset, which is enough here because no job message calls
  // one.
  MessageDispatch dispatch(bus, log.Logger(), {});
  // The decoded result is dereferenced unchecked, which holds only because the literal frame is
  // valid.
  dispatch.Handle(Context::Background(), *DecodeWSMessage(R"({"type":"job.new","job":{"id":"j1","kind":"station_ticket"}})"));
  EXPECT_EQ(bus->Of<print::CloudJob>("connect.job.received").size(), 1u);
  ASSERT_TRUE(log.Has("cloud print job received"));
  EXPECT_NE(log.WithMessage("cloud print job received").front().find(R"("kind":"station_ticket")"), std::string::npos);
}

// Two jobs are sent to a stopped bus to show that the first refusal does not end the loop: each
// must leave its own error, in order, and neither may be logged as received.
TEST(DispatchLogTest, AJobTheBusDoesNotTakeIsLoggedAsNotTaken) {
  auto bus = events::NewInMemoryBus(1, 1, logging::Discard());
  // Stopped before the dispatch, so the publish is refused instead of waiting for room.
  bus->Stop();
  testsupport::CapturedLog log;
  MessageDispatch dispatch(bus, log.Logger(), {});
  dispatch.Handle(Context::Background(), *DecodeWSMessage(R"({"type":"jobs.pending","jobs":[{"id":"a"},{"id":"b"}]})"));
  const auto refused = log.WithMessage("cloud print job not taken");
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_NE(refused[0].find(R"("job_id":"a")"), std::string::npos);
  EXPECT_NE(refused[0].find("event bus: event connect.job.received not queued: stopped"), std::string::npos);
  EXPECT_FALSE(log.Has("cloud print job received"));
}

TEST(WSMessageTest, DecodesTypedKeysAndRefusesWrongTypes) {
  auto message = DecodeWSMessage(R"({"TYPE":"pay_session.updated","session_id":"s","revision":9,"extra":[1]})");
  ASSERT_TRUE(message) << message.error().Message();
  EXPECT_EQ(message->Type, "pay_session.updated") << "keys match regardless of case";
  EXPECT_EQ(message->Revision, 9);
  // In turn: a revision given as text, text that is no JSON, a root that is no object, and a type
  // given as a number.
  for (const char* bad : {R"({"type":"x","revision":"1"})", "not json", "[1]", R"({"type":5})"}) {
    EXPECT_FALSE(DecodeWSMessage(bad)) << bad;
  }
}

// Pins the exact output, including key order. A lone type shows that empty texts and revision 0
// are left out.
TEST(WSMessageTest, EncodesOnlyWhatIsSet) {
  EXPECT_EQ(EncodeWSMessage({.Type = "heartbeat"}), R"({"type":"heartbeat"})");
  // The job has odd spacing on purpose: it must come out as {"id":1}, which shows that raw members
  // are rewritten and not pasted in.
  WSMessage full{.Type = "t", .SessionID = "s", .Revision = 2, .Job = R"({ "id" : 1 })", .Mode = "auto"};
  full.Diagnostics = Diagnostics{.UptimeSeconds = 5};
  // An empty peripherals list is still written, unlike the empty members of the message itself.
  EXPECT_EQ(EncodeWSMessage(full),
            R"({"type":"t","session_id":"s","revision":2,"job":{"id":1},"mode":"auto",)"
            R"("diagnostics":{"uptime_seconds":5,"peripherals":[]}})");
}

}  // namespace
}  // namespace qb::connect
