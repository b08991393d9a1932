/*
 * Checks the order calls in two ways. The ServiceTest cases run the real service against a
 * scripted server and look at requests, fallback, error texts and log records. The NeedsActionTest
 * cases give listNeedsAction an in-memory lister, so that merging, paging and the stop at old
 * orders can be tested without a server. The last test joins the two and sends the merged list
 * through the service itself.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>

#include "internal/modules/connect/client/api_error.h"
#include "internal/modules/incoming_orders/testing/service_fixture.h"
#include "internal/timetext/timetext.h"

namespace qb::incoming_orders {
namespace {

using namespace std::chrono_literals;
using connect::testing::Json;
using ::testing::ElementsAre;

using testing::Done;
using testing::ServiceTest;

// Compares whole paths, so the order of the query keys matters as well as their values. The rows
// cover a page size of 0 and of -1, both left out, page numbers of 0 and -3, both sent unchanged,
// and a store whose slash and question mark must stay inside one segment.
TEST(ListPathTest, QueryKeysSortedAndOptionalOnesLeftOut) {
  const struct {
    const char* store;
    const char* status;
    const char* channel;
    std::int64_t page, size;
    const char* path;
  } cases[] = {
      {"12", "accepted", "", 1, 25, "/v1/api/stores/incoming-orders/12/?page=1&page_size=25&status=accepted"},
      {"12", "", "", 1, 0, "/v1/api/stores/incoming-orders/12/?page=1"},
      {"12", "a b,c", "quarn_menu", 0, 200,
       "/v1/api/stores/incoming-orders/12/?channel=quarn_menu&page=0&page_size=200&status=a+b%2Cc"},
      {"a/b?", "", "", -3, -1, "/v1/api/stores/incoming-orders/a%2Fb%3F/?page=-3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(listIncomingOrdersPath(c.store, c.status, c.channel, c.page, c.size), c.path);
  }
}

// Runs each operation once with the store "s/1" and the entry "e 1?", whose special characters
// would break the path if they were not escaped.
TEST_F(ServiceTest, EachOperationSendsItsMethodPathAndBody) {
  const std::string entry = "/v1/api/stores/incoming-orders/s%2F1/e%201%3F/";
  // Two accept rows expect the same "{}": one has no payload, the other a payload without a
  // method. The two fan-out rows differ in whether origin_device_id is written.
  const struct {
    const char* name;
    const char* method;
    std::string path;
    std::function<Status()> call;
    std::optional<std::string> body;  // none: no body at all
  } cases[] = {
      {"detail", "GET", entry, [&] { return Done(service_->GetIncomingOrderDetail(ctx_, "s/1", "e 1?")); },
       std::nullopt},
      {"timeline", "GET", entry + "timeline/",
       [&] { return Done(service_->GetTimeline(ctx_, "s/1", "e 1?")); }, std::nullopt},
      {"accept without payload", "POST", entry + "accept/",
       [&] { return service_->AcceptOrder(ctx_, "s/1", "e 1?", std::nullopt); }, "{}"},
      {"accept without method", "POST", entry + "accept/",
       [&] { return service_->AcceptOrder(ctx_, "s/1", "e 1?", AcceptPayload{}); }, "{}"},
      {"accept with method", "POST", entry + "accept/",
       [&] { return service_->AcceptOrder(ctx_, "s/1", "e 1?", AcceptPayload{.PaymentMethodID = 7}); },
       R"({"payment_method_id":7})"},
      {"transition", "POST", entry + "fulfillment/transition/",
       [&] { return service_->TransitionFulfillment(ctx_, "s/1", "e 1?", "mark_ready"); }, R"({"action":"mark_ready"})"},
      {"restock", "POST", entry + "restock-and-accept/",
       [&] { return service_->RestockAndAccept(ctx_, "s/1", "e 1?"); }, "{}"},
      {"reject", "POST", entry + "reject/", [&] { return service_->RejectOrder(ctx_, "s/1", "e 1?", ""); },
       R"({"reason":""})"},
      {"acknowledge", "POST", entry + "acknowledge/", [&] { return service_->AcknowledgeOrder(ctx_, "s/1", "e 1?"); },
       ""},
      {"fan-out", "POST", "/v1/api/print-jobs/s%2F1/station-tickets/",
       [&] { return Done(service_->FanOutStationTickets(ctx_, "s/1", "o-9", "")); },
       R"({"order_id":"o-9"})"},
      {"fan-out from a device", "POST", "/v1/api/print-jobs/s%2F1/station-tickets/",
       [&] { return Done(service_->FanOutStationTickets(ctx_, "s/1", "o-9", "dev-2")); },
       R"({"order_id":"o-9","origin_device_id":"dev-2"})"},
  };
  for (const auto& c : cases) {
    // The timeline is read from an array, so it gets "[]". An empty object is enough for the other
    // operations, the detail included.
    server_->Script(c.method, c.path, {Json(200, c.path.ends_with("timeline/") ? "[]" : "{}")});
    const std::size_t before = server_->Requests().size();
    Status done = c.call();
    ASSERT_TRUE(done) << c.name << ": " << done.error().Message();
    auto requests = server_->Requests();
    // One request for each row shows that a device attempt that succeeds is not followed by a
    // staff attempt.
    ASSERT_EQ(requests.size(), before + 1) << c.name;
    const fakes::RecordedRequest& sent = requests.back();
    EXPECT_EQ(sent.method, c.method) << c.name;
    EXPECT_EQ(sent.path, c.path) << c.name;
    // The recorded body is plain text, so a row without a body and a row with an empty one are
    // compared alike.
    EXPECT_EQ(sent.body, c.body.value_or("")) << c.name;
    EXPECT_EQ(sent.Header("Authorization"), "FartiZuihsy device-access") << c.name;
  }
}

// Three replies serve three calls in order: a readable page, a count that is not a number, and a
// 502.
TEST_F(ServiceTest, ListReadsThePageAndFailuresCarryTheirPrefix) {
  const std::string path = "/v1/api/stores/incoming-orders/12/";
  server_->Script("GET", path,
                  {Json(200, R"({"count":31,"results":[{"id":"a","total":"12.50"},{"id":"b"}]})"),
                   Json(200, R"({"count":"many"})"), Json(502, R"({"message":"upstream"})")});
  auto page = service_->ListIncomingOrders(ctx_, "12", "accepted", "", 2, 25);
  ASSERT_TRUE(page) << page.error().Message();
  EXPECT_EQ(page->Count, 31);
  ASSERT_EQ(page->Results.size(), 2u);
  EXPECT_EQ(page->Results[0].Total.String(), "12.50");
  // Both parts of the paging reach the backend, and the empty channel leaves no key behind.
  EXPECT_EQ(RequestsTo(path).back().query, "page=2&page_size=25&status=accepted");

  // A 200 reply with an unreadable count fails the call. The operation's prefix stands before the
  // client's own "unmarshal response".
  EXPECT_TRUE(service_->ListIncomingOrders(ctx_, "12", "", "", 1, 25).error().Message().starts_with(
      "list incoming orders: unmarshal response: "));
  auto refused = service_->ListIncomingOrders(ctx_, "12", "", "", 1, 25);
  EXPECT_EQ(refused.error().Message(), "list incoming orders: upstream");
  // The prefix must not hide the cause: the status code is still found through the wrapped error.
  EXPECT_EQ(connect::AsAPIError(refused.error())->StatusCode, 502);
}

// Follows one path through a server error, a refusal of the device form, and a refusal of both
// forms. The requests add up over the whole test.
TEST_F(ServiceTest, OnlyADeviceRefusalBringsTheStaffAttempt) {
  const std::string path = "/v1/api/stores/incoming-orders/12/e1/";
  // A 500 says nothing about the credentials, so the call ends after one request.
  server_->Script("GET", path, {Json(500, R"({"message":"boom"})")});
  EXPECT_EQ(service_->GetIncomingOrderDetail(ctx_, "12", "e1").error().Message(), "get incoming order detail: boom");
  EXPECT_EQ(RequestsTo(path).size(), 1u);

  // The 403 answers the device attempt and the 200 answers the staff attempt made within the same
  // call.
  server_->Script("GET", path, {Json(403, R"({"message":"not this till"})"), Json(200, R"({"id":"e1","items":[]})")});
  auto staff = service_->GetIncomingOrderDetail(ctx_, "12", "e1");
  ASSERT_TRUE(staff) << staff.error().Message();
  EXPECT_EQ(staff->Entry.ID, "e1");
  auto sent = RequestsTo(path);
  // One request from the 500 case and two from this call make three, so index 2 is the staff
  // attempt.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].Header("Authorization"), "id-token");
  EXPECT_EQ(sent[2].Header("X-Session-Token"), "session-1");
  // One record, although two calls have been made: the 500 brought no fallback and so logged none.
  auto fellBack = log_.WithMessage("FartiZuihsy auth failed, falling back to user session");
  ASSERT_EQ(fellBack.size(), 1u);
  EXPECT_THAT(fellBack[0], ::testing::AllOf(::testing::HasSubstr(R"("status":403)"),
                                            ::testing::HasSubstr(R"("path":"/v1/api/stores/incoming-orders/12/e1/")")));

  // With both attempts refused, the message quotes each, the device's first.
  server_->Script("GET", path, {Json(401, R"({"message":"expired"})"), Json(403, R"({"message":"no staff"})")});
  auto both = service_->GetIncomingOrderDetail(ctx_, "12", "e1");
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().Message(),
            "get incoming order detail: both auth methods failed: brenk=expired, user=no staff");
  EXPECT_EQ(connect::AsAPIError(both.error())->StatusCode, 401) << "the device's refusal is the cause";
}

// Feeds the fan-out one reply form after another. The call must succeed for each of them, and the
// result shows how much could be read.
TEST_F(ServiceTest, FanOutReadsWhatItCanOfEveryReplyForm) {
  const std::string path = "/v1/api/print-jobs/12/station-tickets/";
  // In the row with "two", the unreadable count costs the jobs as well. Where jobs is null or an
  // object, the count is kept but no jobs are reported. In the last row the second job has no ID
  // and is left out, while the routed count stays 2.
  const struct {
    const char* reply;
    std::vector<std::string> jobs;
    std::int64_t routed;
    bool reported;
  } cases[] = {
      {"[]", {}, 0, false},
      {"null", {}, 0, false},
      {R"({"routed":"two","jobs":[{"id":1}]})", {}, 0, false},
      {R"({"routed":3,"jobs":null})", {}, 3, false},
      {R"({"routed":1,"jobs":{"id":1}})", {}, 1, false},
      {R"({"jobs":[],"routed":0})", {}, 0, true},
      {R"({"jobs":[{"id":"j1","status":"dispatched","station_name":"Grill"},{"status":"x"}],"routed":2})",
       {"j1"},
       2,
       true},
  };
  for (const auto& c : cases) {
    server_->Script("POST", path, {Json(201, c.reply)});
    auto got = service_->FanOutStationTickets(ctx_, "12", "o-1", "");
    ASSERT_TRUE(got) << c.reply << ": " << got.error().Message();
    std::vector<std::string> ids;
    for (const auto& job : got->Jobs) ids.push_back(job.ID);
    EXPECT_EQ(ids, c.jobs) << c.reply;
    EXPECT_EQ(got->Routed, c.routed) << c.reply;
    EXPECT_EQ(got->JobsReported, c.reported) << c.reply;
  }
  // Counted over all rows. The jobs in the "two" row and the object in place of an array are never
  // read as records, so the job without an ID is the one entry logged.
  EXPECT_EQ(log_.WithMessage("unreadable list record left out").size(), 1u);

  // An HTTP failure is still an error, in contrast to a reply of an unexpected shape.
  server_->Script("POST", path, {Json(500, R"({"message":"down"})")});
  EXPECT_EQ(service_->FanOutStationTickets(ctx_, "12", "o-1", "").error().Message(), "fan out station tickets: down");
}

// Serves each status group from its own list, in pages, and records every call.
class GroupLister final : public entryLister {
 public:
  Result<ListResponse> ListIncomingOrders(const Context& ctx, std::string_view, std::string_view status,
                                          std::string_view channel, std::int64_t page,
                                          std::int64_t pageSize) override {
    // Recorded before the checks below, so failed calls count too. An empty channel leaves two
    // blanks in a row between status and page.
    calls.push_back(fmt::format("{} {} {}", status, channel, page));
    if (ctx.Err()) return Fail(*ctx.Err());
    if (std::string(status) == failOn) return Fail("offline");
    // A status that no test has filled gets an empty list here, not an error.
    const std::vector<IncomingOrderEntry>& all = groups[std::string(status)];
    ListResponse reply;
    // The stated count may exceed the entries held, so that a test can promise further pages and
    // see whether they are asked for.
    reply.Count = counts.contains(std::string(status)) ? counts[std::string(status)]
                                                       : static_cast<std::int64_t>(all.size());
    // Pages start at 1: page 2 of size 200 covers the indexes 200 to 399. The second bound ends a
    // short last page, and a page past the end is empty.
    for (std::int64_t i = (page - 1) * pageSize; i < page * pageSize && i < static_cast<std::int64_t>(all.size()); ++i) {
      reply.Results.push_back(all[i]);
    }
    return reply;
  }

  std::map<std::string, std::vector<IncomingOrderEntry>> groups;
  std::map<std::string, std::int64_t> counts;  // the reply's count when it differs
  std::string failOn;
  std::vector<std::string> calls;
};

// Ages are taken back from the present moment because the merge compares orders with the clock.
// The stamp is cut to whole seconds, so tests keep the ages minutes or hours apart where the order
// matters.
IncomingOrderEntry Order(std::string id, std::chrono::nanoseconds age, bool unresolved, bool acknowledgeable = false) {
  IncomingOrderEntry entry;
  entry.ID = std::move(id);
  entry.Capabilities.IsUnresolved = unresolved;
  entry.Capabilities.CanAcknowledge = acknowledgeable;
  entry.CreatedAt = timetext::FormatRFC3339(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now() - age));
  return entry;
}

std::vector<std::string> IDs(const ListResponse& list) {
  std::vector<std::string> ids;
  for (const auto& entry : list.Results) ids.push_back(entry.ID);
  return ids;
}

// "resolved" and "plain" lack the capability that their group calls for and are dropped. "both"
// stands in each group and appears once. What is left sorts from "ack" at one minute to "u-old" at
// three hours.
TEST(NeedsActionTest, MergesBothGroupsOnceEachNewestFirst) {
  GroupLister lister;
  lister.groups[std::string(kUnresolvedStatuses)] = {Order("u-old", 3h, true), Order("both", 2h, true),
                                                     Order("resolved", 1h, false), Order("", 50min, true)};
  lister.groups[std::string(kAcknowledgeStatuses)] = {Order("both", 2h, false, true), Order("ack", 1min, false, true),
                                                      Order("", 40min, false, true), Order("plain", 5min, false)};
  auto merged = listNeedsAction(Context::Background(), lister, "12", "chat", 1, 0);
  ASSERT_TRUE(merged) << merged.error().Message();
  EXPECT_THAT(IDs(*merged), ElementsAre("ack", "", "both", "u-old")) << "an empty ID is taken once too";
  EXPECT_EQ(merged->Count, 4);
  // The unresolved group is asked first, and the channel is passed to both groups. One page each
  // is enough, since each count matches the entries returned.
  EXPECT_THAT(lister.calls, ElementsAre(std::string(kUnresolvedStatuses) + " chat 1",
                                        std::string(kAcknowledgeStatuses) + " chat 1"));
}

// Separates the two reasons to stop paging: the unresolved group ends when its count is reached,
// the other at an order that is too old.
TEST(NeedsActionTest, PagesUntilTheCountAndStopsAtTheFirstOldAcceptedPage) {
  GroupLister lister;
  std::vector<IncomingOrderEntry> accepted;
  // The last order, a399, is 13 hours old and so past the 12-hour limit. With pages of 200 it is
  // the last entry of page 2.
  for (int i = 0; i < 400; ++i) accepted.push_back(Order(fmt::format("a{}", i), i == 399 ? 13h : 1h, false, true));
  lister.groups[std::string(kAcknowledgeStatuses)] = accepted;
  // A count of 1000 promises five pages, so the age limit, and not the count, must end the paging.
  lister.counts[std::string(kAcknowledgeStatuses)] = 1000;
  std::vector<IncomingOrderEntry> unresolved;
  // One order more than a page holds, which forces a second request for this group.
  for (int i = 0; i < 201; ++i) unresolved.push_back(Order(fmt::format("u{}", i), 1min, true));
  lister.groups[std::string(kUnresolvedStatuses)] = unresolved;

  auto merged = listNeedsAction(Context::Background(), lister, "12", "", 1, 20);
  ASSERT_TRUE(merged) << merged.error().Message();
  // The count covers the merged list, not the page of 20 returned. The old order is left out,
  // hence 399 and not 400.
  EXPECT_EQ(merged->Count, 201 + 399);
  EXPECT_EQ(lister.calls.size(), 4u) << "two unresolved pages, two accepted ones and no third";
  // Two blanks, because the channel is empty.
  EXPECT_EQ(lister.calls.back(), std::string(kAcknowledgeStatuses) + "  2");

  // The unresolved group can still be read, yet the whole list fails: half a merge is not returned
  // as if it were complete.
  lister.failOn = std::string(kAcknowledgeStatuses);
  EXPECT_EQ(listNeedsAction(Context::Background(), lister, "12", "", 1, 20).error().Message(),
            "list actionable incoming orders: offline");
}

// Cuts one merged list of 45 orders into pages for the caller. Order i is i minutes old, so newest
// first means o00 to o44.
TEST(NeedsActionTest, ClientPagesOfTheMergedList) {
  GroupLister lister;
  std::vector<IncomingOrderEntry> orders;
  for (int i = 0; i < 45; ++i) orders.push_back(Order(fmt::format("o{:02}", i), std::chrono::minutes(i), true));
  lister.groups[std::string(kUnresolvedStatuses)] = orders;
  // Page 3 of 20 starts at index 40 and holds the last 5 orders, and page 4 is empty. Page 0 is
  // served as page 1 and size 0 as 20, so {2, 0} starts at o20. For the largest page number, page
  // times size does not fit in 64 bits, and the result must still be an empty page.
  const struct {
    std::int64_t page, size;
    std::size_t entries;
    const char* first;
  } cases[] = {{3, 20, 5, "o40"}, {4, 20, 0, ""}, {0, 20, 20, "o00"}, {2, 0, 20, "o20"},
               {std::numeric_limits<std::int64_t>::max(), 20, 0, ""}};
  for (const auto& c : cases) {
    auto page = listNeedsAction(Context::Background(), lister, "12", "", c.page, c.size);
    ASSERT_TRUE(page) << page.error().Message();
    // The total stays 45 on empty pages too, so a caller can tell that it went past the end.
    EXPECT_EQ(page->Count, 45);
    ASSERT_EQ(page->Results.size(), c.entries) << c.page;
    if (c.entries > 0) {
      EXPECT_EQ(page->Results[0].ID, c.first) << c.page;
    }
  }
}

// Here the service is its own lister: the merge calls back into ListIncomingOrders, and each group
// becomes a real request.
TEST_F(ServiceTest, NeedsActionListsThroughTheBackend) {
  const std::string path = "/v1/api/stores/incoming-orders/12/";
  const std::string fresh = timetext::FormatRFC3339(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
  server_->On("GET", path, [&](const fakes::RecordedRequest& request) {
    // Tells the groups apart by their query. The unresolved one contains "acceptance" but not
    // "accepted", so the search matches the other group alone.
    if (request.query.find("accepted") != std::string::npos) return Json(200, R"({"count":0,"results":[]})");
    return Json(200, fmt::format(R"({{"count":1,"results":[{{"id":"u1","created_at":"{}",)"
                                 R"("capabilities":{{"is_unresolved":true}}}}]}})",
                                 fresh));
  });
  auto merged = service_->ListIncomingOrders(ctx_, "12", "needs_action", "", 1, 25);
  ASSERT_TRUE(merged) << merged.error().Message();
  EXPECT_THAT(IDs(*merged), ElementsAre("u1"));
  auto sent = RequestsTo(path);
  // One request for each group, since neither count asks for a second page.
  ASSERT_EQ(sent.size(), 2u);
  // The groups are fetched in pages of 200. The caller's page size of 25 is applied to the merged
  // list and does not reach the backend.
  EXPECT_EQ(sent[0].query, "page=1&page_size=200&status=pending_acceptance%2Cpending_modification%2Cneeds_attention");
  EXPECT_EQ(sent[1].query, "page=1&page_size=200&status=accepted%2Cmodified");
}

}  // namespace
}  // namespace qb::incoming_orders
