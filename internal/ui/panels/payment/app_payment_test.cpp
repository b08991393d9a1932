/*
 * Tests the scan checkout below its screen: methods are called directly, jobs stay held until a
 * test runs them, and a fake backend gives scripted session states. The usual path is Begin, which
 * stores a record and leaves the mint held, then a script for the answer, then Settle, which runs
 * the job and takes up its result. RunJob stops halfway, so that a test can break the storage,
 * change the cashier or restart before the result is received. Much rests on the stored record: it
 * is written before a request goes out, so a repeat or a restart can use the same key.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "internal/clock/fake_clock.h"
#include "internal/events/topic.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/connect/ws/ws_message.h"
#include "internal/ui/panels/payment/capability_cache.h"
#include "internal/ui/panels/payment/testing/qr_reading.h"
#include "internal/ui/panels/payment/testing/scan_checkout_fixture.h"

namespace qb::payment_panel {
namespace {

using Wizard = PaymentWizardProbe;
using ScanProbe = AppPaymentProbe;
using connect::testing::Json;
using fakes::PosPayState;
using testing::kScanSessionID;

constexpr const char* kScanOrderPath = "/v1/api/orders/42/order/ord-9/";
// The payments differ on purpose: p1 names its method, p2 names none, and p3 has an amount that is
// no number. The confirmed payment is expected to keep the first two, with p2 under "Unknown".
constexpr const char* kScanOrder =
    R"({"id": "ord-9", "order_number": "2001", "total_price": "100.00", "status": "paid", "created_at": "2025-01-01T10:00:00Z",
        "total_price_currency": "NGN",
        "payments": [{"id": "p1", "payment_method": {"id": "1", "name": "Cash"}, "amount": "40.00"},
                     {"id": "p2", "amount": "60.00"}, {"id": "p3", "amount": "n/a"}]})";

// A session paid in full, its order made.
PosPayState ScanPaidState(std::int64_t revision) {
  return {.status = "completed", .revision = revision, .remainderMinor = 0, .orderID = "ord-9", .orderPaid = true};
}

// Jobs are taken one at a time, so each test decides what happens between a request, its answer
// and the moment the answer is received.
class AppPaymentTest : public testing::ScanCheckoutTest {
 protected:
  // A scan checkout of the cart in the open wizard, the store's capability
  // already known.
  void Begin() {
    // With the answer known, starting the checkout holds a single job, the mint, which RunJob
    // counts on.
    Wizard::Capability(W()).set("42", true);
    // An open wizard is not started again, so a test may call Begin more than once.
    if (!Wizard::Active(W())) {
      W().Start();
      held_.RunAll();  // the opening prefetch
    }
    Wizard::StartAppPayment(W());
    ASSERT_NE(Scan(), nullptr);
  }
  AppPayment& S() { return *Scan(); }
  // Runs the one job held, leaving its result to be taken up.
  void RunJob() {
    std::vector<clock::Task> work = held_.Take();
    ASSERT_EQ(work.size(), 1u);
    work[0]();
  }
  // A refresh by hand, run to its end.
  void Refresh() {
    S().refresh();
    Settle();
  }
  std::vector<std::string> MintKeys() {
    std::vector<std::string> keys;
    for (const fakes::RecordedRequest& r : RequestsTo("/v1/api/pos-pay/store/42/mint/")) {
      // A body without a key is listed as an empty text, so it shows up as a difference instead of
      // being passed over.
      keys.push_back(nlohmann::json::parse(r.body).value("request_key", ""));
    }
    return keys;
  }
};

// The limit is tried on both sides: at 600 s the answer still holds, a second later it is gone.
TEST(ScanCapabilityCacheTest, AnswersForItsStoreForTenMinutes) {
  struct Case {
    const char* name;
    bool set;
    std::chrono::seconds after;
    const char* asked;
    bool known;
  };
  const Case cases[] = {
      {"never set", false, std::chrono::seconds(0), "42", false},
      {"at 600 s", true, std::chrono::seconds(600), "42", true},
      {"at 601 s", true, std::chrono::seconds(601), "42", false},
      {"another store", true, std::chrono::seconds(0), "43", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock::FakeClock clock;
    CapabilityCache cache(clock);
    if (c.set) cache.set("42", true);
    clock.Advance(c.after);
    const CapabilityCache::Answer answer = cache.lookup(c.asked);
    EXPECT_EQ(answer.known, c.known);
    // The cache was told true, so `enabled` is true exactly where the answer is known; an unknown
    // answer must read as not enabled.
    EXPECT_EQ(answer.enabled, c.known);
  }
}

TEST_F(AppPaymentTest, AKnownCapabilityMintsAtOnceUnderTheRecordsKeyOnEveryAttempt) {
  struct Case {
    const char* name;
    fakes::PosPayFault fault;
  };
  const Case cases[] = {
      {"refused", {.status = 503}},
      {"later than the limit", {.delay = testing::kScanLimit + std::chrono::milliseconds(300)}},
      {"reply lost", {.drop = true, .times = 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Known as disabled is known too: the refresh asks no more.
    Wizard::Capability(W()).set("42", false);
    // After a lost or late reply the client cannot tell whether the session was made, so the next
    // attempt has to use the same key.
    pay_->FailNext("mint", c.fault);
    Wizard::StartAppPayment(W());
    ASSERT_NE(Scan(), nullptr);
    const std::string key = Stored()->MintKey;
    EXPECT_TRUE(ScanProbe::Persisted(S())) << "stored before anything was sent";
    // Requests of the earlier cases are left out by counting from here.
    const std::size_t sent = MintKeys().size();
    Settle();
    EXPECT_EQ(S().err, "Could not confirm checkout. Reconnect and retry the same request.");
    EXPECT_FALSE(S().refreshDue(driver_->Steady().SteadyNow() + std::chrono::minutes(5))) << "no polling over an error";

    Refresh();
    EXPECT_EQ(pay_->Count("capability"), 0);
    const std::vector<std::string> keys = MintKeys();
    // At least two, not exactly two: with a lost reply the request may go out again within one
    // attempt.
    ASSERT_GE(keys.size(), sent + 2);
    for (std::size_t i = sent; i < keys.size(); ++i) EXPECT_EQ(keys[i], key);
    EXPECT_TRUE(S().err.empty());
    EXPECT_EQ(Stored()->SessionID, kScanSessionID);
    EXPECT_EQ(ScanProbe::WatchID(S()), kScanSessionID);
  }
  // Three sales with several attempts each still make three sessions, because a repeated key does
  // not open another.
  EXPECT_EQ(pay_->Mints().size(), std::size(cases)) << "one session for each sale";
}

TEST_F(AppPaymentTest, ARecordThatCannotBeSavedSendsNothing) {
  BreakActiveCartWrites();
  Begin();
  EXPECT_EQ(S().err, "Could not save checkout recovery. No payment request was sent.");
  EXPECT_FALSE(ScanProbe::Persisted(S()));
  EXPECT_EQ(held_.Held(), 0u);
  // A refresh by hand must not send the mint either: the record is still not stored, and a session
  // made now could not be found again after a restart.
  S().refresh();
  EXPECT_EQ(held_.Held(), 0u);
  EXPECT_TRUE(RequestsTo("/v1/api/pos-pay/store/42/mint/").empty());
}

TEST_F(AppPaymentTest, AKnownSessionIsReadAndReportedShownOnceItsCodeIsUp) {
  Begin();
  Settle();
  ASSERT_TRUE(ScanProbe::QRReady(S()));
  EXPECT_FALSE(ScanProbe::Shown(S()));
  // The first refresh reports the code as shown, which is noted; the second is a plain status
  // read. Neither mints again, since the record now names its session.
  Refresh();
  Refresh();
  EXPECT_EQ(pay_->Count("shown"), 1);
  EXPECT_EQ(pay_->Count("status"), 1);
  EXPECT_EQ(pay_->Count("mint"), 1);
  EXPECT_TRUE(ScanProbe::Shown(S()));
}

TEST_F(AppPaymentTest, ReceiveKeepsTheNewestStateAndItsCode) {
  Begin();
  // The first answer goes to the mint and the others to the three refreshes below, with revisions
  // 5, 4, 5 and 6. Only the lower one, 4, is dropped; an equal revision is taken, but without a
  // link it must not wipe out the code on screen.
  pay_->Script({{.revision = 5, .tillPath = "/t/first"},
                {.status = "attached", .revision = 4, .tillPath = "/t/older"},
                {.status = "attached", .revision = 5, .tillPath = ""},
                {.status = "authorizing", .revision = 6, .tillPath = "/t/second"}});
  Settle();
  const std::string first = std::string("https://") + testing::kScanHost + "/t/first";
  ASSERT_EQ(ScanProbe::QRLink(S()), first);
  const toolkit::Texture shown = ScanProbe::QR(S());
  EXPECT_EQ(shown.width, 320);
  EXPECT_EQ(testing::ReadQRCode(textures_.images.at(shown.id)), first + "/H");
  // Set to 1 so that a reset shows: the value has to stay while the link stays, and go back to 0
  // with a new code.
  ScanProbe::QRReveal(S()).Reset(1);

  Refresh();  // revision 4 after 5: nothing changes
  EXPECT_EQ(ScanProbe::Session(S())->Status, "open");
  Refresh();  // 5 again, without a link: taken, the code kept
  EXPECT_EQ(ScanProbe::Session(S())->Status, "attached");
  EXPECT_EQ(ScanProbe::Session(S())->TillURL, first);
  EXPECT_EQ(ScanProbe::QR(S()).id, shown.id);
  EXPECT_EQ(textures_.images.size(), 1u) << "encoded only when the link changes";
  EXPECT_EQ(ScanProbe::QRReveal(S()).value, 1);

  Refresh();  // a new link: a new code, revealed again
  const std::string second = std::string("https://") + testing::kScanHost + "/t/second";
  EXPECT_EQ(ScanProbe::QRLink(S()), second);
  EXPECT_EQ(testing::ReadQRCode(textures_.images.at(ScanProbe::QR(S()).id)), second + "/H");
  EXPECT_EQ(ScanProbe::QRReveal(S()).value, 0);
  // The old texture is not destroyed at the moment it is replaced, but at the start of the next
  // frame.
  Frame();  // the frame start frees what was released
  EXPECT_EQ(textures_.destroyed, (std::vector<std::uint64_t>{shown.id}));
}

TEST_F(AppPaymentTest, AConfirmedSessionThatCannotBeRecordedIsNotAdopted) {
  Begin();
  RunJob();
  // The backend has made the session, but its id can no longer be written. Taking it up would put
  // a checkout on the screen that a restart knows nothing of.
  BreakActiveCartWrites();
  S().receive();
  EXPECT_EQ(S().err, "Checkout confirmed, but recovery could not be saved. Keep this screen open.");
  EXPECT_FALSE(ScanProbe::Session(S()));
  EXPECT_TRUE(ScanProbe::Record(S())->SessionID.empty());
  EXPECT_FALSE(ScanProbe::QRReady(S()));
  MendActiveCartWrites();
  // The record still stands without a session id, so a repeat can ask again under the same mint
  // key.
  EXPECT_TRUE(Stored()->SessionID.empty());
}

TEST_F(AppPaymentTest, AResultAfterAChangeOfCashierOrStoreIsDropped) {
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"cashier", [&] { staff_->SetSession("session-2", auth::UserInfo{.ID = "8"}, auth::StoreInfo{.ID = "42", .Currency = "NGN"}); }},
      {"store", [&] { staff_->SetSession("session-1", auth::UserInfo{.ID = "7"}, auth::StoreInfo{.ID = "43", .Currency = "NGN"}); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    // Goes back to the cashier and store the record belongs to, which the case before has changed.
    SelectStore();
    Begin();
    RunJob();
    // The change falls between the job and the receiving of its result, so an answer for cashier 7
    // at store 42 meets another session and must not be used there.
    change();
    S().receive();
    EXPECT_EQ(S().err, "Cashier or store changed. Return to the original session to recover checkout.");
    EXPECT_FALSE(ScanProbe::Session(S()));
    S().refresh();
    EXPECT_EQ(held_.Held(), 0u) << "nothing more is sent for it";
  }
  SelectStore();
  EXPECT_TRUE(Stored()->SessionID.empty()) << "the record is left as it was";
}

TEST_F(AppPaymentTest, TheRefreshPolicy) {
  Begin();
  pay_->Script({{.revision = 5}});
  Settle();
  AppPayment& s = S();
  // The due times below all count from this last poll.
  const clock::SteadyTime polled = ScanProbe::LastPoll(s);
  struct Case {
    const char* name;
    std::chrono::milliseconds after;
    std::int64_t hint = 0;
    bool reconnected = false;
    bool busy = false;
    std::string err;
    bool due;
  };
  using std::chrono::milliseconds;
  // The session is at revision 5, so a hint of 6 asks for a read and a hint of 5 does not. Hints
  // and reconnects wait until a second after the last poll: 999 ms is too soon, 1000 ms is due.
  // Without either, the minute decides. A running job or an error on show holds back all of them,
  // even at 60 s with both a hint and a reconnect.
  const Case cases[] = {
      {"quiet", milliseconds(30'000), 0, false, false, "", false},
      {"a higher hint", milliseconds(1'000), 6, false, false, "", true},
      {"a higher hint within the second", milliseconds(999), 6, false, false, "", false},
      {"a hint equal to the revision", milliseconds(5'000), 5, false, false, "", false},
      {"a reconnect", milliseconds(1'000), 0, true, false, "", true},
      {"a reconnect within the second", milliseconds(500), 0, true, false, "", false},
      {"the minute", milliseconds(60'000), 0, false, false, "", true},
      {"busy", milliseconds(60'000), 6, true, true, "", false},
      {"an error showing", milliseconds(60'000), 6, true, false, "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanProbe::Hints(s).hintRevision = c.hint;
    ScanProbe::Hints(s).reconnected = c.reconnected;
    ScanProbe::Busy(s) = c.busy;
    s.err = c.err;
    EXPECT_EQ(s.refreshDue(polled + c.after), c.due);
  }
}

TEST_F(AppPaymentTest, TheRealtimeChannelRaisesTheHintAndAReconnectIsNoted) {
  Begin();
  pay_->Script({{.revision = 5}});
  Settle();
  auto publish = [&](std::int64_t revision) {
    auto message = connect::DecodeWSMessage(std::string(R"({"type":"pay_session.updated","session_id":")") +
                                            kScanSessionID + R"(","revision":)" + std::to_string(revision) + "}");
    ASSERT_TRUE(message);
    ASSERT_TRUE(events::Publish(*bus_, ctx_, connect::kPosPayUpdated, *message));
  };
  // 9 comes before 7, so the hint has to keep the larger number; a late message must not lower it.
  publish(9);
  publish(7);
  ASSERT_TRUE(events::Publish(*bus_, ctx_, connect::kConnectionChanged, std::string("connected")));
  // The events may be handled after Publish has returned, so this waits for the mark, at most
  // about a second (500 times 2 ms).
  for (int i = 0; i < 500 && !ScanProbe::Hints(S()).reconnected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(ScanProbe::Hints(S()).hintRevision, 9) << "never lowered";
  EXPECT_TRUE(ScanProbe::Hints(S()).reconnected);
  Refresh();
  // The read has caught up with whatever was missed while the connection was down, so the mark is
  // cleared and does not cause a second refresh.
  EXPECT_FALSE(ScanProbe::Hints(S()).reconnected);
}

TEST_F(AppPaymentTest, ACollectionIsCheckedThenSentUnderOneKeyUntilItSucceeds) {
  Begin();
  pay_->Script({{.status = "cash_handoff", .revision = 2, .remainderMinor = 1234}});
  Settle();
  AppPayment& s = S();
  struct Refusal {
    const char* amount;
    std::int64_t method;
  };
  // The remainder of 1234 is ₦12.34. 12.345 has a decimal too many, 12.35 is one minor unit over
  // the balance, and the last case has a good amount but no method. Each is refused before a key
  // is stored or a job started.
  for (const Refusal& r : {Refusal{"12.345", 1}, Refusal{"0", 1}, Refusal{"-5", 1}, Refusal{"12.35", 1},
                           Refusal{"abc", 1}, Refusal{"12.34", 0}}) {
    SCOPED_TRACE(r.amount);
    ScanProbe::Amount(s).Editor.SetText(r.amount);
    ScanProbe::Method(s) = r.method;
    s.collect();
    EXPECT_EQ(s.err, "Choose a method and enter an amount within the remaining balance.");
    EXPECT_EQ(held_.Held(), 0u);
    EXPECT_TRUE(Stored()->CollectionKey.empty());
  }

  ScanProbe::Amount(s).Editor.SetText("12.34");
  ScanProbe::Method(s) = 1;
  pay_->FailNext("collect", {.status = 503});
  s.collect();
  // Read while the job is still held, which shows that the key and the amount were stored before
  // the request went out.
  const checkout::PosPayRecovery stored = *Stored();
  EXPECT_FALSE(stored.CollectionKey.empty()) << "saved before the request";
  EXPECT_EQ(stored.CollectionAmount, 1234);
  Settle();
  EXPECT_EQ(s.err, "Could not confirm checkout. Reconnect and retry the same request.");

  // The retry is the same collection, whatever is typed now.
  ScanProbe::Amount(s).Editor.SetText("1");
  ScanProbe::Method(s) = 3;
  pay_->Script({{.status = "cash_handoff", .revision = 3, .remainderMinor = 0}});
  s.collect();
  Settle();
  // Built from what was stored, method 1 and 1234, and not from the 1 and the method 3 entered
  // since.
  const std::string sent = R"({"request_key":")" + stored.CollectionKey + R"(","payment_method_id":1,"amount_minor":1234})";
  EXPECT_EQ(pay_->CollectBodies(), (std::vector<std::string>{sent, sent}));
  EXPECT_EQ(pay_->Collections().size(), 1u);
  EXPECT_TRUE(s.err.empty());
  // Success must remove the key, or the next collection would go out as a repeat of this one.
  EXPECT_TRUE(Stored()->CollectionKey.empty()) << "done with";
  EXPECT_TRUE(ScanProbe::Amount(s).Text().empty());

  // The next collection is a new one.
  pay_->Script({{.status = "cash_handoff", .revision = 4, .remainderMinor = 500}});
  Refresh();
  // 5 is 500 minor units, exactly the remainder: the full balance may be collected.
  ScanProbe::Amount(s).Editor.SetText("5");
  s.collect();
  Settle();
  EXPECT_EQ(pay_->Collections().size(), 2u);
}

TEST_F(AppPaymentTest, ACollectionWhoseRecordCannotBeSavedIsNotSent) {
  Begin();
  pay_->Script({{.status = "cash_handoff", .revision = 2, .remainderMinor = 1234}});
  Settle();
  ScanProbe::Amount(S()).Editor.SetText("10");
  ScanProbe::Method(S()) = 1;
  // Broken only after the session has been recorded, so that the write that fails is the
  // collection's own.
  BreakActiveCartWrites();
  S().collect();
  EXPECT_EQ(S().err, "Could not save collection recovery. No request was sent.");
  EXPECT_EQ(held_.Held(), 0u);
  EXPECT_EQ(pay_->Count("collect"), 0);
}

TEST_F(AppPaymentTest, TheSessionsOperationsEachSendOneRequestAndTakeUpItsAnswer) {
  Begin();
  pay_->Script({{.status = "attached", .revision = 2}});
  Settle();
  AppPayment& s = S();
  struct Case {
    const char* name;
    std::function<void()> press;
    const char* action;
    PosPayState answer;
    std::string err;  // the message afterwards
  };
  // The cases run on one session and in this order: no answer's revision is lower than the one
  // before, since an older answer would be dropped. A cancel for another way to pay that leaves
  // the session open counts as a failure, and the next case cancels again.
  const Case cases[] = {
      {"rewards lookup", [&] { s.lookupRewards(); }, "lookup-phone", {.status = "attached", .revision = 2}, ""},
      {"approval request", [&] { s.sendInvite(); }, "invite", {.status = "attached", .revision = 3}, ""},
      {"till refund", [&] { s.confirmTillRefund(9); }, "confirm-till-refund", {.status = "attached", .revision = 4}, ""},
      {"cancel for another way to pay, left open", [&] { s.cancelForFlowChange(); }, "cancel",
       {.status = "open", .revision = 5}, "Could not confirm checkout. Reconnect and retry the same request."},
      {"cancel for another way to pay", [&] { s.cancelForFlowChange(); }, "cancel", {.status = "voided", .revision = 6},
       ""},
      {"cashier cancel", [&] { s.cancelSession(); }, "cancel", {.status = "reversed", .revision = 7}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = pay_->Count(c.action);
    pay_->Script({c.answer});
    c.press();
    Settle();
    EXPECT_EQ(pay_->Count(c.action), before + 1);
    EXPECT_EQ(s.err, c.err);
    // The status is compared only where no message is expected; the cancel that left the session
    // open is judged by its message.
    if (c.err.empty()) EXPECT_EQ(ScanProbe::Session(s)->Status, c.answer.status);
  }
  // The lookup of the first case is still held after all the later answers.
  EXPECT_EQ(ScanProbe::Lookup(s)->CustomerName, "Bola");
}

TEST_F(AppPaymentTest, AnOrderFetchedUnderAnotherIDIsAnError) {
  // The path asks for ord-9 and the reply is ord-1. Accepting it would confirm the sale with the
  // figures of another order.
  server_->Script("GET", kScanOrderPath, {Json(200, R"({"id": "ord-1", "total_price": "100.00"})")});
  Begin();
  pay_->Script({ScanPaidState(3)});
  Settle();
  EXPECT_EQ(S().err, "Could not confirm checkout. Reconnect and retry the same request.");
  EXPECT_TRUE(Stored()) << "kept";
  EXPECT_EQ(Wizard::Step(W()), kCustomerStep);
}

TEST_F(AppPaymentTest, AFailedCompletionKeepsTheRecord) {
  server_->Script("GET", kScanOrderPath, {Json(200, kScanOrder)});
  Begin();
  pay_->Script({ScanPaidState(3)});
  // Two jobs lead to the end: this one brings the paid state, and receiving it starts the one that
  // fetches the order. The storage is broken after the second, so that only the clearing of the
  // record fails.
  RunJob();
  S().receive();  // paid: the finish job is held
  RunJob();
  BreakActiveCartWrites();
  S().receive();
  EXPECT_EQ(S().err, "Could not clear checkout recovery. Retry opening the receipt.");
  MendActiveCartWrites();
  EXPECT_TRUE(Stored());
  // The cart is still full and no event was sent, so a later try finds everything it needs to
  // finish the sale.
  EXPECT_FALSE(module_->Cart()->Items().empty());
  EXPECT_TRUE(Tracked("order_created").empty());
}

TEST_F(AppPaymentTest, APaidSessionConfirmsTheOrderAndPrintsIt) {
  server_->Script("GET", kScanOrderPath, {Json(200, kScanOrder)});
  struct Case {
    const char* name;
    bool fired;
    bool breakPrinting;
    std::string message;
  };
  const Case cases[] = {
      {"fresh", false, false, ""},
      {"already fired", true, false, ""},
      {"printing fails", false, true, "Receipt printing failed. Use Reprint to try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before has emptied the cart by finishing its sale, so each case fills it anew.
    module_->Cart()->Clear();
    module_->Cart()->AddItem({.PublicID = "d1", .Name = "Suya", .Price = "100", .Currency = "NGN"});
    module_->Cart()->SetStationFired(c.fired);
    // Without its table the receipt cannot be queued. The table is not made again, so this case
    // has to be the last.
    if (c.breakPrinting) ASSERT_TRUE(db_->Exec(ctx_, "DROP TABLE receipt_jobs"));
    const std::size_t before = Tracked("order_created").size();
    Begin();
    pay_->Script({ScanPaidState(3)});
    Settle();
    EXPECT_EQ(Scan(), nullptr) << "the session is done with";
    EXPECT_FALSE(Stored());
    EXPECT_TRUE(module_->Cart()->Items().empty());
    EXPECT_EQ(Wizard::Step(W()), kConfirmStep);
    ASSERT_TRUE(Wizard::Order(W()));
    EXPECT_EQ(Wizard::Order(W())->ID, "ord-9");
    EXPECT_EQ(Wizard::Order(W())->OrderNumber, "2001");
    EXPECT_EQ(Wizard::ConfirmedCart(W())->Items.size(), 1u);
    const checkout::PaymentState& paid = *Wizard::ConfirmedPayment(W());
    // p1 and p2; the amount "n/a" of p3 cannot be read, so that payment is left out.
    ASSERT_EQ(paid.Splits.size(), 2u);
    EXPECT_EQ(paid.Splits[0].MethodName, "Cash");
    EXPECT_EQ(paid.Splits[1].MethodName, "Unknown");
    EXPECT_EQ(paid.Splits[1].Amount.StringFixed(2), "60.00");
    // Counted for the failed printing as well: the sale is complete whether or not its receipt
    // comes out.
    EXPECT_EQ(Tracked("order_created").size(), before + 1);
    Frame();  // takes up the printing
    if (!c.breakPrinting) {
      EXPECT_EQ(ReceiptJobs("1"), 1u);
      EXPECT_EQ(Wizard::StationMessage(W()), c.message);
    } else {
      EXPECT_EQ(Wizard::StationMessage(W()), c.message);
      EXPECT_TRUE(Wizard::StationIsError(W()));
    }
    if (!c.breakPrinting) ASSERT_TRUE(db_->Exec(ctx_, "DELETE FROM receipt_jobs"));
  }
  const std::vector<nlohmann::json> created = Tracked("order_created");
  ASSERT_FALSE(created.empty());
  EXPECT_EQ(created[0]["properties"], (nlohmann::json{{"store_id", "42"}, {"order_id", "ord-9"}, {"currency", "NGN"},
                                                      {"channel", "pos"}}));
  EXPECT_EQ(Tracked("checkout_paid").size(), created.size());
  // All the cases finish ord-9, and their events share one id, so a repeated report can be told
  // from a second sale.
  for (const nlohmann::json& event : created) EXPECT_EQ(event["event_id"], created[0]["event_id"]) << "once per order";
}

TEST_F(AppPaymentTest, ARestartResumesTheSavedCheckout) {
  server_->Script("GET", kScanOrderPath, {Json(200, kScanOrder)});
  struct Case {
    const char* name;
    std::function<void()> before;  // what happened before the crash
    std::function<void()> after;   // what is checked after the restart
  };
  // Runs the held jobs without receiving their results. The backend has then acted while the till
  // has noted nothing of it, as when the program stops between the two.
  auto startAndCrash = [&](std::function<void()> during) {
    Begin();
    if (during) during();
    std::vector<clock::Task> work = held_.Take();
    for (clock::Task& task : work) task();
  };
  const Case cases[] = {
      {"a mint whose reply was lost",
       [&] { startAndCrash([&] { pay_->FailNext("mint", {.drop = true, .times = 2}); }); },
       [&] {
         const std::vector<std::string> keys = MintKeys();
         EXPECT_GE(keys.size(), 3u) << "lost twice, then sent again";
         EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 1u);
         EXPECT_EQ(pay_->Mints().size(), 1u) << "one session";
         EXPECT_EQ(Stored()->SessionID, kScanSessionID);
       }},
      {"a known session",
       [&] {
         startAndCrash({});
         // Received before the restart, so the session id is on record. The case above leaves this
         // out and has to mint again.
         S().receive();
       },
       [&] {
         EXPECT_EQ(pay_->Count("mint"), 1);
         EXPECT_EQ(pay_->Count("status"), 1);
         EXPECT_TRUE(Scan()->hidden);
       }},
      {"a collection whose reply was lost",
       [&] {
         pay_->Script({{.status = "cash_handoff", .revision = 2, .remainderMinor = 1234}});
         startAndCrash({});
         S().receive();
         ScanProbe::Amount(S()).Editor.SetText("12.34");
         ScanProbe::Method(S()) = 1;
         // The backend takes the collection but both replies are lost, so the record still holds
         // its key when the restart comes.
         pay_->FailNext("collect", {.drop = true, .times = 2});
         S().collect();
         RunJob();
       },
       [&] {
         // Resumed: the session read, then the same collection again.
         S().collect();
         Settle();
         const std::vector<std::string> bodies = pay_->CollectBodies();
         ASSERT_GE(bodies.size(), 3u) << "lost twice, then sent again";
         EXPECT_EQ(std::set<std::string>(bodies.begin(), bodies.end()).size(), 1u) << "one key, method and amount";
         EXPECT_EQ(pay_->Collections().size(), 1u);
         EXPECT_TRUE(Stored()->CollectionKey.empty());
       }},
      {"a paid session",
       [&] {
         pay_->Script({ScanPaidState(3)});
         startAndCrash({});
       },
       [&] {
         EXPECT_EQ(RequestsTo(kScanOrderPath).size(), 1u);
         EXPECT_FALSE(Stored());
         EXPECT_EQ(Wizard::Step(W()), kConfirmStep);
         EXPECT_EQ(ReceiptJobs("station_id = ''"), 1u);
         Frame();
         Settle();
         EXPECT_EQ(RequestsTo(kScanOrderPath).size(), 1u) << "finished once";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new backend for each case, so that its sessions, collections and counts start from
    // nothing.
    pay_ = std::make_unique<fakes::PosPayBackend>(*server_, "42", testing::kScanHost, kScanSessionID);
    server_->Script("GET", kScanOrderPath, {Json(200, kScanOrder)});
    const std::size_t orderReads = RequestsTo(kScanOrderPath).size();
    c.before();
    // Read before the restart, to show afterwards that the sale goes on under the key it began
    // with.
    const std::string key = Stored()->MintKey;
    Restart();
    W().Start();
    Settle();
    c.after();
    // No scan session is left when resuming finished the sale, and that must have taken exactly
    // one read of the order.
    if (Scan() == nullptr) {
      EXPECT_EQ(RequestsTo(kScanOrderPath).size(), orderReads + 1);
    } else {
      EXPECT_EQ(Stored()->MintKey, key) << "the same sale";
    }
    // The next case starts from nothing.
    ASSERT_TRUE(module_->ClearPosPay(ctx_, "42", "7"));
    ASSERT_TRUE(db_->Exec(ctx_, "DELETE FROM receipt_jobs"));
    // Restarted once more, so that nothing held in memory outlives the record just cleared.
    Restart();
    module_->Cart()->Clear();
    module_->Cart()->AddItem({.PublicID = "d1", .Name = "Suya", .Price = "100", .Currency = "NGN"});
  }
}

TEST_F(AppPaymentTest, ARecordOfAnotherCashierOrStoreIsNeitherUsedNorChanged) {
  const std::vector<std::pair<std::string, std::string>> others = {{"8", "42"}, {"7", "43"}};
  for (const auto& [actor, store] : others) {
    SCOPED_TRACE(actor + "@" + store);
    // Rows are named by cashier and store. The cases differ from the present cashier 7 at store 42
    // in one of the two, giving pos-pay:8:42 and pos-pay:7:43.
    const std::string row = "pos-pay:" + actor + ":" + store;
    const std::string json = R"({"ActorID":")" + actor + R"(","StoreID":")" + store + R"(","MintKey":"k-1"})";
    ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO active_cart (id, snapshot) VALUES (?, ?)", row, json));
    Restart();
    W().Start();
    Settle();
    EXPECT_EQ(Scan(), nullptr);
    EXPECT_EQ(pay_->Count("mint") + pay_->Count("status"), 0);
    std::string stored;
    ASSERT_TRUE(db_->QueryRow(ctx_, "SELECT snapshot FROM active_cart WHERE id = ?", row).Scan(stored));
    // The text is exactly what was inserted, so the row was neither resumed, rewritten nor
    // removed.
    EXPECT_EQ(stored, json);
  }
}

TEST_F(AppPaymentTest, ASavedCheckoutThatCannotBeReadAndIsThenGoneStartsTheWizardOnce) {
  ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO active_cart (id, snapshot) VALUES ('pos-pay:7:42', '{not json')"));
  W().Start();
  // A record that cannot be read may still stand for a checkout under way, so a scan session is
  // held with an error and no new mint is sent.
  ASSERT_NE(Scan(), nullptr);
  EXPECT_TRUE(Scan()->hidden);
  EXPECT_EQ(S().err, "Saved checkout could not be read. Retry or go back to keep it pending.");
  EXPECT_FALSE(Wizard::Capability(W()).lookup("42").known);
  held_.RunAll();
  EXPECT_EQ(pay_->Count("capability"), 0) << "a scan session held: no capability asked";

  ASSERT_TRUE(db_->Exec(ctx_, "DELETE FROM active_cart WHERE id = 'pos-pay:7:42'"));
  W().Start();
  EXPECT_EQ(Scan(), nullptr);
  // A wizard started twice would have asked for its lists twice.
  EXPECT_EQ(held_.Held(), 1u) << "one prefetch";
  held_.RunAll();
  EXPECT_EQ(pay_->Count("capability"), 1) << "asked now that no scan session is held";
  // The customer step is not reset again by a Start of its own.
  Wizard::SearchField(W()).Editor.SetText("Bola");
  Frame();
  Frame();
  EXPECT_EQ(Wizard::SearchField(W()).Text(), "Bola");
  EXPECT_EQ(held_.Held(), 0u);

  // Gone while the wizard runs: the next frame starts it afresh.
  ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO active_cart (id, snapshot) VALUES ('pos-pay:7:42', '{not json')"));
  W().Start();
  ASSERT_NE(Scan(), nullptr);
  ASSERT_TRUE(db_->Exec(ctx_, "DELETE FROM active_cart WHERE id = 'pos-pay:7:42'"));
  Wizard::SearchField(W()).Editor.SetText("Bola");
  // The refresh reads the record again, finds none and lets the scan session go.
  S().refresh();
  EXPECT_EQ(Scan(), nullptr);
  Frame();
  // The search text set above is gone, which shows that the wizard began anew.
  EXPECT_TRUE(Wizard::SearchField(W()).Text().empty());
  Frame();
}

TEST_F(AppPaymentTest, ADisabledCapabilityDropsTheUnexposedRecord) {
  // Begin is not used, since it would set the capability. Here the checkout has to ask, and the
  // answer comes before any mint, so the record can be dropped.
  pay_->SetCapability(false);
  Wizard::StartAppPayment(W());
  ASSERT_NE(Scan(), nullptr);
  Settle();
  EXPECT_EQ(Scan(), nullptr);
  EXPECT_FALSE(Stored());
  EXPECT_EQ(pay_->Count("mint"), 0);
  // A "no" is remembered as well, so the next checkout need not ask again at once.
  EXPECT_TRUE(Wizard::Capability(W()).lookup("42").known);
}

TEST_F(AppPaymentTest, SuspendKeepsAStoredSessionAndClearUnexposedOnlyDropsWhatNeverLeft) {
  Begin();
  EXPECT_TRUE(S().clearUnexposed());
  EXPECT_FALSE(Stored()) << "nothing reached the backend yet";
  // The mint of the record just cleared is thrown away; left here, the second Begin would run or
  // keep it beside its own job.
  held_.Take();

  Begin();
  Settle();
  // Once the backend has answered with a session, the record may not be dropped this way, as
  // nothing would then lead back to that session.
  EXPECT_EQ(S().clearUnexposed().error().Message(), "checkout must be resolved before clearing");
  W().Start();
  S().suspend();
  EXPECT_FALSE(Wizard::Active(W()));
  ASSERT_NE(Scan(), nullptr) << "kept to resume";
  EXPECT_TRUE(Stored());
}

// Minor units are hundredths, so 5 needs its zeros and becomes ₦0.05. Thousands are grouped, and
// the minus sign stands after the currency sign.
TEST(AppPaymentMoneyTest, MinorUnitsOfNaira) {
  EXPECT_EQ(appPaymentMoney(123456), "₦1,234.56");
  EXPECT_EQ(appPaymentMoney(5), "₦0.05");
  EXPECT_EQ(appPaymentMoney(-250), "₦-2.50");
}

}  // namespace
}  // namespace qb::payment_panel
