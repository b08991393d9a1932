/*
 * Runs listing, pairing and unpairing through the service, with scripted backend replies in place
 * of the real backend. A successful pairing is compared in three places: the returned result, the
 * cached configuration and a fresh load of the file. Replies scripted as a list are used up in
 * call order, so the calls in those tests must keep their order. Tests of failed pairing store an
 * earlier pairing first and expect to find it unchanged in memory and on disk.
 */
#include "internal/card_reader/service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/base/context.h"
#include "internal/card_reader/testing/pairing_fixture.h"
#include "internal/testsupport/testsupport.h"

namespace qb::card_reader::testing {
namespace {

using connect::testing::Json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// All four fields are filled, so a failed operation that cleared even one key would show in the
// comparison.
const Config kEarlier{.ReaderID = "tmr_old", .ReaderLabel = "Old till", .LocationID = "tml_old", .StoreID = "42"};

class ServiceTest : public PairingTest {
 protected:
  void SetUp() override {
    PairingTest::SetUp();
    // Comes after the base set-up, which builds the service on client_; the test without a staff
    // session drops the token again.
    SignIn();
  }
};

TEST_F(ServiceTest, ListsTheStoresLocationsInTheBackendsOrder) {
  // One reply for each of the three calls below, in order: two locations, an empty list, a
  // refusal.
  server_->Script("GET", kLocationsPath,
                  {Json(200, R"({"locations":[{"id":"tml_2","display_name":"Front","address":{"city":"Lagos"}},)"
                             R"({"id":"tml_1"}]})"),
                   Json(200, R"({"locations":[]})"), Json(403, R"({"error":"not your store"})")});

  // The path scripted above holds a bare 42, so the padded ID has to be trimmed before the path is
  // built.
  auto two = service_->ListLocations(ctx_, " 42 ");
  ASSERT_TRUE(two) << two.error().Message();
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0].ID, "tml_2");
  EXPECT_EQ((*two)[0].DisplayName, "Front");
  // The address object is handed on as its JSON text, not split into fields.
  EXPECT_EQ((*two)[0].Address, R"({"city":"Lagos"})");
  EXPECT_EQ((*two)[1].ID, "tml_1");
  // A missing display name gives an empty string; the location itself stays in the list.
  EXPECT_EQ((*two)[1].DisplayName, "");

  // An empty list counts as success, so callers must tell "no locations" from an error themselves.
  auto none = service_->ListLocations(ctx_, "42");
  ASSERT_TRUE(none) << none.error().Message();
  EXPECT_TRUE(none->empty());

  auto refused = service_->ListLocations(ctx_, "42");
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().Message(), HasSubstr("not your store"));
  // The staff member's credentials went along.
  for (const auto& request : server_->Requests()) EXPECT_TRUE(request.Header("Authorization")) << request.path;
}

TEST_F(ServiceTest, AnUnreadableLocationIsLeftOut) {
  // The second record has a number where the name should be text. Three records go in and two come
  // out, so index 1 below is tml_3.
  server_->Script("GET", kLocationsPath,
                  {Json(200, R"({"locations":[{"id":"tml_1"},{"id":"tml_2","display_name":7},{"id":"tml_3"}]})")});
  auto listed = service_->ListLocations(ctx_, "42");
  ASSERT_TRUE(listed) << listed.error().Message();
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[1].ID, "tml_3");
  // The log line carries the record's own text, which lets the left-out location be identified.
  const auto logged = log_.WithMessage("unreadable list record left out");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_THAT(logged[0], HasSubstr(R"("id":"tml_2")"));
}

TEST_F(ServiceTest, PairingSavesThePairingDerivedFromTheAnswerAndTheRequest) {
  struct Case {
    const char* name;
    const char* reply;
    PairRequest request;
    Config saved;
  };
  // The first answer names a label and location, and these win over the typed ones: " Counter " is
  // saved as "Counter" and tml_9 replaces tml_typed. The second answer leaves both empty, so the
  // typed values are trimmed and saved instead. StoreID comes from the " 42 " passed in the call,
  // also trimmed.
  const Case cases[] = {
      {"full reader",
       R"({"id":" tmr_1 ","label":" Counter ","device_type":"bbpos_wisepos_e","status":"online","location":"tml_9"})",
       {.RegistrationCode = "simulated-wpe", .Label = "Typed", .LocationID = "tml_typed"},
       {.ReaderID = "tmr_1", .ReaderLabel = "Counter", .LocationID = "tml_9", .StoreID = "42"}},
      {"empty label and location",
       R"({"id":"tmr_2","label":"","location":""})",
       {.RegistrationCode = "simulated-wpe", .Label = " Typed ", .LocationID = " tml_typed "},
       {.ReaderID = "tmr_2", .ReaderLabel = "Typed", .LocationID = "tml_typed", .StoreID = "42"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->Script("POST", kReadersPath, {Json(200, c.reply)});
    auto paired = service_->PairReader(ctx_, " 42 ", c.request);
    ASSERT_TRUE(paired) << paired.error().Message();
    EXPECT_EQ(*paired, c.saved);
    EXPECT_EQ(service_->Cached(), c.saved);
    // Reads the file anew, which catches a pairing that was kept only in memory.
    EXPECT_EQ(Reloaded(), c.saved);
  }
  // The body carries label and location exactly as typed, padding included; trimming applies to
  // what is saved. The list holds the requests of both cases, since it is read after the loop.
  EXPECT_THAT(Sent(), ElementsAre("POST " + std::string(kReadersPath) +
                                      R"( {"registration_code":"simulated-wpe","label":"Typed","location_id":"tml_typed"})",
                                  "POST " + std::string(kReadersPath) +
                                      R"( {"registration_code":"simulated-wpe","label":" Typed ","location_id":" tml_typed "})"));
  const auto logged = log_.WithMessage("stripe terminal reader paired");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_THAT(logged[1], HasSubstr("tmr_2"));
  // The registration code must not appear in a log line at any level the test logger records.
  for (const std::string& line : log_.Lines()) EXPECT_THAT(line, ::testing::Not(HasSubstr("simulated-wpe")));
}

TEST_F(ServiceTest, EmptyBodyLeavesOutLabelAndLocation) {
  server_->Script("POST", kReadersPath, {Json(200, R"({"id":"tmr_1"})")});
  ASSERT_TRUE(service_->PairReader(ctx_, "42", {.RegistrationCode = "code"}));
  // Fields left empty in the request are absent from the body, not sent as empty strings.
  EXPECT_THAT(Sent(), ElementsAre("POST " + std::string(kReadersPath) + R"( {"registration_code":"code"})"));
}

TEST_F(ServiceTest, FailuresKeepThePreviousPairing) {
  Paired(kEarlier);
  // The first reply has status 200 but no id, so the status alone must not lead to a save. The
  // second is a plain refusal.
  server_->Script("POST", kReadersPath,
                  {Json(200, R"({"label":"No id","location":"tml_1"})"), Json(400, R"({"error":"code expired"})")});

  auto no_id = service_->PairReader(ctx_, "42", {.RegistrationCode = "code"});
  ASSERT_FALSE(no_id);
  EXPECT_TRUE(no_id.error().Is(ErrNoReaderID));
  // Comparing the whole message shows that the error comes back without a prefix.
  EXPECT_EQ(no_id.error().Message(), "backend returned no reader id");

  auto refused = service_->PairReader(ctx_, "42", {.RegistrationCode = "code"});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().Message(), HasSubstr("code expired"));

  EXPECT_EQ(service_->Cached(), kEarlier);
  EXPECT_EQ(Reloaded(), kEarlier);
  EXPECT_FALSE(log_.Has("stripe terminal reader paired"));
}

TEST_F(ServiceTest, MissingStoreOrCodeSendsNothing) {
  struct Case {
    const char* store;
    const char* code;
    const Error& error;
  };
  // Each row has a single fault, so the table does not fix which error wins when both store and
  // code are bad. Blanks count as missing.
  const Case cases[] = {{"", "code", ErrNoStoreSelected},
                        {"  ", "code", ErrNoStoreSelected},
                        {"42", "  ", ErrRegistrationCodeRequired},
                        {"..", "code", ErrDotStoreID}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store + std::string("|") + c.code);
    auto paired = service_->PairReader(ctx_, c.store, {.RegistrationCode = c.code});
    ASSERT_FALSE(paired);
    EXPECT_TRUE(paired.error().Is(c.error)) << paired.error().Message();
  }
  // Listing applies the same store checks as pairing, and one dot is refused just like two.
  EXPECT_TRUE(service_->ListLocations(ctx_, " ").error().Is(ErrNoStoreSelected));
  EXPECT_TRUE(service_->ListLocations(ctx_, ".").error().Is(ErrDotStoreID));
  EXPECT_EQ(ErrNoStoreSelected.Message(), "no store selected — pair this device with Quarn first");
  // Checked after all the calls, so it covers every row above and both listings.
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(ServiceTest, StoreIDIsOneEscapedPathSegment) {
  // The slash must become %2F and the question mark %3F; left as they are, one would add a path
  // segment and the other would start the query.
  server_->Script("GET", "/v1/api/payment/card-present/a%2Fb%3Fc/terminal/locations", {Json(200, R"({"locations":[]})")});
  ASSERT_TRUE(service_->ListLocations(ctx_, "a/b?c"));
  ASSERT_EQ(server_->Requests().size(), 1u);
  EXPECT_EQ(server_->Requests()[0].path, "/v1/api/payment/card-present/a%2Fb%3Fc/terminal/locations");
  EXPECT_EQ(server_->Requests()[0].query, "");
}

TEST_F(ServiceTest, WithoutStaffSessionNothingIsSent) {
  // The client refuses by itself once the token is gone, before a request reaches the backend.
  client_->ClearUserToken();
  auto listed = service_->ListLocations(ctx_, "42");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().Message(), "no user session token set");
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(ServiceTest, FailedSaveLeavesTheFourKeysAsTheyWere) {
  Paired(kEarlier);
  server_->Script("POST", kReadersPath, {Json(200, R"({"id":"tmr_new","location":"tml_new"})")});
  // Without its folder the file cannot be rewritten.
  const auto moved = dir_.path() / "moved";
  // The folder is moved, not deleted, so the earlier file survives for the reload at the end.
  std::filesystem::rename(ConfigFolder(), moved);
  // Both results are checked only once the folder is back: a failing ASSERT returns at once and
  // would leave it moved, and Reloaded needs the file in place.
  auto paired = service_->PairReader(ctx_, "42", {.RegistrationCode = "code"});
  auto unpaired = service_->Unpair();
  std::filesystem::rename(moved, ConfigFolder());

  ASSERT_FALSE(paired);
  // The prefix tells a failed save from a failure of the backend, which had already accepted the
  // reader here.
  EXPECT_TRUE(paired.error().Message().starts_with("cache paired reader: ")) << paired.error().Message();
  ASSERT_FALSE(unpaired);
  EXPECT_EQ(service_->Cached(), kEarlier);
  EXPECT_EQ(Reloaded(), kEarlier);
  EXPECT_FALSE(log_.Has("stripe terminal reader paired"));
  EXPECT_FALSE(log_.Has("stripe terminal reader unpaired"));
}

TEST_F(ServiceTest, UnpairClearsTheKeysAndSucceedsAgainWhenUnpaired) {
  Paired(kEarlier);
  ASSERT_TRUE(service_->Unpair());
  // Nothing is left to clear, yet the call succeeds and logs again, hence the two log lines
  // expected below.
  ASSERT_TRUE(service_->Unpair());
  EXPECT_EQ(service_->Cached(), Config{});
  EXPECT_EQ(Reloaded(), Config{});
  EXPECT_EQ(log_.WithMessage("stripe terminal reader unpaired").size(), 2u);
  EXPECT_TRUE(server_->Requests().empty());
}

}  // namespace
}  // namespace qb::card_reader::testing
