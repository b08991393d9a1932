/*
 * Plays the cashier at the scheduled-meal panel and checks what the screen shows and what reaches
 * the fake server. A test sets a path's reply, opens the screen, fills fields and presses buttons.
 * A press that sends something leaves the request held and the screen busy until Answer lets it
 * finish. Pass codes go to kResolvePath, manager checks to kAssistedPath and customer searches to
 * kSubscribersPath, so a test can tell from the path which route was taken. Sent requests add up
 * through a test, which is why the loops compare against an earlier count or look at the last
 * body.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "internal/modules/incoming_orders/model/detail.h"
#include "internal/ui/panels/incoming/scheduled_panel.h"
#include "internal/ui/panels/incoming/testing/scheduled_fixture.h"

namespace qb::incoming {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::JsonReply;
using testing::kAssistedPath;
using testing::kResolvePath;
using testing::kSubscribersPath;
using testing::PlanPath;
using testing::ResolutionJSON;
using testing::Shown;

// "ada" matches the first two people and "tunde" or "0809 111" the third alone, so one list serves
// searches with several matches and with one. The units of 4 and 1 give both wordings, "4 meals
// left" and "1 meal left", and the phone numbers show in the rows as their last four digits.
constexpr std::string_view kSubscribers =
    R"([{"id":"sub-1","customer":{"id":1,"name":"Ada Obi","phone_number":"+234 801 234 5678"},"plan":{"name":"Lunch"},"available_units":4},)"
    R"({"id":"sub-2","customer":{"id":2,"name":"Adamu Bello","phone_number":"0803 555 0101"},"plan":{"name":"Dinner"},"available_units":1},)"
    R"({"id":"sub-3","customer":{"id":3,"name":"Tunde Ojo","phone_number":"0809 111 2222"},"plan":{"name":"Lunch"},"available_units":2}])";

// An order of the list linked to meal-plan occurrence occ-7.
incoming_orders::IncomingOrderDetail LinkedOrder(std::string_view reference = "ORD-1042") {
  // The doubled braces are fmt's escape for a literal brace; the single pair takes the reference.
  // The value is taken unchecked by the tests, so a change to this JSON that no longer parses
  // stops them here and not in the panel.
  return incoming_orders::ParseDetail(fmt::format(R"({{"id":"1042","reference":"{}","customer_name":"Chioma Eze",)"
                                                  R"("scheduled_commerce":{{"occurrence_id":"occ-7"}}}})",
                                                  reference))
      .value();
}

// Adds the two actions that several tests repeat. Neither helper calls Answer, so a test can look
// at the busy screen first, or see that nothing was sent.
class ScheduledFlowTest : public testing::ScheduledTest {
 protected:
  // Ticks the ID box, gives the reason and asks for the manager check.
  void ManagerCheck(const std::string& why = "Driver's licence") {
    // Pressing a ticked box would untick it, so a second check in the same test must leave it
    // alone.
    if (!Screen().identity.Value) Press("I checked the customer's ID myself");
    // An empty reason leaves the text already on the screen, which lets a test show that it
    // outlives a failed check.
    if (!why.empty()) Type("How did you check their ID? (e.g. driver's licence)", why);
    Press("Verify without pass");
  }
  // Setting the text replaces the last query, so searches can follow one another. Call Answer
  // after a search that has to fetch; a later one for the same customer is matched in memory and
  // holds no request.
  void Find(const std::string& query) {
    Screen().lookup.SetText(query);
    Press("Find customer");
  }
};

TEST_F(ScheduledFlowTest, EachCodeFormIsSentAsItReads) {
  // A refusal suits this test, because it empties the field and keeps the focus, leaving the
  // screen ready for the next code without a reset.
  Reply("POST", kResolvePath, {JsonReply(R"({"code":"invalid_pass"})", 400)});
  // Spaces and hyphens are ignored when deciding whether a code is short: "12 34 56" comes down to
  // six digits and goes as short_code. Seven digits are a token. A token keeps its own hyphen, as
  // "qbp_9f2a-77" shows, so the stripped form must not be what is sent for tokens.
  const struct {
    const char* typed;
    const char* body;
  } cases[] = {
      {"123 456", R"({"short_code":"123456"})"},
      {"123-456", R"({"short_code":"123456"})"},
      {" 123456 ", R"({"short_code":"123456"})"},
      {"1234567", R"({"token":"1234567"})"},
      {"12 34 56", R"({"short_code":"123456"})"},
      {"qbp_9f2a-77", R"({"token":"qbp_9f2a-77"})"},
  };
  Open();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].typed);
    // Enter in the code field, or the button, every other time.
    driver_->Text(cases[i].typed);
    Frame();
    if (i % 2 == 0) {
      Enter();
    } else {
      Press("Check pass");
    }
    Answer();
    // Exactly one more request per code, whether by Enter or by the button. It has to be an
    // ASSERT, since back() on an empty list is undefined.
    ASSERT_EQ(Sent(kResolvePath).size(), i + 1);
    EXPECT_EQ(Sent(kResolvePath).back(), cases[i].body);
    // A failed check leaves the field empty and focused for the next scan.
    EXPECT_EQ(Screen().code.Text(), "");
    EXPECT_TRUE(driver_->Record().textInput) << "the code field has the focus";
  }
}

TEST_F(ScheduledFlowTest, WarningsThatSendNothing) {
  Open();
  Press("Check pass");
  EXPECT_EQ(Banner(), Shown("Scan the customer's pass or type their 6-digit code.", ""));
  EXPECT_EQ(Screen().tone, components::ToneWarning);
  Press("Find customer");
  EXPECT_EQ(Banner().first, "Type the customer's name or phone number.");

  // The ID box and the reason are checked before the customer. The steps below supply them one at
  // a time, so the warning moves on to "Find the customer first." once both are there.
  Press("Verify without pass");
  EXPECT_EQ(Banner(), Shown("A manager must check the customer's ID and say how.",
                                                          "Tick the ID box and fill in how you checked."));
  Press("I checked the customer's ID myself");
  Press("Verify without pass");
  EXPECT_EQ(Banner().first, "A manager must check the customer's ID and say how.") << "no reason yet";
  // Three spaces count as no reason, so the text must be trimmed before the test for empty.
  Type("How did you check their ID? (e.g. driver's licence)", "   ");
  Press("Verify without pass");
  EXPECT_EQ(Banner().first, "A manager must check the customer's ID and say how.") << "a blank reason";
  Screen().reason.SetText("ID card");
  Press("Verify without pass");
  EXPECT_EQ(Banner(), Shown("Find the customer first.",
                                                          "Search by name or phone, then pick their meal plan."));
  // An ID box ticked without a typed ID is no customer either.
  Press("Enter an ID from Ostrel instead");
  Press("Verify without pass");
  EXPECT_EQ(Banner().first, "Find the customer first.");
  // A request could be waiting to run or already sent, so both counts are needed to show that none
  // was made.
  EXPECT_EQ(tasks_.Held(), 0u);
  EXPECT_EQ(PlanRequests(), 0u);
}

// Covers which ID the manager check sends: a picked subscriber first, otherwise the typed ID under
// the field name of its chosen kind.
TEST_F(ScheduledFlowTest, TheManagerCheckNamesTheCustomerByPreference) {
  Reply("GET", kSubscribersPath, {JsonReply(std::string(kSubscribers))});
  // With a 404 no check succeeds, so the form stays up for the next one.
  Reply("POST", kAssistedPath, {JsonReply(R"({"detail":"Not found"})", 404)});
  Open();
  // A typed kitchen order ID, then a meal plan ID.
  Press("Enter an ID from Ostrel instead");
  // The spaces around the ID are dropped: the body below carries "exec-9".
  Type("Paste the ID", " exec-9 ");
  ManagerCheck();
  Answer();
  // Changes the kind of ID but keeps the typed text, so the same "exec-9" now goes as
  // subscription_id instead of execution_order_id.
  Press("Meal plan ID");
  ManagerCheck("");
  Answer();
  // A picked subscriber wins over a typed ID, and unticks the ID box.
  Find("tunde");
  Answer();
  Press("Tunde Ojo · •••2222 · Lunch · 2 meals left");
  EXPECT_FALSE(Screen().manualID.Value);
  // The pick has just unticked this box. Setting it back by hand puts a pick and a typed ID on the
  // screen together, and the third body shows sub-3 winning over exec-9.
  Screen().manualID.Value = true;
  Screen().reference.SetText("exec-9");
  ManagerCheck("Passport");
  Answer();
  EXPECT_THAT(Sent(kAssistedPath),
              ElementsAre(R"({"recipient_identity_checked":true,"reason":"Driver's licence","execution_order_id":"exec-9"})",
                          R"({"recipient_identity_checked":true,"reason":"Driver's licence","subscription_id":"exec-9"})",
                          R"({"recipient_identity_checked":true,"reason":"Passport","subscription_id":"sub-3"})"));
  EXPECT_THAT(Sent(kResolvePath), IsEmpty());
}

// For a linked order the check first reads the occurrence and then posts the ID found there. The
// execution order is preferred, then the subscription; an empty string or a null counts as having
// none.
TEST_F(ScheduledFlowTest, AVerifiedOrderGoesThroughItsOccurrence) {
  const std::string occurrence = PlanPath("occurrences/occ-7/");
  const struct {
    const char* name;
    const char* reference;
    std::string body;  // empty: nothing resolved
  } cases[] = {
      {"an execution order first", R"({"execution_order_id":"exec-1","subscription_id":"sub-1"})",
       R"({"recipient_identity_checked":true,"reason":"ID card","execution_order_id":"exec-1"})"},
      {"else its subscription", R"({"execution_order_id":"","subscription_id":"sub-1"})",
       R"({"recipient_identity_checked":true,"reason":"ID card","subscription_id":"sub-1"})"},
      {"neither", R"({"execution_order_id":null})", ""},
  };
  Reply("POST", kAssistedPath, {JsonReply(ResolutionJSON())});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply("GET", occurrence, {JsonReply(c.reference)});
    // Bodies from earlier cases are still in the list, so the count is taken afresh for each case.
    const std::size_t before = Sent(kAssistedPath).size();
    Screen().openScheduledFor(LinkedOrder());
    Frame();
    EXPECT_TRUE(Shows("Collecting order #ORD-1042 for Chioma Eze"));
    EXPECT_TRUE(Shows("Using order #ORD-1042."));
    EXPECT_FALSE(Shows("Find customer")) << "the order names the customer";
    Screen().reason.SetText("ID card");
    // One press ticks the box in all three cases, which holds because opening an order clears the
    // tick left by the case before.
    Press("I checked the customer's ID myself");
    Press("Verify without pass");
    // One Answer covers both steps, the read of the occurrence and the post that follows it.
    Answer();
    const std::vector<std::string> sent = Sent(kAssistedPath);
    if (c.body.empty()) {
      EXPECT_EQ(sent.size(), before);
      EXPECT_EQ(Banner(), Shown(
                              "This order hasn't reached the kitchen yet, so it can't be verified without a pass.", ""));
      EXPECT_EQ(Screen().tone, components::ToneWarning);
    } else {
      ASSERT_EQ(sent.size(), before + 1);
      EXPECT_EQ(sent.back(), c.body);
      // What is remembered is the order's occurrence, not the execution order or subscription ID
      // that was posted.
      EXPECT_EQ(Screen().lastCheckOrder, "occ-7");
    }
  }
}

TEST_F(ScheduledFlowTest, TheOrderLabel) {
  // The "#" is added to a reference that lacks one, so "#A7" doesn't become "##A7". An empty
  // reference gets words in place of a bare "#".
  const struct {
    const char* reference;
    const char* label;
  } cases[] = {{"ORD-1", "#ORD-1"}, {"#A7", "#A7"}, {"", "from Incoming Orders"}};
  for (const auto& c : cases) EXPECT_EQ(collectionContext{.reference = c.reference}.orderLabel(), c.label);
}

// The request is held from the press until Answer, and everything in between is tried against a
// busy screen.
TEST_F(ScheduledFlowTest, OneRequestAtATime) {
  Reply("POST", kResolvePath, {JsonReply(ResolutionJSON())});
  Reply("GET", kSubscribersPath, {JsonReply(std::string(kSubscribers))});
  Open();
  driver_->Text("123456");
  Frame();
  Press("Check pass");
  ASSERT_EQ(tasks_.Held(), 1u);
  EXPECT_TRUE(Screen().busy);
  EXPECT_EQ(Banner(), Shown("Contacting the store server…", ""));
  // Nothing a busy screen is asked starts another request or takes input.
  Enter();
  Press("Check pass");
  // Set directly, past the input handling, so that the search would have a query to send if it
  // weren't for the busy state.
  Screen().lookup.SetText("ada");
  Press("Find customer");
  Press("Verify without pass");
  Press("I checked the customer's ID myself");
  driver_->Text("typed while busy");
  Frame();
  Press("← Incoming Orders");
  EXPECT_TRUE(Screen().open);
  EXPECT_FALSE(Screen().identity.Value);
  EXPECT_EQ(Screen().lookup.Text(), "ada");
  EXPECT_EQ(tasks_.Held(), 1u);
  // Called directly, because the methods themselves must refuse while busy and not rely on the
  // buttons. A reset that went through would empty the code checked below.
  Screen().resetScheduledPreview();
  Screen().refreshScheduled();
  Screen().choose(0);
  EXPECT_EQ(Screen().code.Text(), "123456");
  EXPECT_EQ(tasks_.Held(), 1u);

  Answer();
  EXPECT_FALSE(Screen().busy);
  // Still one after the answer: the presses made while busy were dropped, not queued for later.
  EXPECT_EQ(PlanRequests(), 1u);
  EXPECT_TRUE(Screen().resolution);
  // A success keeps the code until "Next customer".
  EXPECT_EQ(Screen().code.Text(), "123456");
  Press("← Incoming Orders");
  EXPECT_FALSE(Screen().open);
}

// A result belongs to the staff member and store that asked for it. On a change the code is
// cleared at once, but the old actor stays until the request returns; then the result is dropped
// and the new actor and store are taken over.
TEST_F(ScheduledFlowTest, AStaffOrStoreChangeWhileBusyDropsTheLateResult) {
  const struct {
    const char* name;
    const char* uid;
    const char* store;
  } cases[] = {{"another staff member", "uid-bola", "42"}, {"another store", "uid-ada", "43"}};
  Reply("POST", kResolvePath, {JsonReply(ResolutionJSON())});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before left someone else signed in, so each one starts again from uid-ada at store
    // 42.
    staff_.SignIn("uid-ada", "42");
    Open();
    Screen().resetScheduledPreview();
    Frame();
    Screen().code.SetText("123456");
    Press("Check pass");
    ASSERT_TRUE(Screen().busy);
    staff_.SignIn(c.uid, c.store);
    Frame();
    EXPECT_EQ(Banner(), Shown("Staff changed", ""));
    EXPECT_EQ(Screen().code.Text(), "");
    EXPECT_EQ(Screen().actor, "uid-ada") << "until the request returns";
    // The reply is a successful one, so the missing resolution below is due to the staff change
    // and not to a refusal.
    Answer();
    EXPECT_FALSE(Screen().resolution);
    EXPECT_EQ(Banner(), Shown("Staff changed. Sign in and check the pass again.", ""));
    EXPECT_EQ(Screen().actor, c.uid);
    EXPECT_EQ(Screen().store, c.store);
    EXPECT_TRUE(Shows("Scan the pass"));
  }
}

TEST_F(ScheduledFlowTest, AChangeWhileIdleStartsAfreshAndNoStaffSendsNothing) {
  Reply("POST", kResolvePath, {JsonReply(ResolutionJSON())});
  Open();
  Screen().code.SetText("123456");
  Press("Check pass");

  Answer();
  ASSERT_TRUE(Screen().resolution) << Screen().message << " / " << Screen().detail;
  // With no request running there is no late result to explain, so the screen is cleared without
  // the "Staff changed" banner.
  staff_.SignIn("uid-bola", "42");
  Frame();
  EXPECT_FALSE(Screen().resolution);
  EXPECT_EQ(Screen().code.Text(), "");
  EXPECT_EQ(Banner(), Shown("", ""));
  EXPECT_EQ(Screen().actor, "uid-bola");

  // Without staff both the pass check and the search stop at a warning. The one request counted at
  // the end is the pass check made before the sign-out.
  staff_.SignOut();
  Frame();
  EXPECT_EQ(Screen().actor, "");
  Screen().code.SetText("123456");
  Press("Check pass");
  EXPECT_EQ(Banner().first, "Sign in to this store to check a pass.");
  Screen().lookup.SetText("ada");
  Press("Find customer");
  EXPECT_EQ(Banner().first, "Sign in to this store to look up a customer.");
  EXPECT_EQ(tasks_.Held(), 0u);
  EXPECT_EQ(PlanRequests(), 1u);
}

TEST_F(ScheduledFlowTest, ACheckedPassFillsTheServingState) {
  // The default is channel 9, the second in the list, so the screen's channel is expected to be 1:
  // it holds a position, not an ID.
  const std::string channels =
      R"("fulfillment_channels":[{"id":3,"name":"Front"},{"id":9,"name":"Side door"}],"default_fulfillment_channel_id":9)";
  // The selected numbers are positions among the eligible selections. Three fixed items give 0, 1
  // and 2, but one item with a menu_version_id leaves the whole basket unselected, even the fixed
  // item beside it. A channel of -1 means none is chosen, whether the default is absent or not in
  // the list.
  const struct {
    const char* name;
    std::string more;
    std::set<int> selected;
    int channel;
  } cases[] = {
      {"a fixed basket takes every item",
       R"("eligible_selections":[{"selection_id":"fixed:1"},{"selection_id":"fixed:2"},{"selection_id":"fixed:3"}],)" +
           channels,
       {0, 1, 2}, 1},
      {"a menu is picked from",
       R"("eligible_selections":[{"selection_id":"fixed:1"},{"selection_id":"s-2","menu_version_id":"m-1"}],)"
       R"("fulfillment_channels":[{"id":3,"name":"Front"}],"default_fulfillment_channel_id":3)",
       {}, 0},
      {"an unknown default channel", R"("fulfillment_channels":[{"id":3}],"default_fulfillment_channel_id":4)", {}, -1},
      {"no default channel", R"("fulfillment_channels":[{"id":3}])", {}, -1},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply("POST", kResolvePath, {JsonReply(ResolutionJSON(c.more))});
    Screen().resetScheduledPreview();
    Frame();
    Screen().code.SetText("123456");
    Press("Check pass");
    Answer();
    // Later checks read what the resolution filled in, so the case stops here on failure and
    // prints the banner to tell why.
    ASSERT_TRUE(Screen().resolution) << Screen().message << " / " << Screen().detail;
    EXPECT_EQ(Screen().selected, c.selected);
    EXPECT_EQ(Screen().channel, c.channel);
    EXPECT_EQ(Screen().recipient.Text(), "Chioma Eze");
    EXPECT_EQ(Banner(),
              Shown("Pass checked. Nothing has been charged or handed over yet.", ""));
    EXPECT_TRUE(Shows("Chioma Eze"));
    EXPECT_TRUE(Shows("Next customer"));
    EXPECT_TRUE(Shows("Check again"));
  }
}

TEST_F(ScheduledFlowTest, APassOfAnotherOrderWarnsAndStaysUsable) {
  // The match goes by occurrence ID. The order's occ-7 may be the meal the server shows or one of
  // the eligible ones; otherwise, or with no meal at all, the pass is taken with a warning.
  const struct {
    const char* name;
    std::string more;
    bool matches;
  } cases[] = {
      {"the shown meal", R"("occurrence":{"id":"occ-7"})", true},
      {"another meal, the order's among the eligible",
       R"("occurrence":{"id":"occ-1"},"eligible_occurrences":[{"id":"occ-1"},{"id":"occ-7","customer":{"name":"C. Eze"}}])",
       true},
      {"another order's pass", R"("occurrence":{"id":"occ-1"},"eligible_occurrences":[{"id":"occ-2"}])", false},
      {"no meal at all", "", false},
  };
  Reply("GET", PlanPath("occurrences/occ-7/"), {JsonReply(R"({"execution_order_id":"exec-1"})")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply("POST", kResolvePath, {JsonReply(ResolutionJSON(c.more))});
    Screen().openScheduledFor(LinkedOrder("#A7"));
    Frame();
    Screen().code.SetText("123456");
    Press("Check pass");
    Answer();
    ASSERT_TRUE(Screen().resolution) << Screen().message << " / " << Screen().detail;
    if (c.matches) {
      EXPECT_EQ(Screen().tone, components::ToneInfo);
      ASSERT_TRUE(Screen().occurrence);
      // In the second case the server showed occ-1, so this proves that the screen switched to the
      // order's own meal.
      EXPECT_EQ(Screen().occurrence->ID, "occ-7");
    } else {
      EXPECT_EQ(Banner(), Shown(
                              "This pass doesn't match order #A7.",
                              "Check you're serving the right customer before handing anything over."));
      EXPECT_EQ(Screen().tone, components::ToneWarning);
    }
    // Usable either way: the pass is held and can be checked again.
    EXPECT_TRUE(Shows("Check again"));
  }
  // The linked order must not change what is sent: the code goes alone, without the order's IDs.
  EXPECT_THAT(Sent(kResolvePath), ::testing::Each(R"({"short_code":"123456"})")) << "a pass goes as the pass";
}

// The title comes from the best source there is: a known code, then the server's message, then
// words for the status. When the code or status supplies the title, the server's own text moves to
// the detail line.
TEST_F(ScheduledFlowTest, FailuresAreWordedForTheCashier) {
  // Far below the five-second delay of the last case, so that request runs out of time without
  // slowing the test.
  callLimit_ = std::chrono::milliseconds(300);
  // Two of these are 200 replies that must still fail: one names store 43 while the till is at 42,
  // the other has an empty resolution_token.
  const struct {
    const char* name;
    fakes::Reply reply;
    const char* title;
    const char* detail;
  } cases[] = {
      {"a refusal with code and message",
       JsonReply(R"({"code":"version_conflict","message":"Changed at another till"})", 409),
       "Someone else just changed this meal. Tap Check again to see the latest.", "Changed at another till"},
      {"a refusal with a message only", JsonReply(R"({"message":"Pass revoked"})", 410), "Pass revoked", ""},
      {"a bare 403", JsonReply("", 403), "You don't have permission to do this. Ask a manager.", ""},
      {"404", JsonReply(R"({"detail":"Not found."})", 404), "Couldn't find that meal plan or order at this branch.",
       "Not found."},
      {"429", JsonReply("{}", 429), "Too many checks in a minute. Wait a moment and try again.", ""},
      {"another store's pass", JsonReply(R"({"store_id":43,"resolution_token":"t"})"), "Couldn't check this pass.",
       "Check the connection and scan again."},
      {"no authorisation", JsonReply(R"({"store_id":42,"resolution_token":""})"), "Couldn't check this pass.",
       "Check the connection and scan again."},
      // Last: the fake answers one request at a time.
      {"past the limit", fakes::Reply{.status = 200, .body = ResolutionJSON(), .content_type = "application/json",
                                      .delay = std::chrono::seconds(5)},
       "Couldn't check this pass.", "Check the connection and scan again."},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply("POST", kResolvePath, {c.reply});
    // Each failure empties the field, so the code has to be set again for every case.
    Screen().code.SetText("qbp_token");
    Press("Check pass");
    Answer();
    EXPECT_EQ(Banner(), Shown(c.title, c.detail));
    EXPECT_EQ(Screen().tone, components::ToneDanger);
    EXPECT_FALSE(Screen().resolution);
    EXPECT_EQ(Screen().code.Text(), "");
  }
  EXPECT_THAT(staff_.Events(), ::testing::Not(::testing::Contains("qr_scanned")));
}

TEST_F(ScheduledFlowTest, OneFetchPerCustomerThenSearchesInMemory) {
  // Here the list is wrapped in "results", while other tests send it bare; both forms must be
  // read.
  Reply("GET", kSubscribersPath, {JsonReply(R"({"results":)" + std::string(kSubscribers) + "}")});
  Open();
  // Trimmed and compared without regard to case, and matched against part of the name, so it finds
  // Ada Obi and Adamu Bello.
  Find(" ada ");
  EXPECT_TRUE(Screen().busy);
  Answer();
  EXPECT_TRUE(Shows("Ada Obi · •••5678 · Lunch · 4 meals left"));
  EXPECT_TRUE(Shows("Adamu Bello · •••0101 · Dinner · 1 meal left"));
  EXPECT_EQ(Banner().first, "");
  Find("0809 111");
  EXPECT_FALSE(Screen().busy) << "matched in memory";
  EXPECT_TRUE(Shows("Tunde Ojo · •••2222 · Lunch · 2 meals left"));
  EXPECT_FALSE(Shows("Ada Obi · •••5678 · Lunch · 4 meals left"));
  Find("Zainab");
  EXPECT_EQ(Banner(), Shown("No active meal plan matches “Zainab”.",
                                                          "Try part of the name, or the last digits of their phone number."));
  // Three searches, one fetch: even the one without a match doesn't go back to the server.
  EXPECT_EQ(Sent(kSubscribersPath).size(), 1u);
  const auto requests = world_.Server().Requests();
  EXPECT_EQ(requests.back().query, "status=Active");
  // The next customer is looked up afresh.
  Screen().resetScheduledPreview();
  // The reset dropped the list, so this search has to fetch again, which makes the second request.
  Find("Ada");
  Answer();
  EXPECT_EQ(Sent(kSubscribersPath).size(), 2u);
}

TEST_F(ScheduledFlowTest, AFailedSearchSaysSo) {
  // A refusal gives the server's message as the detail, or nothing if there is none. The last case
  // is a 200 whose body can't be read, and it gets the general advice.
  const struct {
    const char* name;
    fakes::Reply reply;
    const char* detail;
  } cases[] = {
      {"a refusal", JsonReply("", 403), ""},
      {"a refusal with a message", JsonReply(R"({"message":"Managers only"})", 403), "Managers only"},
      {"a failure", JsonReply("not json", 200), "Only a manager can look customers up. Check the connection and try again."},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply("GET", kSubscribersPath, {c.reply});
    Find("ada");
    Answer();
    EXPECT_EQ(Banner(), Shown("Couldn't search meal plans.", c.detail));
    EXPECT_EQ(Screen().tone, components::ToneDanger);
    // A failure must not be kept as an empty list, or the next search would find nobody in memory
    // without asking. The loop depends on this too, since each case needs its own request.
    EXPECT_FALSE(Screen().subscribers) << "searched again next time";
  }
}

// The ID check vouches for one person, so it must not carry over when a different subscriber is
// picked.
TEST_F(ScheduledFlowTest, ASecondPickAsksForTheIDCheckAgain) {
  Reply("GET", kSubscribersPath, {JsonReply(std::string(kSubscribers))});
  Open();
  Find("ada");
  Answer();
  Press("Ada Obi · •••5678 · Lunch · 4 meals left");
  Press("I checked the customer's ID myself");
  Screen().reason.SetText("ID card");
  // The same person again keeps the check.
  Press("Selected · Ada Obi · •••5678 · Lunch · 4 meals left");
  EXPECT_TRUE(Screen().identity.Value);
  EXPECT_EQ(Screen().reason.Text(), "ID card");
  Press("Adamu Bello · •••0101 · Dinner · 1 meal left");
  EXPECT_EQ(Screen().chosen->ID, "sub-2");
  EXPECT_FALSE(Screen().identity.Value);
  EXPECT_EQ(Screen().reason.Text(), "");
  // A pick beyond the matches changes nothing.
  Screen().choose(5);
  // "ada" gave two rows, so the index 5 is out of range and must leave the pick as it was.
  EXPECT_EQ(Screen().chosen->ID, "sub-2");
}

TEST_F(ScheduledFlowTest, UseOrderDropsThePickForTheOrdersOccurrence) {
  Reply("GET", kSubscribersPath, {JsonReply(std::string(kSubscribers))});
  Screen().openScheduledFor(LinkedOrder());
  Frame();
  // A linked order hides the search, and ticking this box brings it back. The frame after it
  // redraws the screen so that the button is there to press.
  Screen().manualID.Value = true;
  Frame();
  Find("ada");
  Answer();
  Press("Ada Obi · •••5678 · Lunch · 4 meals left");
  EXPECT_TRUE(Shows("Use order #ORD-1042 instead"));
  Press("Use order #ORD-1042 instead");
  // The pick and the typed-ID box would both win over the order, so both must be cleared before
  // the order is used again.
  EXPECT_FALSE(Screen().chosen);
  EXPECT_FALSE(Screen().manualID.Value);
  EXPECT_TRUE(Shows("Using order #ORD-1042."));
}

// The event counts passes scanned by token and accepted by the server. Short codes, repeat checks,
// refusals and manager checks add nothing.
TEST_F(ScheduledFlowTest, OnlyAScannedTokenThatResolvesIsCounted) {
  const struct {
    const char* name;
    const char* code;  // none: "Check again"
    fakes::Reply reply;
    std::size_t counted;
  } cases[] = {
      {"a scanned token", "qbp_token", JsonReply(ResolutionJSON()), 1},
      {"checked again", nullptr, JsonReply(ResolutionJSON()), 0},
      {"a typed short code", "123 456", JsonReply(ResolutionJSON()), 0},
      {"a token refused", "qbp_x", JsonReply("{}", 400), 0},
      {"a manager check", "", JsonReply(ResolutionJSON()), 0},
  };
  Open();
  std::size_t before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both paths get the same reply, so the count depends on the route the case takes and not on
    // the answer.
    Reply("POST", kResolvePath, {c.reply});
    Reply("POST", kAssistedPath, {c.reply});
    if (c.code == nullptr) {
      // Uses the resolution left by the case before, which is why this case follows the scanned
      // token and skips the reset.
      Press("Check again");
    } else {
      Screen().resetScheduledPreview();
      Frame();
      if (std::string_view(c.code).empty()) {
        Screen().manualID.Value = true;
        // Looks like a pass token on purpose: an ID typed for a manager check is still not a scan.
        Screen().reference.SetText("qbp_token");
        Screen().identity.Value = true;
        Screen().reason.SetText("ID card");
        Frame();
        Press("Verify without pass");
      } else {
        Screen().code.SetText(c.code);
        Press("Check pass");
      }
    }
    Answer();
    std::vector<std::string> lines;
    for (const std::string& line : staff_.EventLines()) {
      if (line.find(R"("event_name":"qr_scanned")") != std::string::npos) lines.push_back(line);
    }
    // Event lines add up over the cases, so the new ones are found by comparing with the count
    // before.
    EXPECT_EQ(lines.size(), before + c.counted);
    if (c.counted > 0) EXPECT_NE(lines.back().find(R"("store_id":"42")"), std::string::npos) << lines.back();
    before = lines.size();
  }
}

TEST_F(ScheduledFlowTest, TheTokenIsNeverDrawn) {
  Reply("POST", kResolvePath, {JsonReply(ResolutionJSON())});
  Open();
  Screen().code.SetText("123456");
  Press("Check pass");
  Answer();
  // Looked for inside each drawn text after a successful check, so a token within a longer line is
  // caught as well.
  for (const std::string& text : Texts()) EXPECT_EQ(text.find("secret-token-1"), std::string::npos) << text;
}

}  // namespace
}  // namespace qb::incoming
