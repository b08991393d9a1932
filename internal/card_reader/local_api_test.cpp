/*
 * Starts a real local API server over the pairing fixture's configuration and asks for the reader
 * route over HTTP. One server answers before pairing, after it and after the ID is blanked, which
 * shows that nothing is cached between requests.
 */
#include "internal/card_reader/local_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "internal/card_reader/testing/pairing_fixture.h"
#include "internal/clock/real_clock.h"
#include "internal/httpx/client.h"
#include "internal/localapi/server.h"

namespace qb::card_reader::testing {
namespace {

using namespace std::chrono_literals;

class ReaderRouteTest : public PairingTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, since the server is built from members set up outside this
    // class.
    PairingTest::SetUp();
    // Port 0 lets the system pick a free port, so runs cannot collide; Addr() then tells which one
    // to ask.
    api_ = localapi::NewServer({.Logger = log_.Logger(), .Cfg = {.Port = 0}, .Version = "1.2.3"}, clock_);
    api_->AttachCardReader(std::make_shared<LocalAPI>(cfg_));
    ASSERT_TRUE(api_->Start(Context::Background()));
    ASSERT_FALSE(api_->Addr().empty());
  }
  void TearDown() override { (void)api_->Stop(Context::Background()); }

  // "<status> <content type> <body without its newline>".
  std::string Answer() {
    auto response = httpx::NewClient()->Do(
        Context::Background(),
        {.method = "GET", .url = "http://" + api_->Addr() + "/api/v1/stripe-terminal/reader", .timeout = 10s});
    // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a string,
    // hence the separate return before the response is read.
    EXPECT_TRUE(response) << response.error().Message();
    if (!response) return "";
    std::string body = response->body;
    if (body.ends_with('\n')) body.pop_back();
    return std::to_string(response->status) + " " + response->Header("Content-Type").value_or("") + " " + body;
  }

  // Declared before api_, so it is destroyed after the server that was given it.
  clock::RealClock clock_;
  std::unique_ptr<localapi::Server> api_;
};

TEST_F(ReaderRouteTest, AnswersThePairingReadOnEveryRequest) {
  EXPECT_EQ(Answer(),
            R"(200 application/json {"paired":false,"reader_id":"","reader_label":"","location_id":"","store_id":""})");

  Paired({.ReaderID = "tmr_1", .ReaderLabel = " Counter ", .LocationID = "tml_1", .StoreID = "42"});
  EXPECT_EQ(Answer(), R"(200 application/json {"paired":true,"reader_id":"tmr_1","reader_label":" Counter ",)"
                      R"("location_id":"tml_1","store_id":"42"})");

  // A reader ID of spaces is no pairing.
  ASSERT_TRUE(cfg_->Set("stripe_terminal.reader_id", std::string("   ")));
  // The ID comes back trimmed to nothing, while the label keeps its blanks and the other fields
  // stay.
  EXPECT_EQ(Answer(), R"(200 application/json {"paired":false,"reader_id":"","reader_label":" Counter ",)"
                      R"("location_id":"tml_1","store_id":"42"})");
}

}  // namespace
}  // namespace qb::card_reader::testing
