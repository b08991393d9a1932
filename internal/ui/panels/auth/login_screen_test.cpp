/*
 * Drives the login screen as a user would: input goes to a headless host, a frame lays the screen
 * out, and the tests read back the drawn items, the clickable areas and the screen's getters.
 * Background work is held in a queue until Settle() runs it, so a test can look at the state while
 * a request is under way and again after its outcome. Requests reach a scripted local server, and
 * their effects are checked in the sign-in state, the recorded events and the database. The order
 * in each test matters: input takes effect only in the frame after it, and replies must be
 * scripted before the tasks run.
 */
#include "internal/ui/panels/auth/login_screen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

#include "internal/config/file_provider.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/auth/preferences/login_preferences_repo.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/kiosk/topics.h"
#include "internal/platform/key_store.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/fakes/identity_provider.h"

namespace qb::login {
namespace {

using connect::testing::Json;
using toolkit::DrawnItem;
using toolkit::Point;
using toolkit::Rect;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

constexpr const char* kRequestPath = "/v1/public/auth/magic-link/request/";
constexpr const char* kRequestSMSPath = "/v1/public/auth/magic-link/request-sms/";
constexpr const char* kVerifyPath = "/v1/public/auth/magic-link/verify/";
constexpr const char* kSessionsPath = "/v1/api/auth/sessions/";
// The uid here has to equal the subject given to the fake identity provider in SetUp, because the
// staff member is looked up under the signed-in uid.
constexpr const char* kUserPath = "/v1/api/users/uid-42/uid/";
constexpr const char* kNoAccess =
    "This account doesn't have access to a store yet. Ask an administrator for access, then try again.";

// A staff member with the stores given, as the backend lists them.
std::string UserReply(const std::string& stores) {
  // The given stores are spliced in as raw JSON, so they must form an array. The roles mix a
  // numeric store_id with a quoted one, and store 3 has no role at all; a sign-in to store 2 is
  // expected to come out as "manager".
  return R"({"id": 17, "first_name": "Ann", "last_name": "Obi", "email": "ann@shop.co", "stores": )" + stores +
         R"(, "store_roles": [{"role": "manager", "store_id": 2}, {"role": "cashier", "store_id": "1"}]})";
}
// Deliberately not in display order: Beta's store comes before Alpha's, and the third has neither
// an organisation nor a currency. The screen is expected to list them as Harbour (2), Zoo Lane
// (1), Corner (3).
const std::string kTwoOrgs =
    R"([{"id": 1, "name": "Zoo Lane", "currency": "NGN", "organization": {"id": 7, "name": "Beta"}},
        {"id": 2, "name": "Harbour", "currency": "GBP", "organization": {"id": 8, "name": "Alpha"}},
        {"id": 3, "name": "Corner", "currency": ""}])";
// Store 2 is the one UserReply gives the manager role, so a session opened without a choice can
// still be checked for its role.
const std::string kOneStore = R"([{"id": 2, "name": "Harbour", "currency": "GBP"}])";

// The real sign-in module over the fake backend and its identity provider,
// a migrated database, and the screen over the headless driver with its
// background tasks held until the test runs them.
class LoginScreenTest : public connect::testing::ClientTest {
 protected:
  // Scripts a backend on which every stage succeeds. A test then scripts only the path it cares
  // about again, and the newer replies take over. One scripted reply also serves repeated
  // requests, which the resend in the first test relies on.
  void SetUp() override {
    ClientTest::SetUp();
    env_.Unset("QUARN_BRENK_PERSIST_AUTH");
    // The sign-in country reads the locale variables in turn: none of the
    // machine's own may reach a case.
    env_.Set("LC_ALL", "en_NG.UTF-8");
    env_.Unset("LC_MESSAGES");
    env_.Unset("LANG");
    identity_ = fakes::FakeIdentityProvider::Serve(*server_, {.subject = "uid-42"});
    server_->Script("POST", kRequestPath, {Json(200, "{}")});
    server_->Script("POST", kRequestSMSPath, {Json(200, "{}")});
    server_->Script("POST", kVerifyPath, {Json(200, R"({"custom_token":"custom-1"})")});
    server_->Script("POST", kSessionsPath, {Json(201, R"({"session_token":"session-1","id":"9"})")});
    server_->Script("DELETE", "/v1/api/auth/sessions/current/", {Json(204, "")});
    ScriptStores(kTwoOrgs);
    host_ = toolkit::testing::Headless::New({.sizeDp = {900, 1000}});
  }
  // The screen goes first because it was built on the module being stopped. Stop is called only on
  // a module that was started, and the base fixture is torn down last because Stop still uses its
  // context.
  void TearDown() override {
    screen_.reset();
    if (started_) {
      EXPECT_TRUE(module_->Stop(ctx_));
    }
    ClientTest::TearDown();
  }

  // May be called again in the middle of a test; the next fetch of the staff member then sees the
  // new list.
  void ScriptStores(const std::string& stores) { server_->Script("GET", kUserPath, {Json(200, UserReply(stores))}); }

  // The module as the program builds it; `start` false leaves it initialised
  // only, without its sign-in service.
  void Module(bool start = true) {
    // Keys are kept under the fixture's own directory and time comes from the fake clock, so
    // neither the machine's key store nor its clock affects a case.
    module_ = auth::NewModule(state_, {.Keys = platform::NewFileKeyStore(dir_.path() / "keys"),
                                       .Clock = clock_,
                                       .Profile = [] { return std::string(); }});
    // The client is read through the fixture on each call instead of being captured once, so the
    // lambda must not be used after the fixture is gone.
    module_->SetClientSource([this] { return client_; });
    // Both identity addresses point at the local server, so signing in and refreshing a token stay
    // on this machine.
    auto root = config::NewProvider({{"auth.firebase_api_key", "key-1"},
                                     {"auth.firebase_sign_in_base_url", server_->BaseUrl()},
                                     {"auth.firebase_token_url", server_->BaseUrl() + "/v1/token"}},
                                    "");
    // The keys above carry the "auth." prefix, and Sub("auth") hands the module just that section.
    core::ModuleDeps deps{.Store = db_, .EventBus = bus_, .Config = root->Sub("auth"), .Logger = log_.Logger()};
    // A failed ASSERT leaves only this helper, not the test that called it. As started_ is set at
    // the very end, a module that failed to start is not stopped in TearDown.
    ASSERT_TRUE(module_->Init(ctx_, deps));
    if (start) {
      ASSERT_TRUE(module_->Start(ctx_));
    }
    started_ = start;
  }
  // The module is built on the first call only, so `start` has no effect once it exists. A later
  // call puts a new screen over the same module and database, which is how tests imitate the next
  // start of the program. The returned reference is good until the next call, which CodeStep()
  // also makes. Suggestions are loaded before the first frame so that frame can already show them.
  LoginScreen& Screen(bool start = true) {
    if (!module_) Module(start);
    screen_ = NewLoginScreen(module_, *host_, log_.Logger(), tasks_);
    screen_->LoadSuggestions();
    Frame();
    return *screen_;
  }
  void Frame() {
    // A frame both handles the input queued on the host and replaces the record the helpers below
    // read, so a lookup after an action needs a frame in between.
    ASSERT_TRUE(host_->Frame([&](toolkit::Context& ctx) { screen_->Layout(ctx, host_->theme()); }));
  }
  // Runs the held tasks and the frames that take their outcomes up, until
  // nothing is left to run.
  void Settle() {
    // A frame that takes up an outcome may queue further work, so running tasks and drawing
    // alternate. The limit of 10 rounds keeps a task that always queues another from hanging the
    // test. The last frame is drawn even when nothing was held, so the record is fresh in either
    // case.
    for (int i = 0; i < 10 && tasks_.Held() > 0; ++i) {
      tasks_.RunAll();
      Frame();
    }
    Frame();
  }

  static Point Middle(Rect r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }
  // Whether the frame drew `text`, on one line or wrapped over several.
  bool Shows(std::string_view text) const {
    // Joining the pieces with spaces makes a wrapped sentence match: "We sent" and "a code to"
    // drawn as two lines become "We sent a code to ". The match is on a substring, unlike
    // AreaAround and TextRect, which need the whole drawn text.
    std::string all;
    for (const auto& i : host_->Record().items) {
      if (i.kind == DrawnItem::Kind::kText) all += i.text + " ";
    }
    return all.find(text) != std::string::npos;
  }
  // The topmost clickable under the text drawn as `text`.
  Rect AreaAround(std::string_view text) const {
    const auto& record = host_->Record();
    for (const auto& i : record.items) {
      if (i.kind != DrawnItem::Kind::kText || i.text != text) continue;
      // Later areas lie above earlier ones, so the walk goes backwards to find the one a real
      // click would hit. If an occurrence of the text has no focusable area under it, the search
      // goes on to the next occurrence. When none fits, the test is failed and an empty rect
      // returned.
      for (auto a = record.areas.rbegin(); a != record.areas.rend(); ++a) {
        if (a->focusable && a->rect.Contains(Middle(i.rect))) return a->rect;
      }
    }
    ADD_FAILURE() << "no clickable under " << text;
    return {};
  }
  Rect TextRect(std::string_view text) const {
    for (const auto& i : host_->Record().items) {
      if (i.kind == DrawnItem::Kind::kText && i.text == text) return i.rect;
    }
    ADD_FAILURE() << "no text " << text;
    return {};
  }
  // Takes the first match in drawing order. Where several rows share a description, as the remove
  // buttons of recent sign-ins do, that is the topmost row.
  Rect AreaDescribed(std::string_view description) const {
    for (const auto& a : host_->Record().areas) {
      if (a.description == description) return a.rect;
    }
    ADD_FAILURE() << "no area described " << description;
    return {};
  }
  // Looks the button up by the label it shows at this moment, so a busy button has to be clicked
  // as "Sending…" and no longer as "Send code".
  void Click(std::string_view text) {
    host_->Click(Middle(AreaAround(text)));
    Frame();
  }
  // Focuses the first text field drawn and types into it.
  void Type(const std::string& text) {
    // The frame inside the loop redraws the record being walked, so the loop must be left straight
    // after it. An empty `text` is useful too: it only moves the focus to the field.
    for (const auto& a : host_->Record().areas) {
      if (a.role != toolkit::Role::kTextField) continue;
      host_->Click(Middle(a.rect));
      Frame();
      break;
    }
    host_->Text(text);
    Frame();
  }
  // From the identifier step to a shown code step for `email`.
  void CodeStep(const std::string& email = "ann@shop.co") {
    // Starts from a new screen each time, so cases in a loop don't inherit the previous one's step
    // or messages.
    Screen();
    Type(email);
    Click("Send code");
    Settle();
    ASSERT_EQ(screen_->step(), LoginStep::kCode);
  }
  // Types a full code, which submits itself, and lets the verification run.
  void Verify(const std::string& code = "abc123") {
    Type(code);
    Settle();
  }
  // The bus keeps its events for the whole test, so a loop has to compare the count before and
  // after a case.
  std::size_t LoggedIn() const {
    return bus_->Of<std::shared_ptr<const kiosk::UserLoggedInPayload>>(std::string(kiosk::kUserLoggedIn.Name)).size();
  }
  // The fake clock's Unix seconds, which the sign-in module prunes by.
  std::int64_t Now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(clock_->Now().time_since_epoch()).count();
  }
  std::string Setting(std::string_view key) {
    // The query's error is dropped on purpose: a key without a row leaves the value empty, so ""
    // stands for "not saved".
    std::string value;
    (void)db_->QueryRow(ctx_, "SELECT value FROM settings WHERE key = ?", std::string(key)).Scan(value);
    return value;
  }

  testsupport::ScopedEnv env_;
  // Shared with the module, so tests can both prepare a signed-in state here and read what a
  // sign-in wrote.
  std::shared_ptr<auth::AuthState> state_ = auth::NewAuthState();
  std::shared_ptr<events::testing::RecordingBus> bus_ = std::make_shared<events::testing::RecordingBus>();
  std::shared_ptr<fakes::FakeIdentityProvider> identity_;
  std::shared_ptr<auth::Module> module_;
  // True only after Start succeeded; TearDown relies on it to decide about Stop.
  bool started_ = false;
  // Declared before the host and the screen, and so destroyed after them, since the screen is
  // built with a reference to it. Held() is how tests count the requests under way.
  shell::testing::HeldTasks tasks_;
  std::unique_ptr<toolkit::testing::Headless> host_;
  std::shared_ptr<LoginScreen> screen_;
};

TEST_F(LoginScreenTest, AnEmailSignInRunsEveryStepOnceAndOpensOneSession) {
  auto& screen = Screen();
  EXPECT_TRUE(Shows("Sign in"));
  EXPECT_TRUE(Shows("Enter your email address to receive a sign-in code"));
  // The spaces and capitals are dropped when the code is asked for, both in the field and in the
  // request.
  Type("  Ann@Shop.CO ");
  Click("Send code");
  EXPECT_TRUE(screen.loading());
  EXPECT_TRUE(Shows("Sending…"));
  Click("Sending…");  // a second press while the first is on its way
  host_->Key(toolkit::Key::kEnter);
  Frame();
  // One held task shows that neither the second press nor Enter queued another request.
  EXPECT_EQ(tasks_.Held(), 1u);
  EXPECT_EQ(screen.emailText(), "ann@shop.co");
  Settle();
  const auto asked = RequestsTo(kRequestPath);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(asked[0].body)["email"], "ann@shop.co");
  EXPECT_EQ(screen.step(), LoginStep::kCode);
  EXPECT_TRUE(Shows("Enter code"));
  EXPECT_TRUE(Shows("We sent a code to"));
  EXPECT_TRUE(Shows("ann@shop.co"));
  EXPECT_EQ(screen.statusMsg(), "Code sent. Check your email.");
  EXPECT_FALSE(screen.statusErr());

  // A resend keeps the step and empties the code.
  Type("abc");
  Click("Resend code");
  Settle();
  EXPECT_EQ(RequestsTo(kRequestPath).size(), 2u);
  EXPECT_EQ(screen.step(), LoginStep::kCode);
  EXPECT_EQ(screen.codeText(), "");
  EXPECT_EQ(screen.statusMsg(), "Code sent. Check your email.");

  // The sixth character submits; the field is off until the answer is in.
  Type("abc12");
  // Five characters are not a full code, so nothing may be queued yet.
  EXPECT_EQ(tasks_.Held(), 0u);
  // Sent straight to the host because the field still has the focus from Type().
  host_->Text("3");
  Frame();
  EXPECT_TRUE(screen.codeDisabled());
  EXPECT_TRUE(Shows("Verifying…"));
  Click("Verifying…");
  EXPECT_EQ(tasks_.Held(), 1u);
  Settle();
  const auto verified = RequestsTo(kVerifyPath);
  ASSERT_EQ(verified.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(verified[0].body)["code"], "abc123") << "sent as typed";

  // Two organisations: headed groups, "Independent" last.
  EXPECT_EQ(screen.step(), LoginStep::kStoreSelect);
  EXPECT_TRUE(Shows("Choose which store to work in"));
  std::vector<std::string> names;
  for (const auto& s : screen.stores()) names.push_back(s.Name);
  // Sorted by organisation name: Alpha's Harbour, then Beta's Zoo Lane, then Corner, which has no
  // organisation.
  EXPECT_THAT(names, ElementsAre("Harbour", "Zoo Lane", "Corner"));
  for (std::string_view heading : {"ALPHA", "BETA", "INDEPENDENT"}) EXPECT_TRUE(Shows(heading)) << heading;

  // Two clicks before the first selection has finished: one session.
  Click("Harbour");
  EXPECT_TRUE(Shows("Creating session…"));
  Click("Zoo Lane");
  EXPECT_EQ(tasks_.Held(), 1u);
  Settle();
  EXPECT_EQ(LoggedIn(), 1u);
  ASSERT_TRUE(state_->IsAuthenticated());
  // The first click wins, so the session belongs to Harbour. Numeric ids in the reply arrive as
  // strings: 2 becomes "2" and organisation 8 becomes "8".
  EXPECT_EQ(state_->Store()->ID, "2");
  EXPECT_EQ(state_->Store()->OrganizationID, "8");
  EXPECT_EQ(state_->User()->Role, "manager");
  EXPECT_EQ(state_->User()->FirstName, "Ann");
  EXPECT_EQ(screen.statusMsg(), "");
  EXPECT_FALSE(screen.loading());
  std::string lastStore;
  // Stored under the normalised address, not under the one typed with capitals.
  ASSERT_TRUE(db_->QueryRow(ctx_, "SELECT last_store_id FROM user_preferences WHERE email = ?", "ann@shop.co")
                  .Scan(lastStore));
  EXPECT_EQ(lastStore, "2");
  // The token handed out by the verification must not appear in any log line.
  for (const auto& line : log_.Lines()) EXPECT_EQ(line.find("custom-1"), std::string::npos) << line;
}

TEST_F(LoginScreenTest, TheCardRisesIntoPlaceOnceAndEachStepSlidesIn) {
  Screen();
  Frame();  // no time has passed: the card is still where it starts
  const int entering = TextRect("Sign in").y0;
  // Animations run on the host's steady clock, which moves only when a test advances it. One
  // second is long enough for the card to reach its place.
  host_->Steady().Advance(1s);
  Frame();
  EXPECT_EQ(entering - TextRect("Sign in").y0, 10) << "10 dp below its place at first";
  Type("ann@shop.co");
  Click("Send code");
  Settle();
  // Settle() passes no time on the steady clock, so these are the positions at the very start of
  // the slide. The step's content is measured sideways by "Back", and the card's own height by its
  // title.
  const Rect sliding = TextRect("Back"), title = TextRect("Enter code");
  host_->Steady().Advance(1s);
  Frame();
  EXPECT_EQ(sliding.x0 - TextRect("Back").x0, 6) << "the step's content comes 6 dp from the right";
  EXPECT_EQ(TextRect("Enter code").y0, title.y0) << "the card rises only once";
}

// Compare with the failure test further down: a code that verified stays in the field and is not
// sent twice, while a rejected one is cleared and may be typed again.
TEST_F(LoginScreenTest, TheCodeSubmitsOncePerDistinctCompleteCodeAndAsTyped) {
  ScriptStores("[]");  // verified, but no store: the code step stays with its code
  CodeStep();
  Click("Verify code");
  EXPECT_EQ(screen_->statusMsg(), "Enter the verification code.");
  EXPECT_EQ(tasks_.Held(), 0u) << "nothing sent for an empty code";
  Type("abc123");
  EXPECT_EQ(tasks_.Held(), 1u) << "six characters submit without a click";
  // The cells show capitals although the code is kept and sent in lower case.
  for (std::string_view cell : {"A", "B", "C"}) EXPECT_TRUE(Shows(cell)) << cell;
  Click("Verifying…");
  host_->Key(toolkit::Key::kEnter);
  Frame();
  EXPECT_EQ(tasks_.Held(), 1u) << "nothing more while verifying";
  Settle();
  EXPECT_EQ(screen_->statusMsg(), kNoAccess);
  EXPECT_EQ(screen_->codeText(), "abc123");
  EXPECT_FALSE(screen_->codeDisabled());

  Type("");  // the button took the focus
  // Removing the "3" and typing it again gives "abc123", the code already submitted, so nothing is
  // queued. The same steps with a "4" give "abc124", which differs and is submitted.
  host_->Key(toolkit::Key::kBackspace);
  host_->Text("3");
  Frame();
  EXPECT_EQ(tasks_.Held(), 0u) << "the same code again";
  host_->Key(toolkit::Key::kBackspace);
  host_->Text("4");
  Frame();
  EXPECT_EQ(tasks_.Held(), 1u) << "a new one";
  Settle();
  const auto verified = RequestsTo(kVerifyPath);
  ASSERT_EQ(verified.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(verified[0].body)["code"], "abc123");
  EXPECT_EQ(nlohmann::json::parse(verified[1].body)["code"], "abc124");
  EXPECT_EQ(screen_->codeError(), "") << "errors go to the status line";
}

TEST_F(LoginScreenTest, EachStoreCardSelectsTheStoreItShows) {
  // Adds two awkward names to the usual three: store 4 has none and is drawn with "?" as its
  // initial, and store 5 starts with a character of two bytes.
  ScriptStores(R"([{"id": 1, "name": "Zoo Lane", "currency": "NGN", "organization": {"id": 7, "name": "Beta"}},
                   {"id": 2, "name": "Harbour", "currency": "GBP", "organization": {"id": 8, "name": "Alpha"}},
                   {"id": 3, "name": "Corner", "currency": ""}, {"id": 4, "name": "", "currency": "NGN"},
                   {"id": 5, "name": "élan", "currency": "NGN"}])");
  CodeStep();
  Verify();
  ASSERT_EQ(screen_->step(), LoginStep::kStoreSelect);
  // The card of a store without a currency holds only its initial, name and chevron.
  const Rect corner = AreaAround("Corner");
  std::vector<std::string> inCorner;
  for (const auto& i : host_->Record().items) {
    if (i.kind == DrawnItem::Kind::kText && corner.Contains(Middle(i.rect))) inCorner.push_back(i.text);
  }
  // The items come in drawing order: the initial in its circle, the name, then the chevron. A
  // currency line would show up between the last two.
  EXPECT_THAT(inCorner, ElementsAre("C", "Corner", "›"));
  struct Case {
    std::string shown, id;
  };
  EXPECT_TRUE(Shows("É")) << "the first character, upper-cased";
  // Choosing a store leaves the screen on the store step, so one screen can serve every case. The
  // nameless store is found by the "?" in its circle.
  for (const Case& c : {Case{"Harbour", "2"}, Case{"Zoo Lane", "1"}, Case{"Corner", "3"}, Case{"?", "4"},
                        Case{"élan", "5"}}) {
    SCOPED_TRACE(c.shown);
    Click(c.shown);
    Settle();
    ASSERT_TRUE(state_->Store());
    EXPECT_EQ(state_->Store()->ID, c.id);
  }
}

// In the small windows a till runs in, the store choice's card takes its
// content's height, centred, with every store inside it.
TEST_F(LoginScreenTest, TheStoreChoiceTakesItsContentsHeightCentred) {
  ScriptStores(R"([{"id": 1, "name": "Zoo Lane", "currency": "NGN"}, {"id": 2, "name": "Harbour", "currency": "GBP"}])");
  CodeStep();
  Verify();
  ASSERT_EQ(screen_->step(), LoginStep::kStoreSelect);
  std::vector<int> heights;
  for (Point size : {Point{1024, 768}, Point{1280, 800}}) {
    SCOPED_TRACE(::testing::Message() << size.x << " x " << size.y);
    host_->SetSize(size);
    // Lets the entrance and the slide finish, so the card is measured at rest.
    host_->Steady().Advance(std::chrono::seconds(1));
    Frame();
    // Starts empty so the first rounded fill replaces it. Comparing with >= makes the later of two
    // equally large fills win.
    Rect card{};
    for (const DrawnItem& i : host_->Record().items) {
      // The border, drawn after the shadow of its size.
      if (i.kind == DrawnItem::Kind::kRoundedFill && i.rect.Width() * i.rect.Height() >= card.Width() * card.Height()) {
        card = i.rect;
      }
    }
    heights.push_back(card.Height());
    EXPECT_LT(card.Height(), size.y);
    // The gap above must equal the gap below. One pixel is allowed for rounding: a card 301 high
    // in a window of 768 leaves 467, which splits into 233 and 234.
    EXPECT_NEAR(card.y0, size.y - card.y1, 1) << "centred";
    for (const char* store : {"Zoo Lane", "Harbour"}) EXPECT_TRUE(card.Contains(Middle(AreaAround(store)))) << store;
  }
  EXPECT_EQ(heights.front(), heights.back()) << "its content's height, whatever the window's";
}

TEST_F(LoginScreenTest, NoneOneOrSeveralStoresGiveTheirOutcomes) {
  struct Case {
    std::string stores;
    LoginStep step;
    std::string status;
    std::size_t sessions;
  };
  // Without a store the code step stays and says why; a single store is entered at once, without a
  // choice; several wait for a click, so no session exists yet.
  const Case cases[] = {{"[]", LoginStep::kCode, kNoAccess, 0},
                        {kOneStore, LoginStep::kCode, "", 1},
                        {kTwoOrgs, LoginStep::kStoreSelect, "", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stores);
    // A session left by the previous case would otherwise still be in the state when this one is
    // checked.
    state_->Clear();
    const std::size_t before = LoggedIn();
    ScriptStores(c.stores);
    CodeStep();
    Verify();
    EXPECT_EQ(screen_->step(), c.step);
    EXPECT_EQ(screen_->statusMsg(), c.status);
    EXPECT_EQ(LoggedIn() - before, c.sessions);
    EXPECT_FALSE(screen_->loading());
    EXPECT_FALSE(screen_->codeDisabled());
    if (c.sessions == 1) {
      EXPECT_EQ(state_->User()->Role, "manager");
    }
  }
}

TEST_F(LoginScreenTest, EachFailingStageShowsItsFriendlyTextAndStays) {
  struct Case {
    std::string path;
    std::vector<fakes::Reply> replies;
    LoginStep step;  // where the failure leaves the screen
    std::string text;
  };
  // Each case breaks one path while the others succeed, so the failure comes from the stage named.
  // Two replies with status 400 give different texts depending on whether the body carries
  // INVALID_CODE. The session path fails twice in a row, so a second attempt would fail as well.
  const Case cases[] = {
      {kRequestPath, {Json(400, "{}")}, LoginStep::kIdentifier,
       "We couldn't send a code with those details. Check them and try again."},
      {kRequestPath, {Json(429, "{}")}, LoginStep::kIdentifier, "Too many attempts. Wait a minute, then try again."},
      {kRequestPath, {Json(503, R"({"code":"email_send_failed"})")}, LoginStep::kIdentifier,
       "We couldn't send the code. Please try again in a moment."},
      {kRequestPath, {{.drop = true}}, LoginStep::kIdentifier,
       "Couldn't send the code. Check this device's internet connection and try again."},
      {kVerifyPath, {Json(400, R"({"code":"INVALID_CODE"})")}, LoginStep::kCode,
       "That code is incorrect or has expired. Request a new code and try again."},
      {kVerifyPath, {Json(400, "{}")}, LoginStep::kCode,
       "That code couldn't be verified. Request a new code and try again."},
      {kVerifyPath, {Json(401, "{}")}, LoginStep::kCode,
       "Your sign-in could not be completed. Request a new code and try again."},
      {kUserPath, {Json(500, "{}")}, LoginStep::kCode, "Quarn is temporarily unavailable. Please try again in a moment."},
      {kSessionsPath, {Json(500, "{}"), Json(500, "{}")}, LoginStep::kCode,
       "Quarn is temporarily unavailable. Please try again in a moment."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    state_->Clear();
    // With one store the session is opened without a click, so a failure on the session path is
    // reached by verifying alone.
    ScriptStores(kOneStore);
    server_->Script("POST", kSessionsPath, {Json(201, R"({"session_token":"session-1","id":"9"})")});
    // Must come after the good replies above, or they would replace the failing ones. The staff
    // member is the only path here fetched with GET.
    server_->Script(c.path == kUserPath ? "GET" : "POST", c.path, c.replies);
    Screen();
    Type("ann@shop.co");
    Click("Send code");
    Settle();
    // When the code request failed, the screen is still on the identifier step and there is no
    // code to type.
    if (screen_->step() == LoginStep::kCode) Verify();
    EXPECT_EQ(screen_->step(), c.step);
    EXPECT_EQ(screen_->statusMsg(), c.text);
    EXPECT_TRUE(screen_->statusErr());
    EXPECT_TRUE(Shows(c.text));
    EXPECT_FALSE(screen_->loading());
    if (c.path == kVerifyPath) {
      EXPECT_EQ(screen_->codeText(), "") << "a failed code is cleared";
      EXPECT_FALSE(screen_->codeDisabled());
    }
    EXPECT_FALSE(state_->IsAuthenticated());
    // Restores the stages before the next case; the staff member and the session are scripted anew
    // at the top of the loop.
    server_->Script("POST", kRequestPath, {Json(200, "{}")});
    server_->Script("POST", kVerifyPath, {Json(200, R"({"custom_token":"custom-1"})")});
  }
  // After a failed verification the same six characters submit again.
  server_->Script("POST", kVerifyPath, {Json(400, "{}")});
  CodeStep();
  // Counted after the cases above have made their own requests, so only the two below are
  // measured.
  const std::size_t before = RequestsTo(kVerifyPath).size();
  Verify("abc123");
  Verify("abc123");
  EXPECT_EQ(RequestsTo(kVerifyPath).size() - before, 2u);
}

TEST_F(LoginScreenTest, BeforeTheModuleHasStartedEveryActionSaysItIsStarting) {
  // Leaves the module initialised but not started. TearDown then doesn't stop it.
  auto& screen = Screen(false);
  Type("ann@shop.co");
  Click("Send code");
  Settle();
  EXPECT_EQ(screen.statusMsg(), kStillStarting);
  EXPECT_EQ(screen.step(), LoginStep::kIdentifier);
  // Called directly because no control leads to the store list from the identifier step.
  screen.ShowStoreSelector();
  Settle();
  EXPECT_EQ(screen.statusMsg(), kStillStarting);
  EXPECT_FALSE(screen.loading());
  EXPECT_TRUE(RequestsTo(kRequestPath).empty());
}

TEST_F(LoginScreenTest, SwitchingStoreFetchesTheStaffMemberAndKeepsTheListOnFailure) {
  // Signed in before this run: the screen has verified nothing.
  Module();
  state_->SetFirebaseSession("id-token-1", "refresh-1", clock_->Now() + 1h);
  state_->SetFirebaseUID("uid-42");
  // The user has no name or role here, so the "Ann", "Obi" and "manager" expected below can only
  // come from the fetched staff member.
  state_->SetSession("session-1", auth::UserInfo{.ID = "17", .Email = "ann@shop.co"}, auth::StoreInfo{.ID = "1"});
  client_->SetUserToken("id-token-1");
  client_->SetSessionToken("session-1");
  auto& screen = Screen();
  screen.ShowStoreSelector();
  EXPECT_EQ(screen.step(), LoginStep::kStoreSelect);
  // The step changes at once and shows as loading while the fetch is still held.
  EXPECT_TRUE(screen.loading());
  Settle();
  ASSERT_EQ(screen.stores().size(), 3u);
  Click("Harbour");
  Settle();
  EXPECT_EQ(state_->Store()->ID, "2");
  EXPECT_EQ(state_->User()->FirstName, "Ann");
  EXPECT_EQ(state_->User()->LastName, "Obi");
  EXPECT_EQ(state_->User()->Role, "manager");

  // The second fetch fails, yet the three stores of the first one must stay on show.
  server_->Script("GET", kUserPath, {Json(500, "{}")});
  screen.ShowStoreSelector();
  Settle();
  EXPECT_EQ(screen.statusMsg(), "Quarn is temporarily unavailable. Please try again in a moment.");
  EXPECT_EQ(screen.stores().size(), 3u) << "the list it had";
  EXPECT_TRUE(Shows("Harbour"));
}

TEST_F(LoginScreenTest, APhoneNumberOfAnotherCountrySwitchesAndSavesIt) {
  auto& screen = Screen();
  ASSERT_EQ(screen.selectedCountry().Code, "NG");
  EXPECT_EQ(Setting("auth.login_country"), "") << "the first choice is not saved";
  // An address that is not complete is refused on the screen itself, before any request.
  Type("ann@");
  Click("Send code");
  EXPECT_EQ(screen.statusMsg(), "Enter a valid email address.");
  Click("Phone");
  EXPECT_EQ(screen.statusMsg(), "") << "a new method clears the error";
  EXPECT_TRUE(Shows("Enter your phone number to receive a sign-in code by text message"));
  // The prefix +44 overrides the selected Nigeria. The field is rewritten in national form with a
  // leading 0, as "07400 123456", while the request carries "+447400123456". The switch and the
  // saved setting are checked before Settle(), so they don't wait for the reply.
  Type("+44 7400 123456");
  Click("Send code");
  EXPECT_EQ(screen.selectedCountry().Code, "GB");
  EXPECT_EQ(Setting("auth.login_country"), "GB");
  EXPECT_EQ(screen.phoneText(), "07400 123456");
  Settle();
  EXPECT_EQ(nlohmann::json::parse(RequestsTo(kRequestSMSPath).at(0).body)["phone_number"], "+447400123456");
  EXPECT_EQ(screen.statusMsg(), "Code sent. Check your text messages.");
  Click("Back");
  Click("Email");
  // Each method keeps its own text, so going back to e-mail finds the unfinished address again.
  EXPECT_EQ(screen.emailText(), "ann@");
  EXPECT_EQ(screen.phoneText(), "07400 123456");
}

TEST_F(LoginScreenTest, ThePickerOpensEmptyAndFocusedAndAPickIsKeptForTheNextStart) {
  auto& screen = Screen();
  Click("Phone");
  EXPECT_EQ(screen.phoneHint(), auth::ExampleNationalPhone("NG"));
  // The description names the selected country, so it changes with the pick; later the button is
  // found by its new text instead.
  host_->Click(Middle(AreaDescribed("Phone country: Nigeria, calling code +234. Open country selector.")));
  Frame();
  ASSERT_TRUE(screen.countryDialogOpen());
  EXPECT_TRUE(Shows("Choose a country"));
  Frame();  // the frame that hands the search the focus
  host_->Text("zzzz");  // the search has the focus
  Frame();

  EXPECT_TRUE(Shows("No countries match your search."));
  // One frame has to be enough both to take the key and to leave the dialog out of the drawing.
  host_->Key(toolkit::Key::kEscape);
  Frame();
  EXPECT_FALSE(screen.countryDialogOpen());
  EXPECT_FALSE(Shows("Choose a country")) << "closed before it was drawn";

  host_->Click(Middle(AreaDescribed("Phone country: Nigeria, calling code +234. Open country selector.")));
  Frame();
  Frame();
  EXPECT_FALSE(Shows("No countries match your search.")) << "opening clears the search";
  host_->Text("ghana");
  Frame();

  host_->Click(Middle(AreaDescribed("Ghana, country code GH, calling code +233")));
  Frame();
  EXPECT_FALSE(screen.countryDialogOpen());
  EXPECT_EQ(screen.selectedCountry().Code, "GH");
  EXPECT_EQ(screen.phoneHint(), auth::ExampleNationalPhone("GH"));
  EXPECT_TRUE(Shows("GH  +233"));
  EXPECT_EQ(Setting("auth.login_country"), "GH");

  // The backdrop closes it; the card does not.
  host_->Click(Middle(AreaAround("GH  +233")));
  Frame();
  // A click on the title lands on the card, which must not count as the backdrop.
  host_->Click(Middle(TextRect("Choose a country")));
  Frame();
  EXPECT_TRUE(screen.countryDialogOpen());
  host_->Click({5, 5});
  Frame();
  EXPECT_FALSE(screen.countryDialogOpen());

  // A new screen over the same database reads the saved choice back, although the locale still
  // says Nigeria.
  Screen();
  EXPECT_EQ(screen_->selectedCountry().Code, "GH") << "the next start";
}

TEST_F(LoginScreenTest, ASavedCountryNoLongerSupportedFallsBackToTheLocale) {
  struct Case {
    std::string saved, locale, selected;
  };
  // An unknown saved code or none at all falls back to the locale's country. "C" names no country,
  // so Nigeria is the last resort. A saved "ke" is accepted in lower case and comes out as "KE".
  const Case cases[] = {{"XX", "fr_FR.UTF-8", "FR"}, {"", "en_GB.UTF-8", "GB"}, {"XX", "C", "NG"}, {"ke", "C", "KE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved + " " + c.locale);
    ASSERT_TRUE(db_->Exec(ctx_, "DELETE FROM settings WHERE key = 'auth.login_country'"));
    if (!c.saved.empty()) {
      ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO settings (key, value, updated_at) VALUES ('auth.login_country', ?, 0)",
                            c.saved));
    }
    // Set before the screen is built. The module is kept from the first case, so each new screen
    // has to read the locale itself.
    env_.Set("LC_ALL", c.locale);
    Screen();
    EXPECT_EQ(screen_->selectedCountry().Code, c.selected);
  }
}

TEST_F(LoginScreenTest, RecentAddressesArePickedWithoutSendingAndRemovedForGood) {
  // Times are counted back from the fake clock, because the module prunes old addresses by it. The
  // older address is inserted first, so the expected order shows a sort by last use.
  for (auto [address, ago] : {std::pair{"old@shop.co", 200}, std::pair{"new@shop.co", 100}}) {
    ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO recent_emails (email, last_used) VALUES (?, ?)", address, Now() - ago));
  }
  auto& screen = Screen();
  EXPECT_THAT(screen.suggestions(), ElementsAre("new@shop.co", "old@shop.co"));
  Click("old@shop.co");
  EXPECT_EQ(screen.emailText(), "old@shop.co");
  EXPECT_EQ(tasks_.Held(), 0u);
  host_->Click(Middle(AreaDescribed("Remove recent sign-in")));
  Frame();
  Settle();
  EXPECT_THAT(screen.suggestions(), ElementsAre("old@shop.co"));
  EXPECT_FALSE(Shows("new@shop.co"));
  Click("Phone");
  EXPECT_FALSE(Shows("old@shop.co")) << "only in e-mail mode";
}

TEST_F(LoginScreenTest, AResetFromAnotherThreadEmptiesTheStepsAndDropsWhatWasUnderWay) {
  // Suggestions are not part of what a reset empties, so this address must still be offered at the
  // end.
  ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO recent_emails (email, last_used) VALUES ('ann@shop.co', ?)", Now()));
  CodeStep();
  Click("Back");
  Click("Phone");  // the method stays through a reset
  Type("803 000 0000");
  Click("Send code");
  ASSERT_EQ(tasks_.Held(), 1u);
  // Joining at once means the reset is complete before the next frame, while the request for the
  // code is still held.
  std::thread([&] { screen_->Reset(); }).join();
  Frame();
  Settle();  // the request's outcome comes after the reset
  EXPECT_EQ(screen_->step(), LoginStep::kIdentifier);
  EXPECT_EQ(screen_->statusMsg(), "");
  EXPECT_FALSE(screen_->loading());
  EXPECT_EQ(screen_->phoneText(), "");
  EXPECT_EQ(screen_->emailText(), "");
  EXPECT_EQ(screen_->loginMethod(), auth::kLoginPhone);
  EXPECT_EQ(screen_->selectedCountry().Code, "NG");
  EXPECT_THAT(screen_->suggestions(), ElementsAre("ann@shop.co"));
}

}  // namespace
}  // namespace qb::login
