/*
 * Checks pairing from the typed code to the stored credentials. The first two tests call the free
 * functions directly; the others use the client fixture, where a scripted server answers the
 * pairing path and records what it was sent. Together they pin the exact request body, the absence
 * of sign-in headers, the fields saved from the reply and the screen text for each kind of
 * failure.
 */
#include "internal/modules/connect/client/pairing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include "internal/base/build_platform.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/modules/connect/testing/client_fixture.h"

namespace qb::connect::testing {
namespace {

TEST(PairingCodeTest, CodeRules) {
  // Spaces and the newline go before the length is checked: ten bytes typed, six left.
  EXPECT_EQ(PairingCode("  ab12cd \n").value(), "AB12CD");
  EXPECT_EQ(PairingCode("   ").error().Message(), "Code is required");
  // Five and seven characters, one on each side of the only length allowed.
  EXPECT_EQ(PairingCode("abc12").error().Message(), "Code must be 6 characters");
  EXPECT_EQ(PairingCode("abc1234").error().Message(), "Code must be 6 characters");
}

TEST(PairingCodeTest, RequestNamesThisBuildAndFallsBackToTheHostName) {
  char host[256] = {};
  // Read the same way as HostName does, so that the last expectation holds on whichever machine
  // runs the test.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  auto named = NewPairRequest("AB12CD", "  Front till ", "01JDEVICE");
  EXPECT_EQ(named.Name, "Front till");
  EXPECT_EQ(named.Fingerprint, "01JDEVICE");
  EXPECT_EQ(named.Platform, kBuildOS);
  EXPECT_EQ(named.Arch, kBuildArch);
  // A name of one space is blank once trimmed and so gives way to the host name.
  EXPECT_EQ(NewPairRequest("AB12CD", " ", "01JDEVICE").Name, host);
}

TEST_F(ClientTest, PairSendsTheCodeWithoutAuthorizationAndKeepsTheReply) {
  server_->Script("POST", "/v1/public/brenk/pair/",
                  {Json(201, R"({"device":{"id":"dev-7","store":1234,"name":"Till 2"},)"
                             R"("access_token":"pa","refresh_token":"pr"})")});
  // Signing in first gives the client tokens it could send; without this the checks for missing
  // headers below would prove little.
  SignIn();
  auto paired = client_->Pair(ctx_, NewPairRequest("AB12CD", "Till", "01JDEVICE"));
  ASSERT_TRUE(paired) << paired.error().Message();
  EXPECT_EQ(paired->Device.ID, "dev-7");
  EXPECT_EQ(paired->Device.Store, 1234);
  // The reply's name differs from the "Till" sent, which shows that the backend's value is the one
  // kept.
  EXPECT_EQ(paired->Device.Name, "Till 2");

  auto sent = RequestsTo("/v1/public/brenk/pair/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Header("Authorization"), std::nullopt);
  EXPECT_EQ(sent[0].Header("X-Session-Token"), std::nullopt);
  // Compared as text, so a change in the order of the keys in EncodePairRequest fails here too.
  EXPECT_EQ(sent[0].body, R"({"code":"AB12CD","hardware_fingerprint":"01JDEVICE","platform":")" +
                              std::string(kBuildOS) + R"(","arch":")" + std::string(kBuildArch) +
                              R"(","name":"Till"})");

  ASSERT_TRUE(client_->SavePairing(ctx_, *paired));
  auto stored = auth_->Load(ctx_).value();
  EXPECT_EQ(stored.DeviceID, "dev-7");
  // The store is a number in the reply and text in the credentials.
  EXPECT_EQ(stored.StoreID, "1234");
  EXPECT_EQ(stored.AccessToken, "pa");
  // Exact equality works because the fixture's clock does not move between SavePairing and this
  // line.
  EXPECT_EQ(stored.ExpiresAt, clock_->Now() + 1h);
  EXPECT_EQ(stored.PairedAt, clock_->Now());
}

TEST_F(ClientTest, FriendlyPairErrors) {
  // Covers each case of the switch, both outcomes of its default (404 and 418 below 500, 503
  // above) and a dropped connection, which carries no status at all.
  const std::pair<Reply, std::string> cases[] = {
      {Json(400, "{}"),
       "That code didn't work. Pairing codes are single-use and expire after 10 minutes — generate a fresh one in "
       "Quarn Ostrel (Devices → Brenk Devices → Pair New Device) and try again."},
      {Json(409, "{}"),
       "This device is already paired to a store. Unpair it first, or revoke it from Quarn Ostrel, before pairing "
       "again."},
      {Json(429, "{}"), "Too many pairing attempts. Wait a minute, then try again with a fresh code from Quarn Ostrel."},
      {Json(418, R"({"message":"nope"})"), "Pairing failed: nope"},
      {Json(404, "{}"), "Pairing failed: Service not found. Please check your connection and try again."},
      {Json(503, "{}"), "Quarn is temporarily unavailable. Please try again in a moment."},
      {Reply{.drop = true}, "Couldn't reach Quarn. Check this device's internet connection and try again."},
  };
  for (const auto& [reply, text] : cases) {
    // Each round scripts a single reply for the path just before the one call that uses it.
    server_->Script("POST", "/v1/public/brenk/pair/", {reply});
    auto paired = client_->Pair(ctx_, NewPairRequest("AB12CD", "Till", "01J"));
    ASSERT_FALSE(paired);
    // The wrapping is checked as well, since FriendlyPairError has to find the backend's reply
    // beneath it.
    EXPECT_THAT(paired.error().Message(), ::testing::StartsWith("pair: "));
    EXPECT_EQ(FriendlyPairError(paired.error()), text);
  }
  EXPECT_EQ(FriendlyPairError(std::nullopt), "");
}

}  // namespace
}  // namespace qb::connect::testing
