/*
 * Tests the print activity upload against a scripted server and a ledger kept in memory. The first
 * test checks which rows are acknowledged for three replies, and what was asked and sent. The
 * second walks through the ways a pass can end early: no pairing, no rows, a server error and a
 * failing acknowledgement. Each pass needs its reply scripted before it runs, unless no request is
 * expected.
 */
#include "internal/modules/connect/activity_upload.h"

#include <gtest/gtest.h>

#include "internal/jsonx/document.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/print/cloud_ports.h"

namespace qb::connect::testing {
namespace {

constexpr const char* kPath = "/v1/api/brenk/print-activity/";

// A ledger that hands out fixed rows and keeps the acknowledgements.
class Ledger final : public print::ActivityReports {
 public:
  Result<std::vector<print::PrintActivity>> Pending(const Context&, std::string_view store_id,
                                                    std::string_view device_id) override {
    asked.emplace_back(std::string(store_id) + "/" + std::string(device_id));
    // The rows do not shrink after an acknowledgement, so each pass is offered the same ones
    // again.
    return rows;
  }
  Status Acknowledge(const Context&, std::string_view job_id, std::int64_t revision) override {
    acks.push_back(std::string(job_id) + "@" + std::to_string(revision));
    // The attempt is recorded before it fails, so a test can see which row the pass stopped at.
    if (fail_acks) return Fail("database is locked");
    return Ok();
  }

  std::vector<print::PrintActivity> rows;
  std::vector<std::string> asked, acks;
  bool fail_acks = false;
};

print::PrintActivity Row(std::string id, std::int64_t revision, bool station_evidence) {
  print::PrintActivity row;
  row.JobID = std::move(id);
  row.Queue = "receipt";
  row.Revision = revision;
  // An empty snapshot is enough, because the upload only asks whether one is present.
  if (station_evidence) row.Attribution.StationSnapshot = print::StationSnapshot{};
  return row;
}

class ActivityUploadTest : public ClientTest {
 protected:
  Ledger ledger_;
};

TEST_F(ActivityUploadTest, AcknowledgesWhatTheBackendCanHoldAtTheRevisionSent) {
  Pair();
  ledger_.rows = {Row("plain", 3, false), Row("ticket", 7, true)};
  struct Case {
    std::string reply;
    std::vector<std::string> acks;
  };
  // Version 0 and a missing version must both leave "ticket" pending; version 1 lets both rows
  // through.
  for (const auto& c : std::vector<Case>{{R"({"station_evidence_version":0})", {"plain@3"}},
                                         {"{}", {"plain@3"}},
                                         {R"({"station_evidence_version":1})", {"plain@3", "ticket@7"}}}) {
    ledger_.acks.clear();
    server_->Script("POST", kPath, {Json(200, c.reply)});
    ASSERT_TRUE(SyncPrintActivity(ctx_, *auth_, *client_, ledger_)) << c.reply;
    EXPECT_EQ(ledger_.acks, c.acks) << c.reply;
  }
  EXPECT_EQ(ledger_.asked.front(), "42/dev-1");
  // This is the request of the last case. Both rows are in its body, since the version that
  // decides on "ticket" is known only from the reply.
  const auto sent = RequestsTo(kPath).back();
  EXPECT_EQ(sent.Header("Authorization"), "FartiZuihsy device-access");
  auto body = jsonx::Parse(sent.body);
  ASSERT_TRUE(body);
  const jsonx::Value* jobs = body->Root().Find("jobs");
  ASSERT_TRUE(jobs);
  ASSERT_EQ(jobs->Items().size(), 2u);
  EXPECT_EQ(*jobs->Items()[1].Find("job_id")->AsText(), "ticket");
  EXPECT_EQ(*jobs->Items()[1].Find("revision")->AsInt64(), 7);
}

TEST_F(ActivityUploadTest, FailuresEndThePassAndNothingPendingSendsNothing) {
  // Runs before Pair(), so loading the credentials fails and the pass ends there.
  EXPECT_TRUE(Is(SyncPrintActivity(ctx_, *auth_, *client_, ledger_).error(), ErrDeviceNotPaired));
  Pair();
  ASSERT_TRUE(SyncPrintActivity(ctx_, *auth_, *client_, ledger_));
  EXPECT_TRUE(RequestsTo(kPath).empty()) << "no rows, no request";

  ledger_.rows = {Row("a", 1, false), Row("b", 1, false)};
  // With a 500 neither row may be acknowledged, or the unsent activity would be lost.
  server_->Script("POST", kPath, {Json(500, R"({"detail":"down"})")});
  EXPECT_FALSE(SyncPrintActivity(ctx_, *auth_, *client_, ledger_));
  EXPECT_TRUE(ledger_.acks.empty());

  server_->Script("POST", kPath, {Json(200, "{}")});
  ledger_.fail_acks = true;
  auto failed = SyncPrintActivity(ctx_, *auth_, *client_, ledger_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "database is locked");
  // Row "b" is missing because the pass returned at "a", although the backend had accepted both.
  EXPECT_EQ(ledger_.acks, (std::vector<std::string>{"a@1"})) << "the first failing acknowledgement ends the pass";
}

}  // namespace
}  // namespace qb::connect::testing
