// Pushed print jobs from the fake backend through the real device socket,
// dispatch, bus, cloud receipt handler and receipt spooler into the database:
// what the backend is told it may forget is what the till has written.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "internal/events/in_memory_bus.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/connect/ws/ws_client.h"
#include "internal/modules/connect/ws/ws_dispatch.h"
#include "internal/modules/print/cloud/cloud_receipt_handler.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/receipt/receipt_json.h"
#include "internal/modules/print/receipt_config.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/modules/print/testing/receipts.h"

namespace qb::connect {
namespace {

using namespace std::chrono_literals;
using testsupport::Eventually;

// Builds the intake chain by hand on the fixture's backend and database. Tests compare its two
// ends: the frames the backend received and the rows in receipt_jobs.
class PushedJobIntakeTest : public testing::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    server_->OnWebSocket("/ws/brenk/dev-1/");
    // The client gets no bus, so its state changes are not published and bus_ carries no
    // connection events from it.
    ws_ = std::make_unique<WSClient>(server_->BaseUrl(), auth_, nullptr, log_.Logger(), "1.2.3", clock_);
    // Handle runs on the socket's read loop, so while it waits for room on the bus no further
    // frame is read. It must be set before the run starts, as each connection copies its handler
    // once.
    ws_->SetMessageHandler([this](const Context& conn_ctx, const WSMessage& message) {
      dispatch_.Handle(conn_ctx, message);
    });
    jobs_ = std::make_unique<print::ReceiptJobRepo>(*db_, *clock_);
    printers_ = std::make_unique<print::PrinterRepo>(*db_, *clock_);
    // The spooler is not started: jobs stay written and queued.
    spooler_ = std::make_unique<print::ReceiptSpooler>(
        *jobs_, *printers_, std::make_shared<print::testing::FakeBasicDriver>(), print::testing::SharedRenderer(),
        *bus_, logging::Discard(), print::SpoolerConfig{}, print::DefaultReceiptConfig(), *clock_);
    // The handler keeps plain pointers and references to the client, spooler and printers, which
    // are declared before it and so outlive it.
    handler_ = std::make_unique<print::CloudReceiptHandler>(*spooler_, *printers_, nullptr, ws_.get(), ws_.get(), *bus_,
                                                            log_.Logger(), *clock_, nullptr);
    // Handler and bus are started before the socket opens, so a job pushed at once finds its
    // consumers running.
    handler_->Start();
    ASSERT_TRUE(bus_->Start());
    Pair();
    run_ = std::jthread([this] { ws_->Run(run_ctx_); });
    ASSERT_TRUE(server_->WaitForSockets(1, 5s));
    // The backend may count the socket before the client has stored its connection. Only the
    // connected state shows that an acknowledgement can be sent.
    ASSERT_TRUE(Eventually([&] { return ws_->State() == kStateConnected; }));
  }
  void TearDown() override {
    // The run is ended and joined first, so that no dispatch is still publishing when the bus
    // stops. The handler goes last, after the bus that calls it.
    cancel_();
    run_.join();
    bus_->Stop();
    handler_->Stop();
  }

  // The receipt becomes JSON first and is then set into the job as its payload. WrittenJobs later
  // finds the ID in the stored payload.
  static std::string Job(const std::string& id) {
    print::ReceiptPayload doc = print::testing::Receipt();
    doc.OrderDate = "2026-05-01 10:30";
    return *print::ToJSON(print::CloudJob{.ID = id, .Kind = "customer_receipt", .Payload = print::ToJSON(doc)});
  }
  // Must match the text of SendJobAck to the letter, key order included, because frames are
  // compared as strings.
  static std::string AckOf(const std::string& id) { return R"({"type":"job.ack","job_id":")" + id + R"("})"; }
  // The frames received, once there are `count`.
  std::multiset<std::string> FramesOnceThereAre(std::size_t count) {
    // A timeout is recorded as a failure, but the frames so far are still returned, so the
    // comparison shows which are missing. The multiset ignores order and keeps duplicates, so a
    // second acknowledgement is noticed.
    EXPECT_TRUE(server_->WaitForFrames(0, count, 30s)) << "waiting for " << count << " frames";
    const std::vector<std::string> frames = server_->Frames(0);
    return {frames.begin(), frames.end()};
  }
  std::multiset<std::string> WrittenJobs() {
    std::multiset<std::string> written;
    auto rows = db_->Query(ctx_, "SELECT json_extract(payload, '$._print.cloud_job_id') FROM receipt_jobs");
    EXPECT_TRUE(rows) << rows.error().Message();
    while (rows && rows->Next()) written.insert(*rows->Get<std::string>(0));
    return written;
  }

  // Room for 100 events and one worker: the backend outpaces the till.
  std::shared_ptr<events::InMemoryBus> bus_ = events::NewInMemoryBus(1, 100, logging::Discard());
  std::unique_ptr<WSClient> ws_;
  MessageDispatch dispatch_{bus_, log_.Logger(), {}};
  std::unique_ptr<print::ReceiptJobRepo> jobs_;
  std::unique_ptr<print::PrinterRepo> printers_;
  std::unique_ptr<print::ReceiptSpooler> spooler_;
  std::unique_ptr<print::CloudReceiptHandler> handler_;
  // Must stay ahead of the next two members, which are copied from it.
  std::pair<Context, CancelFunc> run_pair_ = WithCancel(Context::Background());
  Context run_ctx_ = run_pair_.first;
  CancelFunc cancel_ = run_pair_.second;
  std::jthread run_;
};

TEST_F(PushedJobIntakeTest, EveryJobOfABurstIsWrittenAndAcknowledgedOnce) {
  std::multiset<std::string> ids, acks;
  // 300 single jobs and 30 frames of five make 450, far more than the bus has room for. They all
  // get through only if the dispatch waits for room and drops nothing.
  for (int i = 0; i < 300; ++i) {
    ids.insert("n" + std::to_string(i));
    server_->Push(0, R"({"type":"job.new","job":)" + Job("n" + std::to_string(i)) + "}");
  }
  // 150 pending jobs, five a frame to stay within the frame limit.
  for (int frame = 0; frame < 30; ++frame) {
    std::string pending;
    for (int i = 0; i < 5; ++i) {
      // Frame 29 holds p145 to p149, so no ID comes twice.
      ids.insert("p" + std::to_string(frame * 5 + i));
      pending += (i ? "," : "") + Job("p" + std::to_string(frame * 5 + i));
    }
    // Half of the 32768 allowed leaves ample room for the text around the list; a frame over the
    // limit would end the connection.
    ASSERT_LE(pending.size(), kMaxIncomingFrame / 2);
    server_->Push(0, R"({"type":"jobs.pending","jobs":[)" + pending + "]}");
  }
  for (const std::string& id : ids) acks.insert(AckOf(id));

  // The clock is never moved here, so no heartbeat mixes with the acknowledgements.
  EXPECT_EQ(FramesOnceThereAre(ids.size()), acks);
  EXPECT_EQ(WrittenJobs(), ids);
  EXPECT_FALSE(log_.Has("cloud print job not taken"));
}

TEST_F(PushedJobIntakeTest, AJobWhoseRowIsNotWrittenIsNotAcknowledged) {
  // Refuses the insert of j2 alone, by its idempotency key. The jobs before and after it show that
  // one failure does not stop the next job.
  ASSERT_TRUE(db_->Exec(ctx_,
                        "CREATE TRIGGER refuse_j2 BEFORE INSERT ON receipt_jobs WHEN NEW.idempotency_key = 'cloud-j2' "
                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  for (const char* id : {"j1", "j2", "j3"}) server_->Push(0, R"({"type":"job.new","job":)" + Job(id) + "}");

  // Three frames are awaited for two acknowledgements, so j2 is checked after the till has
  // answered a third time and not while a frame may still be on its way.
  const std::multiset<std::string> frames = FramesOnceThereAre(3);
  EXPECT_TRUE(frames.contains(AckOf("j1")));
  EXPECT_TRUE(frames.contains(AckOf("j3")));
  EXPECT_FALSE(frames.contains(AckOf("j2")));
  EXPECT_EQ(WrittenJobs(), (std::multiset<std::string>{"j1", "j3"}));
}

}  // namespace
}  // namespace qb::connect
