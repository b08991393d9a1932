/*
 * Checks how a backend job is read from JSON, written back, and given its local key. The reader is
 * lenient about IDs, order numbers and attempts, which may be texts or numbers, and strict about
 * the kind; the tables pin both sides. Writing is checked against the exact text and by reading
 * the result again.
 */
#include "internal/modules/print/cloud/cloud_job.h"

#include <gtest/gtest.h>

#include <string>

namespace qb::print {
namespace {

// Covers every member at once, with numbers and texts mixed, plus an unknown member that has to be
// ignored.
TEST(ParseCloudJobTest, ReadsEveryMemberOfTheWireForm) {
  Result<CloudJob> job = ParseCloudJob(R"({
    "id": 42, "kind": "station_ticket", "payload": {"items": [ 1.50 ]},
    "payload_format": "dresk_station_ticket_v1", "status": "queued", "attempts": "2",
    "printer_id": 7, "station_id": "st-1", "station_name": "Grill", "order_number": 17,
    "idempotency_key": "idem-1", "origin_device_id": 99, "failover_state": "none",
    "failover_reason": "no_ack", "created_at": "2026-05-01T09:30:00Z", "extra": [true]})");
  ASSERT_TRUE(job) << job.error().Message();
  // The payload is kept as the source text of its JSON value, inner spaces included, so 1.50 does
  // not turn into 1.5.
  const CloudJob want{.ID = "42", .Kind = "station_ticket", .Payload = R"({"items": [ 1.50 ]})",
                      .PayloadFormat = "dresk_station_ticket_v1", .Status = "queued",
                      .Attempts = 2, .PrinterID = "7", .StationID = "st-1",
                      .StationName = "Grill", .OrderNumber = "17", .IdempotencyKey = "idem-1",
                      .OriginDeviceID = "99", .FailoverState = "none",
                      .FailoverReason = "no_ack", .CreatedAt = "2026-05-01T09:30:00Z"};
  EXPECT_EQ(*job, want);

  Result<std::string> written = ToJSON(*job);
  ASSERT_TRUE(written);
  // Writing settles the types: IDs and the order number become texts, attempts a number. The
  // payload loses its spaces but keeps the literal 1.50.
  EXPECT_EQ(*written,
            R"({"id":"42","kind":"station_ticket","payload":{"items":[1.50]},)"
            R"("payload_format":"dresk_station_ticket_v1","status":"queued","attempts":2,)"
            R"("printer_id":"7","station_id":"st-1","station_name":"Grill","order_number":"17",)"
            R"("idempotency_key":"idem-1","origin_device_id":"99","failover_state":"none",)"
            R"("failover_reason":"no_ack","created_at":"2026-05-01T09:30:00Z"})");
  Result<CloudJob> again = ParseCloudJob(*written);
  ASSERT_TRUE(again);
  // The JSON texts are compared, not the records: after one round the payload has lost its inner
  // spaces, so the records differ.
  EXPECT_EQ(ToJSON(*again), written);
}

// Covers the members that accept either a text or a number.
TEST(ParseCloudJobTest, FlexibleMembersTakeTextsOrNumberLiterals) {
  struct Case {
    std::string json;
    std::string id, printerID, orderNumber;
    int attempts;
  };
  // job_id counts only when id is absent or empty, and member names match in any letter case.
  // Texts are not trimmed and number literals stay as written, so 1.50 and -0 survive. Attempts
  // takes the leading digits, making "12 tries" 12 and "many" 0, cuts 2.9 to 2, and holds a value
  // too large for an int at 2147483647.
  const Case cases[] = {
      {R"({"job_id":1234})", "1234", "", "", 0},
      {R"({"id":"","job_id":"j-5"})", "j-5", "", "", 0},
      {R"({"id":"a","job_id":"b"})", "a", "", "", 0},
      {R"({"ID":"upper","Printer_ID":null})", "upper", "", "", 0},
      {R"({"id":1,"printer_id":"  p-1 ","order_number":1.50})", "1", "  p-1 ", "1.50", 0},
      {R"({"id":1,"order_number":-0,"attempts":3})", "1", "", "-0", 3},
      {R"({"id":1,"attempts":"3"})", "1", "", "", 3},
      {R"({"id":1,"attempts":"12 tries"})", "1", "", "", 12},
      {R"({"id":1,"attempts":"many"})", "1", "", "", 0},
      {R"({"id":1,"attempts":2.9})", "1", "", "", 2},
      {R"({"id":1,"attempts":null})", "1", "", "", 0},
      {R"({"id":1,"attempts":"99999999999"})", "1", "", "", 2147483647},
  };
  for (const Case& c : cases) {
    Result<CloudJob> job = ParseCloudJob(c.json);
    ASSERT_TRUE(job) << c.json << ": " << job.error().Message();
    EXPECT_EQ(job->ID, c.id) << c.json;
    EXPECT_EQ(job->PrinterID, c.printerID) << c.json;
    EXPECT_EQ(job->OrderNumber, c.orderNumber) << c.json;
    EXPECT_EQ(job->Attempts, c.attempts) << c.json;
  }
}

// Covers input that gives no job, with the exact error for each.
TEST(ParseCloudJobTest, RefusesWhatIsNoJob) {
  // A JSON null reads as a record without members, so it fails for its absent id and not for its
  // type. A wrong value in a flexible member is quoted as it was written, space included.
  const std::pair<std::string, std::string> cases[] = {
      {"", "empty job"},
      {" \n\t", "empty job"},
      {R"({"id":"","job_id":""})", "job has no id"},
      {"{}", "job has no id"},
      {"null", "job has no id"},
      {R"({"id":1,"printer_id":true})", "parse job: expected string or number, got true"},
      {R"({"id":1,"station_id":{"a": 1}})", R"(parse job: expected string or number, got {"a": 1})"},
      {R"({"id":1,"attempts":[3]})", "parse job: expected string or number, got [3]"},
      {R"({"id":1,"kind":5})", "parse job: kind: cannot read a number as text"},
      {R"([{"id":1}])", "parse job: cannot read an array as a job"},
  };
  for (const auto& [json, want] : cases) {
    Result<CloudJob> job = ParseCloudJob(json);
    ASSERT_FALSE(job) << json;
    EXPECT_EQ(job.error().Message(), want) << json;
  }
  // Only the start of the message is pinned, so the detail after it may change without breaking
  // the test.
  Result<CloudJob> broken = ParseCloudJob("{\"id\":");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().Message().starts_with("parse job: parse error")) << broken.error().Message();
}

// A key of nothing but white space counts as absent, but a usable one is taken untrimmed: " k-1"
// keeps its space.
TEST(CloudJobTest, LocalKeyFallsBackToTheJobID) {
  EXPECT_EQ((CloudJob{.ID = "77"}).LocalKey(), "cloud-77");
  EXPECT_EQ((CloudJob{.ID = "77", .IdempotencyKey = "  \t"}).LocalKey(), "cloud-77");
  EXPECT_EQ((CloudJob{.ID = "77", .IdempotencyKey = " k-1"}).LocalKey(), " k-1");
}

TEST(CloudJobTest, ToJSONLeavesOutAnEmptyPayloadAndRefusesABrokenOne) {
  Result<std::string> bare = ToJSON(CloudJob{.ID = "1"});
  ASSERT_TRUE(bare);
  // The closing quote and colon in the search text keep it from matching the payload_format
  // member.
  EXPECT_EQ(bare->find("payload\":"), std::string::npos) << *bare;
  EXPECT_FALSE(ToJSON(CloudJob{.ID = "1", .Payload = "{oops"}));
}

}  // namespace
}  // namespace qb::print
