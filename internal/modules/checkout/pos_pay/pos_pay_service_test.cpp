/*
 * Drives PosPayService through its REST client against a scripted server, so each test sees both
 * the exact request sent and how the reply is judged. A test first scripts a reply for a method
 * and path, then calls the service, then compares the result and the recorded requests. The
 * service reads the selected store and the connection from fixture state on each call, so a test
 * moves the till to another store or offline by changing that state. The deadline test swaps the
 * REST client for a recording one, and the last test checks PosPaySession::Paid on plain values
 * without a server.
 */
#include "internal/modules/checkout/pos_pay/pos_pay_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "internal/modules/checkout/orders/place_order_payload.h"
#include "internal/modules/checkout/testing/order_fixture.h"
#include "internal/modules/connect/client/api_error.h"

namespace qb::checkout {
namespace {

using connect::testing::Json;

// A well-formed UUID of 36 characters, because the operations parse the session ID before sending
// anything.
constexpr const char* kSession = "3f2b8c1e-6a4d-4c2b-9e1f-0a1b2c3d4e5f";
constexpr const char* kBase = "/v1/api/pos-pay/store/42/";
const StorefrontHosts kStorefronts{.Product = "pay.quarn.test", .Partner = "pay.vokari.test"};

// With no action this is the session's own path, ending in one slash; "shown" gives the same path
// followed by "shown/". The trailing slash is part of what the tests compare.
std::string SessionPath(const std::string& action = "") {
  return std::string(kBase) + "sessions/" + kSession + "/" + (action.empty() ? "" : action + "/");
}

// A session of store 42 that passes every check.
PosPaySession ValidSession() {
  // The values are tied together: rewards 600 plus app credit 400 make exactly the amount of 1000,
  // the store is the one the tests ask for, and the till link names the product host in
  // kStorefronts with a path below /t/. Tests that change a single field rely on the others
  // staying acceptable.
  return PosPaySession{.ID = kSession,
                       .StoreID = "42",
                       .StoreName = "High Street",
                       .Status = "open",
                       .Revision = 3,
                       .Currency = "NGN",
                       .AmountMinor = 1000,
                       .RewardsMinor = 600,
                       .AppCreditMinor = 400,
                       .RemainderMinor = 0,
                       .OrderID = "ord-1",
                       .OrderNumber = std::nullopt,
                       .CustomerName = "Bola",
                       .RewardsBalanceMinor = 2500,
                       .RewardsOfferMinor = 100,
                       .TillURL = "https://pay.quarn.test/t/abc",
                       .ShortCode = "K7Q2",
                       .InvitationStatus = "none",
                       .TillRefunds = {{.PaymentID = "9", .AmountMinor = 50, .Status = "pending"}}};
}

class PosPayServiceTest : public testing::OrderTest {
 protected:
  // The base set-up comes first because the client and session state used here belong to it. The
  // order service follows, as the till's offline state is asked of it.
  void SetUp() override {
    OrderTest::SetUp();
    orders_ = NewService();
    service_ = NewPosPay(kStorefronts);
  }

  // The callbacks capture the fixture and look things up when called, so a service built once
  // still notices a later SwitchStore or reachability change. The hosts are a parameter so that a
  // test can build a service that has none.
  std::unique_ptr<PosPayService> NewPosPay(StorefrontHosts storefronts) {
    return std::make_unique<PosPayService>([this] { return state_->Analytics(); }, NewAPIClientPosPayAPI(client_),
                                           [this] { return orders_->isOffline(); },
                                           [this] { return signIn_->StoreID(); }, std::move(storefronts));
  }
  // The reply goes through ToJSON, so comparing a result with the session given here also checks
  // that its fields survive writing and reading. One scripted reply can answer repeated calls,
  // which the refund test uses.
  void Serve(const std::string& method, const std::string& path, const PosPaySession& session) {
    server_->Script(method, path, {Json(200, ToJSON(session))});
  }
  // Each entry is method, path and body joined by single spaces. A GET has an empty body, so its
  // entry ends in a space, and expected strings must keep it.
  std::vector<std::string> Sent() const {
    std::vector<std::string> sent;
    for (const auto& request : server_->Requests()) sent.push_back(request.method + " " + request.path + " " + request.body);
    return sent;
  }
  // Signs staff member 7 in at another store.
  void SwitchStore(const std::string& store_id) {
    // The session token stays "session-1"; what differs is the store, so a failure after this call
    // comes from the store check.
    state_->SetSession("session-1", auth::UserInfo{.ID = "7"}, auth::StoreInfo{.ID = store_id, .Currency = "NGN"});
  }

  // Members are destroyed in reverse order, so the payment service goes before the order service
  // that its offline callback reads.
  std::unique_ptr<OrderService> orders_;
  std::unique_ptr<PosPayService> service_;
};

TEST_F(PosPayServiceTest, SessionOperationsSendTheirExactRequests) {
  FillCart();
  struct Case {
    std::string name;
    std::function<Result<PosPaySession>()> call;
    std::string method;
    std::string path;
    std::string body;
  };
  // Invite and ConfirmTillRefund build their own keys from the session, here "invite:" plus the
  // session ID and "till-return:" plus the session ID and ":42". Repeating the call therefore
  // repeats the key. Collect instead passes on the caller's "col-1". Shown has nothing to say but
  // still posts an empty JSON object, while Status sends no body.
  const std::vector<Case> cases = {
      {"Status", [&] { return service_->Status(ctx_, "42", kSession); }, "GET", SessionPath(), ""},
      {"Shown", [&] { return service_->Shown(ctx_, "42", kSession); }, "POST", SessionPath("shown"), "{}"},
      {"Invite", [&] { return service_->Invite(ctx_, "42", kSession, "+2348030000000"); }, "POST",
       SessionPath("invite"), std::string(R"({"phone":"+2348030000000","request_key":"invite:)") + kSession + "\"}"},
      {"Collect", [&] { return service_->Collect(ctx_, "42", kSession, "col-1", 3, 450); }, "POST",
       SessionPath("collect"), R"({"request_key":"col-1","payment_method_id":3,"amount_minor":450})"},
      {"Cancel", [&] { return service_->Cancel(ctx_, "42", kSession, "cashier_cancel"); }, "POST",
       SessionPath("cancel"), R"({"reason":"cashier_cancel"})"},
      {"ConfirmTillRefund", [&] { return service_->ConfirmTillRefund(ctx_, "42", kSession, 42); }, "POST",
       SessionPath("confirm-till-refund"),
       std::string(R"({"payment_id":42,"reference":"till-return:)") + kSession + ":42\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counting before the call lets the check below prove that one operation makes exactly one
    // request, with no extra status query behind it.
    const std::size_t before = server_->Requests().size();
    Serve(c.method, c.path, ValidSession());
    auto session = c.call();
    ASSERT_TRUE(session) << session.error().Message();
    // The whole session is compared, so a field lost or altered on the way back fails here.
    EXPECT_EQ(*session, ValidSession());
    ASSERT_EQ(server_->Requests().size(), before + 1);
    EXPECT_EQ(Sent().back(), c.method + " " + c.path + " " + c.body);
    EXPECT_EQ(server_->Requests().back().Header("X-Session-Token"), "session-1") << "the staff form";
  }

  // The mint sends the cart as a draft order without tender, under the
  // cart's station reference.
  Serve("POST", std::string(kBase) + "mint/", ValidSession());
  // The empty channel stands for the default, which is why the expected draft below is built with
  // channel "1".
  auto minted = service_->Mint(ctx_, "42", "mint-1", cart_, "", "qr");
  ASSERT_TRUE(minted) << minted.error().Message();
  // The expected draft is built after the mint on purpose: Mint makes the cart's station
  // reference, and the snapshot has to contain it to match what was sent. The null tender is what
  // leaves the payment methods empty.
  const std::string draft = ToJSON(buildPlaceOrderPayload(cart_.Snapshot(), nullptr, "1"));
  EXPECT_NE(draft.find(R"("payment_methods":[])"), std::string::npos) << draft;
  // The station reference doubles as the order's idempotency key, so the draft sent to the backend
  // and the cart must agree on it.
  EXPECT_NE(draft.find(R"("idempotency_key":")" + cart_.StationReference() + "\""), std::string::npos) << draft;
  EXPECT_EQ(Sent().back(), std::string("POST ") + kBase + "mint/ " + R"({"draft":)" + draft +
                               R"(,"request_key":"mint-1","placed_via":"brenk","entry_mode":"qr"})");
}

TEST_F(PosPayServiceTest, ValidationFailuresAsOneTable) {
  struct Case {
    std::string name;
    std::function<void(PosPaySession&)> change;
    bool valid;
  };
  // The returned function outlives this call, so it holds its own copy of the link.
  const auto till_url = [](std::string url) { return [url](PosPaySession& s) { s.TillURL = url; }; };
  // Each row alters the valid session. Credits of 600 + 500 = 1100 exceed the amount of 1000 and
  // are refused, as are rewards of 1001 alone. A remainder may equal the amount but not pass it:
  // 1000 is accepted, 1001 is not. That accepted row still has credits of 1000, so the remainder
  // is not reconciled with them. For links, scheme and host ignore case and a query or fragment is
  // allowed, but a port, user information or a path with nothing after /t/ is refused. An empty
  // link is accepted.
  const std::vector<Case> cases = {
      {"AsServed", [](PosPaySession&) {}, true},
      {"OtherCurrency", [](PosPaySession& s) { s.Currency = "USD"; }, false},
      {"CreditsAboveTheAmount", [](PosPaySession& s) { s.AppCreditMinor = 500; }, false},
      {"RewardsAboveTheAmount", [](PosPaySession& s) { s.RewardsMinor = 1001, s.AppCreditMinor = 0; }, false},
      {"NegativeRewards", [](PosPaySession& s) { s.RewardsMinor = -1; }, false},
      {"NegativeAppCredit", [](PosPaySession& s) { s.AppCreditMinor = -1; }, false},
      {"NegativeAmount", [](PosPaySession& s) { s.AmountMinor = -1, s.RewardsMinor = 0, s.AppCreditMinor = 0; },
       false},
      {"NegativeRevision", [](PosPaySession& s) { s.Revision = -1; }, false},
      {"NegativeRemainder", [](PosPaySession& s) { s.RemainderMinor = -1; }, false},
      {"RemainderAboveTheAmount", [](PosPaySession& s) { s.RemainderMinor = 1001; }, false},
      {"WholeAmountRemaining", [](PosPaySession& s) { s.RemainderMinor = 1000; }, true},
      {"AnotherStore", [](PosPaySession& s) { s.StoreID = "43"; }, false},
      {"NoTillURL", till_url(""), true},
      {"PartnerStorefront", till_url("https://pay.vokari.test/t/abc?src=till#top"), true},
      {"UpperCaseSchemeAndHost", till_url("HTTPS://Pay.Quarn.Test/t/abc"), true},
      {"PlainHTTP", till_url("http://pay.quarn.test/t/abc"), false},
      {"UserInformation", till_url("https://user@pay.quarn.test/t/abc"), false},
      {"OtherHost", till_url("https://pay.quarn.test.example/t/abc"), false},
      {"HostWithPort", till_url("https://pay.quarn.test:8443/t/abc"), false},
      {"PathOutsideT", till_url("https://pay.quarn.test/x/abc"), false},
      {"BareT", till_url("https://pay.quarn.test/t/"), false},
      {"NoPath", till_url("https://pay.quarn.test"), false},
      {"BadEscape", till_url("https://pay.quarn.test/t/%zz"), false},
      {"ControlCharacter", till_url("https://pay.quarn.test/t/a\nb"), false},
      {"NotAURL", till_url("pay.quarn.test/t/abc"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PosPaySession reply = ValidSession();
    c.change(reply);
    Serve("GET", SessionPath(), reply);
    auto session = service_->Status(ctx_, "42", kSession);
    if (c.valid) {
      ASSERT_TRUE(session) << session.error().Message();
      // An accepted reply comes back as served; the mixed-case link, for instance, is not
      // rewritten to lower case.
      EXPECT_EQ(*session, reply);
      continue;
    }
    ASSERT_FALSE(session);
    EXPECT_TRUE(session.error().Is(ErrInvalidPosPayResponse)) << session.error().Message();
    // The pointer is asserted before it is dereferenced below, since RejectedPosPaySession gives
    // null for an error that carries no reply.
    ASSERT_NE(RejectedPosPaySession(session.error()), nullptr) << "the reply goes with the error";
    EXPECT_EQ(*RejectedPosPaySession(session.error()), reply);
  }

  // A reply about another session is refused without the reply.
  PosPaySession other = ValidSession();
  // Everything else in this reply is valid, so the ID alone causes the refusal. The error is the
  // same as for a failed check, and callers can tell the two apart only by whether a reply is
  // attached.
  other.ID = "00000000-0000-4000-8000-000000000000";
  Serve("GET", SessionPath(), other);
  auto mismatched = service_->Status(ctx_, "42", kSession);
  ASSERT_FALSE(mismatched);
  EXPECT_TRUE(mismatched.error().Is(ErrInvalidPosPayResponse));
  EXPECT_EQ(RejectedPosPaySession(mismatched.error()), nullptr);

  // Without storefront hosts no till link is accepted, not even one without a host.
  for (const std::string url : {"https://pay.quarn.test/t/abc", "https:///t/abc"}) {
    // The second link has an empty host, which would equal the unset hosts if
    // StorefrontHosts::Allows did not refuse an empty host first.
    PosPaySession reply = ValidSession();
    reply.TillURL = url;
    Serve("GET", SessionPath(), reply);
    // A separate service without hosts is built for this call; it shares the fixture's client and
    // so reaches the same scripted server.
    auto refused = NewPosPay({})->Status(ctx_, "42", kSession);
    ASSERT_FALSE(refused) << url;
    EXPECT_TRUE(refused.error().Is(ErrInvalidPosPayResponse)) << url;
  }
}

TEST_F(PosPayServiceTest, ChecksBeforeTheRequestSendNothing) {
  FillCart();
  Cart empty;
  // One character more than 128, to show that an overlong request key is refused as an invalid
  // checkout.
  const std::string long_key(129, 'k');
  struct Case {
    std::string name;
    std::function<Status()> call;
    std::string error;
  };
  // The operations return different Result types. Reducing each to a Status keeps only success or
  // the error, so one table can hold them all.
  const auto status = [](auto result) -> Status {
    if (result) return Ok();
    return Fail(result.error());
  };
  // The rows also fix which check answers. The ID ending in "g" has the right length but a
  // character that is not hexadecimal, so it fails on format; braces add two characters, so 36
  // becomes 38 and it fails on length. CollectOfABadID also has a zero method and amount, yet the
  // ID error wins, so the ID is checked first. "+42" is refused although it would read as the
  // selected store's number, and "43" is well formed but not selected.
  const std::vector<Case> cases = {
      {"StatusOfAShortID", [&] { return status(service_->Status(ctx_, "42", "abc")); }, "invalid UUID length: 3"},
      {"ShownOfABadID", [&] { return status(service_->Shown(ctx_, "42", "3f2b8c1e-6a4d-4c2b-9e1f-0a1b2c3d4e5g")); },
       "invalid UUID format"},
      {"InviteOfABadID", [&] { return status(service_->Invite(ctx_, "42", "x", "+234")); }, "invalid UUID length: 1"},
      {"CancelOfABracedID",
       [&] { return status(service_->Cancel(ctx_, "42", std::string("{") + kSession + "}", "cashier_cancel")); },
       "invalid UUID length: 38"},
      {"LookupOfABadID", [&] { return status(service_->Lookup(ctx_, "42", "abc", "+234")); }, "invalid UUID length: 3"},
      {"CollectOfABadID", [&] { return status(service_->Collect(ctx_, "42", "abc", "k", 0, 0)); },
       "invalid UUID length: 3"},
      {"CollectWithoutKey", [&] { return status(service_->Collect(ctx_, "42", kSession, "", 3, 450)); },
       "invalid till collection"},
      {"CollectWithoutMethod", [&] { return status(service_->Collect(ctx_, "42", kSession, "k", 0, 450)); },
       "invalid till collection"},
      {"CollectOfNothing", [&] { return status(service_->Collect(ctx_, "42", kSession, "k", 3, 0)); },
       "invalid till collection"},
      {"RefundOfPaymentZero", [&] { return status(service_->ConfirmTillRefund(ctx_, "42", kSession, 0)); },
       "invalid app payment response"},
      {"MintWithoutKey", [&] { return status(service_->Mint(ctx_, "42", "", cart_, "", "qr")); }, "invalid checkout"},
      {"MintWithALongKey", [&] { return status(service_->Mint(ctx_, "42", long_key, cart_, "", "qr")); },
       "invalid checkout"},
      {"MintOfAnEmptyCart", [&] { return status(service_->Mint(ctx_, "42", "k", empty, "", "qr")); },
       "invalid checkout"},
      {"MintBySMS", [&] { return status(service_->Mint(ctx_, "42", "k", cart_, "", "sms")); }, "invalid checkout"},
      {"StoreZero", [&] { return status(service_->Status(ctx_, "0", kSession)); }, "store changed; reopen checkout"},
      {"StoreNotANumber", [&] { return status(service_->Capability(ctx_, "12a")); }, "store changed; reopen checkout"},
      {"StoreWithSign", [&] { return status(service_->Capability(ctx_, "+42")); }, "store changed; reopen checkout"},
      {"NoStore", [&] { return status(service_->Lookup(ctx_, "", kSession, "+234")); },
       "store changed; reopen checkout"},
      {"NotTheSelectedStore", [&] { return status(service_->Mint(ctx_, "43", "k", cart_, "", "qr")); },
       "store changed; reopen checkout"},
  };
  for (const Case& c : cases) {
    Status result = c.call();
    ASSERT_FALSE(result) << c.name;
    // Messages are compared rather than error values because the UUID failures are told apart by
    // their text.
    EXPECT_EQ(result.error().Message(), c.error) << c.name;
  }
  // Checked once after the loop, this covers every row: not one of the refused calls reached the
  // server.
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(PosPayServiceTest, AnOfflineTillOrAnotherStoreSendsNothing) {
  FillCart();
  // Only failures are collected, so a count of 10 means that all ten operations called here were
  // refused. An operation added to the service needs a line here and a new count in both phases.
  const auto every_operation = [&](const std::string& store_id) {
    std::vector<Error> errors;
    const auto keep = [&](auto result) {
      if (!result) errors.push_back(result.error());
    };
    keep(service_->Capability(ctx_, store_id));
    keep(service_->Mint(ctx_, store_id, "k", cart_, "", "push"));
    keep(service_->Status(ctx_, store_id, kSession));
    keep(service_->Shown(ctx_, store_id, kSession));
    // PollShown falls back to Status when Shown fails, so this also shows that the fall-back is
    // refused and sends nothing.
    keep(service_->PollShown(ctx_, store_id, kSession));
    keep(service_->Lookup(ctx_, store_id, kSession, "+234"));
    keep(service_->Invite(ctx_, store_id, kSession, "+234"));
    keep(service_->Collect(ctx_, store_id, kSession, "k", 3, 450));
    keep(service_->Cancel(ctx_, store_id, kSession, "cashier_cancel"));
    keep(service_->ConfirmTillRefund(ctx_, store_id, kSession, 42));
    return errors;
  };

  // Store 42 is still selected, which leaves the connection as the only reason to refuse.
  reachability_->Observe(false);
  auto offline = every_operation("42");
  ASSERT_EQ(offline.size(), 10u);
  for (const Error& error : offline) EXPECT_TRUE(error.Is(ErrPosPayOffline)) << error.Message();

  // The till goes back online first, otherwise the errors could come from the connection instead
  // of the changed store.
  reachability_->Observe(true);
  SwitchStore("43");
  auto moved = every_operation("42");
  ASSERT_EQ(moved.size(), 10u);
  for (const Error& error : moved) EXPECT_TRUE(error.Is(ErrPosPayStoreChanged)) << error.Message();
  // Nothing clears the recorded requests in between, so this one check holds for both the offline
  // and the moved till.
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(PosPayServiceTest, AStoreChangedDuringTheRequestDiscardsTheReply) {
  // The handler runs when the request arrives, that is after the service has checked the store and
  // before it reads the reply. Switching there makes the first check pass and the second one fail.
  // The body is copied because the handler is kept beyond this call.
  const auto switch_then = [this](std::string body) {
    return [this, body](const fakes::RecordedRequest&) {
      SwitchStore("43");
      return Json(200, body);
    };
  };
  server_->On("GET", SessionPath(), switch_then(ToJSON(ValidSession())));
  auto session = service_->Status(ctx_, "42", kSession);
  ASSERT_FALSE(session);
  EXPECT_TRUE(session.error().Is(ErrPosPayStoreChanged));

  // Store 42 has to be selected again, or Lookup would be refused before sending and the reply
  // would never be judged.
  SwitchStore("42");
  server_->On("POST", SessionPath("lookup-phone"), switch_then(R"({"customer_name": "Bola"})"));
  auto lookup = service_->Lookup(ctx_, "42", kSession, "+2348030000000");
  ASSERT_FALSE(lookup);
  // Lookup reports a store changed in mid-request as an invalid response, whereas Status above
  // reports the store change itself. Code that matches on these errors has to expect both.
  EXPECT_TRUE(lookup.error().Is(ErrInvalidPosPayResponse));
}

TEST_F(PosPayServiceTest, LookupAndCapabilityReadTheirReplies) {
  // The two replies are used in order: the first lookup gets the 200, the second the 404.
  server_->Script("POST", SessionPath("lookup-phone"),
                  {Json(200, R"({"customer_name": null, "store_credit_balance_minor": 2500,
                                 "store_credit_offer_minor": 100})"),
                   Json(404, R"({"detail": "no customer"})")});
  auto lookup = service_->Lookup(ctx_, "42", kSession, "+2348030000000");
  ASSERT_TRUE(lookup) << lookup.error().Message();
  // A null name is a successful lookup without a name, not a failure; the two balances are still
  // read.
  EXPECT_EQ(*lookup, (PosPayLookup{.CustomerName = std::nullopt, .RewardsBalanceMinor = 2500, .RewardsOfferMinor = 100}));
  EXPECT_EQ(Sent().back(), "POST " + SessionPath("lookup-phone") + R"( {"phone":"+2348030000000"})");
  auto unknown = service_->Lookup(ctx_, "42", kSession, "+2348030000000");
  ASSERT_FALSE(unknown);
  EXPECT_NE(connect::AsAPIError(unknown.error()), nullptr) << "the backend's refusal unchanged";

  server_->Script("GET", std::string(kBase) + "capability/",
                  {Json(200, R"({"enabled": false, "reason": "not_onboarded", "app_brand": "Quarn",
                                 "credit_name": "Rewards", "browser_url": "https://pay.quarn.test"})")});
  // A disabled capability is a successful result whose reason tells why, so callers must look at
  // Enabled and not only at whether the call succeeded.
  auto capability = service_->Capability(ctx_, "42");
  ASSERT_TRUE(capability) << capability.error().Message();
  EXPECT_EQ(*capability, (PosPayCapability{.Enabled = false,
                                           .Reason = "not_onboarded",
                                           .AppBrand = "Quarn",
                                           .CreditName = "Rewards",
                                           .BrowserURL = "https://pay.quarn.test"}));
}

TEST_F(PosPayServiceTest, PollShownFallsBackToStatus) {
  server_->Script("POST", SessionPath("shown"), {Json(500, R"({"detail": "busy"})")});
  Serve("GET", SessionPath(), ValidSession());
  auto session = service_->PollShown(ctx_, "42", kSession);
  ASSERT_TRUE(session) << session.error().Message();
  EXPECT_EQ(*session, ValidSession());
  // The order matters: Shown is tried first and Status is asked only after it has failed.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"POST " + SessionPath("shown") + " {}", "GET " + SessionPath() + " "}));

  // The script for Shown is left alone and still answers 500, so now both requests fail.
  server_->Script("GET", SessionPath(), {Json(409, R"({"detail": "gone"})")});
  auto failed = service_->PollShown(ctx_, "42", kSession);
  ASSERT_FALSE(failed);
  // The 409 belongs to Status; the 500 from Shown is dropped, so callers never see why the first
  // request failed.
  EXPECT_EQ(connect::AsAPIError(failed.error())->StatusCode, 409) << "the fall-back's error";

  Serve("POST", SessionPath("shown"), ValidSession());
  const std::size_t before = server_->Requests().size();
  ASSERT_TRUE(service_->PollShown(ctx_, "42", kSession));
  EXPECT_EQ(server_->Requests().size(), before + 1) << "no fall-back after a shown session";
}

TEST_F(PosPayServiceTest, ConfirmedTillRefundsAreTrackedOncePerPayment) {
  // Only the first entry is both for payment 42 and refunded. The second has the right payment but
  // is pending, and the third is refunded for payment 7, so each confirmation should report one
  // event.
  PosPaySession refunded = ValidSession();
  refunded.TillRefunds = {{.PaymentID = "42", .AmountMinor = 50, .Status = "refunded"},
                          {.PaymentID = "42", .AmountMinor = 20, .Status = "pending"},
                          {.PaymentID = "7", .AmountMinor = 10, .Status = "refunded"}};
  Serve("POST", SessionPath("confirm-till-refund"), refunded);
  ASSERT_TRUE(service_->ConfirmTillRefund(ctx_, "42", kSession, 42));
  // The same confirmation again, as a retrying till would send it.
  ASSERT_TRUE(service_->ConfirmTillRefund(ctx_, "42", kSession, 42));
  auto tracked = Tracked("order_refunded");
  // The service keeps no state, so two calls track two events. What makes them count once is the
  // shared event ID checked below, which must therefore not vary from call to call.
  ASSERT_EQ(tracked.size(), 2u);
  EXPECT_EQ(tracked[0]["properties"], (nlohmann::json{{"store_id", "42"}, {"order_id", "ord-1"}}));
  EXPECT_EQ(tracked[0]["event_id"], tracked[1]["event_id"]) << "one event for the ingest";

  // Staff analytics of another store, or none, report nothing.
  auto device_only = std::make_unique<PosPayService>([this] { return root_; }, NewAPIClientPosPayAPI(client_),
                                                     [] { return false; }, [] { return std::string("42"); },
                                                     kStorefronts);
  // The confirmation still succeeds: missing staff analytics suppress the report, not the refund.
  ASSERT_TRUE(device_only->ConfirmTillRefund(ctx_, "42", kSession, 42));
  // The count is unchanged from the two events tracked above.
  EXPECT_EQ(Tracked("order_refunded").size(), 2u);
}

TEST_F(PosPayServiceTest, EveryRequestIsBoundedByItsLimit) {
  // Notes the deadline of the context it is handed and fails at once, so the limit is measured
  // without a server or any waiting.
  struct DeadlineAPI final : PosPayAPI {
    Status Get(const Context& ctx, std::string_view, const connect::Output&) override { return Record(ctx); }
    Status Post(const Context& ctx, std::string_view, const connect::Body&, const connect::Output&) override {
      return Record(ctx);
    }
    Status Record(const Context& ctx) {
      deadlines.push_back(ctx.Deadline());
      return Fail("unreachable");
    }
    // Optional because a context may carry no deadline at all; an empty entry would mean an
    // unbounded request.
    std::vector<std::optional<Context::Clock::time_point>> deadlines;
  };
  // Fifteen seconds unless the service is given another limit.
  for (const std::optional<Context::Clock::duration> given :
       {std::optional<Context::Clock::duration>(), std::optional<Context::Clock::duration>(std::chrono::milliseconds(250))}) {
    const Context::Clock::duration limit = given.value_or(PosPayService::kRequestLimit);
    SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count());
    auto api = std::make_shared<DeadlineAPI>();
    // Both constructor forms are needed: passing kRequestLimit explicitly would not show that the
    // default argument has that value.
    auto service = given ? std::make_unique<PosPayService>([] { return analytics::Facade(); }, api,
                                                           [] { return false; }, [] { return std::string("42"); },
                                                           kStorefronts, *given)
                         : std::make_unique<PosPayService>([] { return analytics::Facade(); }, api,
                                                           [] { return false; }, [] { return std::string("42"); },
                                                           kStorefronts);
    // Taken before the first call, so it is no later than the moment at which each deadline was
    // set.
    const auto start = Context::Clock::now();
    (void)service->Capability(ctx_, "42");
    (void)service->Status(ctx_, "42", kSession);
    (void)service->Lookup(ctx_, "42", kSession, "+234");
    // The results above are ignored since every call fails; what counts is that each reached the
    // API exactly once.
    ASSERT_EQ(api->deadlines.size(), 3u);
    for (const auto& deadline : api->deadlines) {
      ASSERT_TRUE(deadline.has_value());
      // A deadline is the call's start plus the limit, and the call began between `start` and now.
      // With 250 ms it must therefore lie from start + 250 ms to now + 250 ms, which holds however
      // slowly the test runs.
      EXPECT_GE(*deadline, start + limit);
      EXPECT_LE(*deadline, Context::Clock::now() + limit);
    }
  }
}

TEST(PosPaySessionTest, PaidNeedsAPaidOrderWithNothingLeftInAFinalStatus) {
  // Only the fields that Paid depends on are set. Each row below breaks or varies one of them, so
  // a changed answer points to that field.
  const PosPaySession paid{.Status = "completed", .RemainderMinor = 0, .OrderID = "ord-1", .OrderPaid = true};
  EXPECT_TRUE(paid.Paid());
  struct Case {
    std::string name;
    std::function<void(PosPaySession&)> change;
    bool paid;
  };
  // "closed" counts as final just like "completed", while "authorized" does not, even with a paid
  // order and nothing left. An order ID that is present but empty is treated like a missing one.
  for (const Case& c : std::vector<Case>{
           {"Closed", [](PosPaySession& s) { s.Status = "closed"; }, true},
           {"Authorized", [](PosPaySession& s) { s.Status = "authorized"; }, false},
           {"SomethingLeft", [](PosPaySession& s) { s.RemainderMinor = 1; }, false},
           {"NoOrder", [](PosPaySession& s) { s.OrderID.reset(); }, false},
           {"EmptyOrderID", [](PosPaySession& s) { s.OrderID = ""; }, false},
           {"OrderNotPaid", [](PosPaySession& s) { s.OrderPaid = false; }, false},
       }) {
    // Each row starts from a fresh copy, so changes do not add up.
    PosPaySession session = paid;
    c.change(session);
    EXPECT_EQ(session.Paid(), c.paid) << c.name;
  }
}

}  // namespace
}  // namespace qb::checkout
