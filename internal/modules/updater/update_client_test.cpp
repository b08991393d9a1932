/*
 * Tests the redirect-following client against a scripted transport that records the requests it
 * gets. Chain() scripts a row of hops, a test calls the client directly or through Stream(), and
 * the checks compare what the caller received with what the transport saw. Stream() gathers chunks
 * and progress in the fixture, so streamed bytes can be told from those returned in the response.
 */
#include "internal/modules/updater/update_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "internal/modules/updater/testing/fake_transport.h"

namespace qb::updater {
namespace {

using testing::FakeTransport;
using testing::Reply;

class UpdateClientTest : public ::testing::Test {
 protected:
  // A chain hop0 -> hop1 -> ... -> hop<redirects>, the last one answering.
  void Chain(int redirects, const std::string& final_body) {
    // For redirects = 2 this makes hop0 and hop1 answer 302 and hop2 give the final body; each
    // Location is a bare path that must be resolved against the hop that sent it.
    for (int i = 0; i < redirects; ++i) {
      transport_->Set(Hop(i), {.status = 302, .headers = {{"Location", fmt::format("/hop{}", i + 1)}},
                               .body = "<a href=...>moved</a>"});
    }
    transport_->Set(Hop(redirects), {.body = final_body});
  }
  static std::string Hop(int i) { return fmt::format("https://u.example/hop{}", i); }

  // Streams the response to `Hop(0)`, keeping what the caller was given.
  Result<httpx::Response> Stream() {
    httpx::Request request{.url = Hop(0)};
    request.on_body = [this](std::string_view chunk) {
      streamed_ += chunk;
      return Ok();
    };
    request.on_progress = [this](std::uint64_t received, std::uint64_t total) { progress_.push_back({received, total}); };
    return client_->Do(Context::Background(), request);
  }

  // Declared before client_, whose initializer wraps it.
  std::shared_ptr<FakeTransport> transport_ = std::make_shared<FakeTransport>();
  std::shared_ptr<httpx::Client> client_ = updateHTTPClient(transport_);
  std::string streamed_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress_;
};

TEST_F(UpdateClientTest, FollowsNineRedirectsButNotTen) {
  Chain(9, "done");
  auto response = client_->Do(Context::Background(), {.url = Hop(0)});
  ASSERT_TRUE(response) << response.error().Message();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "done");
  EXPECT_EQ(transport_->Seen().size(), 10u);

  // Scripting again turns hop9 from the final answer into one more redirect, so the chain would
  // need an eleventh request, to hop10, which must never go out.
  Chain(10, "done");
  auto refused = client_->Do(Context::Background(), {.url = Hop(0)});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "stopped after 10 redirects");
  EXPECT_EQ(transport_->Count(Hop(10)), 0);
}

TEST_F(UpdateClientTest, RefusesRedirectTargetsThatBreakTheURLRule) {
  for (const char* location : {"http://u.example/x", "https://user@u.example/x", "https://u.example/x#f"}) {
    transport_->Set(Hop(0), {.status = 301, .headers = {{"Location", location}}});
    auto response = client_->Do(Context::Background(), {.url = Hop(0)});
    ASSERT_FALSE(response) << location;
    EXPECT_EQ(response.error().Message(), "update URL must be absolute HTTPS without credentials or fragment");
  }
  // A refused target must not be contacted: over the three rounds only hop0 may have been
  // requested.
  for (const auto& seen : transport_->Seen()) EXPECT_EQ(seen.url, Hop(0));
}

TEST_F(UpdateClientTest, StreamsOnlyTheFinalBody) {
  Chain(2, "artifact bytes");
  auto response = Stream();
  ASSERT_TRUE(response) << response.error().Message();
  EXPECT_EQ(streamed_, "artifact bytes");
  ASSERT_FALSE(progress_.empty());
  // "artifact bytes" is 14 bytes long, so the last report has received equal to total, with no
  // redirect body counted in.
  EXPECT_EQ(progress_.back(), std::make_pair(std::uint64_t{14}, std::uint64_t{14}));
  for (const auto& seen : transport_->Seen()) EXPECT_TRUE(seen.streamed);
}

TEST_F(UpdateClientTest, StreamsALargeBodyAsItArrives) {
  // 3 * 65536 + 17 = 196625 bytes, well past the hold; a client that delivered them all at once
  // would fail the progress count below.
  std::string big(3 * kHeldBodyBytes + 17, 'x');
  transport_->Set(Hop(0), {.body = big, .chunk = 8 * 1024});
  auto response = Stream();
  ASSERT_TRUE(response) << response.error().Message();
  EXPECT_EQ(streamed_, big);
  // Held back until the hold was exceeded, then passed on chunk by chunk.
  EXPECT_GT(progress_.size(), 10u);
  EXPECT_EQ(progress_.front().second, big.size());
}

TEST_F(UpdateClientTest, KeepsAnErrorBodyOutOfTheStream) {
  transport_->Set(Hop(0), {.status = 404, .body = "not found"});
  auto response = Stream();
  // A 404 is still a successful Result, so callers have to look at the status themselves.
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 404);
  EXPECT_EQ(response->body, "not found");
  EXPECT_EQ(streamed_, "");
}

TEST_F(UpdateClientTest, SeeOtherTurnsThePostIntoAGet) {
  // Without a leading slash the Location replaces the last path segment: "hop1" against /hop0
  // gives /hop1.
  transport_->Set(Hop(0), {.status = 303, .headers = {{"Location", "hop1"}}});
  transport_->Set(Hop(1), {.body = "ok"});
  auto response = client_->Do(Context::Background(), {.method = "POST", .url = Hop(0), .body = "x"});
  ASSERT_TRUE(response);
  auto seen = transport_->Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[1].method, "GET");
}

}  // namespace
}  // namespace qb::updater
