// A receipt posted to the local API and followed to the paper through a real
// CUPS scheduler: the one CUPS_SERVER names (tools/test.sh starts a private
// one with tools/cups-sandbox.sh, whose raw queue "qb-raw" discards what it
// prints). Without a reachable scheduler this test fails; QB_SKIP_CUPS=1
// skips it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/localapi/testing/local_api_fixture.h"
#include "internal/modules/print/drivers/testing/cups_scheduler.h"

namespace qb::localapi::testing {
namespace {

using ::testing::HasSubstr;

class LocalApiCUPSTest : public LocalApiTest {
 protected:
  void SetUp() override {
    if (!cups_.Use()) return;
    LocalApiTest::SetUp();
    MakeSpooler(print::testing::SharedRenderer());
    Exec("INSERT INTO printers (id, name, address, printer_type, is_default) "
         "VALUES ('P1', 'Front', 'qb-raw', 'receipt', 1)");
    ASSERT_TRUE(spooler_->Start(ctx_));
  }

  print::testing::CUPSScheduler cups_;
};

TEST_F(LocalApiCUPSTest, APostedReceiptIsFollowedFromQueuedToPrinted) {
  Serve(AllDeps());
  httpx::Response posted = Print(fmt::format(R"({{"payload": {}, "idempotency_key": "kiosk-1"}})", ValidPayload()));
  ASSERT_EQ(posted.status, 202) << posted.body;
  auto job = jobs_->GetByIdempotencyKey(ctx_, "kiosk-1");
  ASSERT_TRUE(job) << job.error().Message();

  EventStreamClient stream(Url("/api/v1/print/jobs/" + job->ID + "/events"));
  ASSERT_TRUE(testsupport::Eventually([&] { return !stream.Events().empty(); }));
  ASSERT_TRUE(testsupport::Eventually(
      [&] { return spooler_->GetJob(ctx_, job->ID).value_or(print::ReceiptJob{}).Status == "printed"; },
      std::chrono::seconds(30)));
  // The fake clock drives the stream's reads: the next one sees the job printed.
  for (int step = 0; step < 10 && !stream.Ended(); ++step) {
    clock_->Advance(std::chrono::milliseconds(500));
    testsupport::Eventually([&] { return stream.Ended(); }, std::chrono::seconds(1));
  }
  ASSERT_TRUE(stream.Ended()) << stream.Body();
  const std::vector<std::string> events = stream.Events();
  ASSERT_FALSE(events.empty());
  EXPECT_THAT(events.back(), HasSubstr("\"status\":\"printed\""));
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_NE(events[i], events[i - 1]) << "a repeated status";
  EXPECT_EQ(Call("GET", "/api/v1/print/jobs/" + job->ID).body,
            fmt::format("{{\"id\":\"{}\",\"status\":\"printed\",\"attempts\":0}}\n", job->ID));
}

}  // namespace
}  // namespace qb::localapi::testing
