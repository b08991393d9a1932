/*
 * Drives the pairing screen through real frames: a headless window supplies clicks and keys, the
 * real connect module does the pairing, and a scripted fake server answers. A test scripts its
 * replies first, builds a screen with Screen(), aims input at areas and texts recorded in the last
 * drawn frame, and draws again so the screen takes that input. Attempts run on a task pool and
 * hand their outcome back through the window's frames, so Settle() has to keep drawing until one
 * ends. Results are then read from the screen, the server's recorded requests, the database and
 * the log.
 */
#include "internal/ui/splash/splash_screen.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "internal/clock/task_pool.h"
#include "internal/config/file_provider.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/platform/desktop.h"
#include "internal/platform/key_store.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::splash {
namespace {

using connect::testing::Json;
using toolkit::Context;
using toolkit::DrawnItem;
using toolkit::Point;
using toolkit::Rect;
using namespace std::chrono_literals;

constexpr const char* kPairPath = "/v1/public/brenk/pair/";
// The device id here must match the WebSocket path registered in SetUp, or the socket that the
// success test waits for never connects.
constexpr const char* kReply =
    R"({"device":{"id":"dev-1","store":42,"name":"Front till"},"access_token":"acc-1","refresh_token":"ref-1"})";

// Records the links opened.
class RecordingDesktop final : public platform::Desktop {
 public:
  // Records every address it is given and refuses none, so an address missing from the list was
  // stopped before it reached the desktop.
  Status OpenURL(std::string_view url) override {
    std::lock_guard lock(mu_);
    opened_.emplace_back(url);
    return Ok();
  }
  Status OpenPath(std::string_view) override { return Ok(); }
  Result<std::string> OpenFileDialog(std::string_view, const std::vector<std::string>&) override { return ""; }
  Result<std::string> OpenFolderDialog(std::string_view) override { return ""; }
  // Returns a copy made under the lock, so the caller can compare it while another thread might
  // still add to the list.
  std::vector<std::string> Opened() {
    std::lock_guard lock(mu_);
    return opened_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> opened_;
};

// The real cloud link over the fixture's database and fake backend, and
// the screen over the headless driver.
class SplashScreenTest : public connect::testing::ClientTest {
 protected:
  // The base fixture comes first because it provides the server, database, clock and log used
  // below. The health, heartbeat, device and socket routes are ready before the module starts,
  // since its loops may call them as soon as a pairing succeeds.
  void SetUp() override {
    ClientTest::SetUp();
    server_->Script("GET", "/health", {{.status = 200, .body = "ok"}});
    server_->Script("POST", "/v1/api/brenk/heartbeat/", {Json(200, R"({"ok":true,"device":{"id":5,"name":"Front till"}})")});
    server_->Script("GET", "/v1/api/brenk/device/", {Json(200, R"({"id":5,"name":"Front till"})")});
    server_->OnWebSocket("/ws/brenk/dev-1/");
    module_ = connect::NewModule({.Keys = platform::NewFileKeyStore(dir_.path() / "keys"), .Clock = clock_});
    config::Store settings{{"connect.base_url", server_->BaseUrl()}};
    core::ModuleDeps deps{.Store = db_,
                          .EventBus = std::make_shared<events::testing::RecordingBus>(),
                          .Config = config::NewProvider(std::move(settings), "")->Sub("connect"),
                          .Logger = log_.Logger(),
                          .DeviceID = "01HZXW3QEXAMPLE0000000000",
                          .AppVersion = "1.2.3"};
    ASSERT_TRUE(module_->Init(ctx_, deps));
    ASSERT_TRUE(module_->Start(ctx_));
    host_ = toolkit::testing::Headless::New({.sizeDp = {900, 1000}});
  }
  // Takes things down in the order of their use: the screen, then the pool its attempts run on,
  // then the module those attempts call. The window and desktop are members and still exist while
  // the pool stops.
  void TearDown() override {
    screen_.reset();
    tasks_.Stop();
    EXPECT_TRUE(module_->Stop(ctx_));
    ClientTest::TearDown();
  }

  // Replaces any earlier screen, so a test can call it once per case and start with empty fields.
  // The first frame is drawn here because the lookups below need a recorded frame.
  SplashScreen& Screen(SplashOptions options = {.limit = 5s}) {
    screen_ = NewSplashScreen(module_, *host_, log_.Logger(), tasks_, desktop_, ctx_, [this] { ++paired_; },
                              std::move(options));
    Frame();
    return *screen_;
  }
  void Frame() {
    ASSERT_TRUE(host_->Frame([&](Context& ctx) { screen_->Layout(ctx, host_->theme()); }));
  }
  // Frames until the running attempt has handed its outcome back.
  void Settle() {
    // Each poll draws a frame, because waiting alone would never deliver the outcome. With no
    // attempt running it ends after a single frame.
    EXPECT_TRUE(testsupport::Eventually([&] {
      Frame();
      return !screen_->isPairing();
    }));
  }
  static Point Middle(Rect r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }
  // Counts from zero among the areas of one role, in the order they were recorded. Text field 0 is
  // the code and 1 the name, so swapping them in the layout breaks the callers.
  Rect Area(toolkit::Role role, std::size_t nth) const {
    std::size_t seen = 0;
    for (const auto& a : host_->Record().areas) {
      if (a.role != role) continue;
      if (seen++ == nth) return a.rect;
    }
    ADD_FAILURE() << "no such area";
    return {};
  }
  // Focuses the code (0) or the name (1) field and types into it.
  void TypeInto(std::size_t field, const std::string& text) {
    // The frame between click and text gives the field its focus before the characters arrive.
    host_->Click(Middle(Area(toolkit::Role::kTextField, field)));
    Frame();
    host_->Text(text);
    Frame();
  }
  void ClearName() {
    host_->Click(Middle(Area(toolkit::Role::kTextField, 1)));
    Frame();
    // size() counts bytes, so a name with multi-byte characters gets more presses than it has
    // characters. A plain 7-letter name gets 9, and the surplus falls on an empty field.
    for (std::size_t i = 0; i < screen_->defaultName().size() + 2; ++i) host_->Key(toolkit::Key::kBackspace);
    Frame();
  }
  void ClickButton() {
    // The button's label changes with the state, so the text to look for has to be chosen from it.
    host_->Click(Middle(AreaAround(screen_->isPairing() ? "Pairing..." : "Pair Device")));
    Frame();
  }
  // The clickable under the text drawn as `text`.
  Rect AreaAround(std::string_view text) const {
    // The text must match exactly. A match whose centre lies in no button area is passed over and
    // the search goes on, so a heading with the same words as a button does no harm.
    for (const auto& i : host_->Record().items) {
      if (i.kind != DrawnItem::Kind::kText || i.text != text) continue;
      for (const auto& a : host_->Record().areas) {
        if (a.role == toolkit::Role::kButton && a.rect.Contains(Middle(i.rect))) return a.rect;
      }
    }
    ADD_FAILURE() << "no clickable under " << text;
    return {};
  }
  // Whether the frame drew `text`, on one line or wrapped over several.
  bool Shows(std::string_view text) const {
    // Joins the drawn pieces with spaces, so a sentence wrapped as "Wait a" and "minute," is found
    // as "Wait a minute,". A match may therefore also span two separate neighbouring texts.
    std::string all;
    for (const auto& i : host_->Record().items) {
      if (i.kind == DrawnItem::Kind::kText) all += i.text + " ";
    }
    return all.find(text) != std::string::npos;
  }
  std::vector<fakes::RecordedRequest> Pairs() const { return RequestsTo(kPairPath); }
  std::int64_t AuthRows() {
    // Starts at -1 so that a failed query can't pass for an empty table.
    std::int64_t rows = -1;
    EXPECT_TRUE(db_->QueryRow(ctx_, "SELECT COUNT(*) FROM brenk_auth").Scan(rows));
    return rows;
  }

  // Members are destroyed in reverse order, so the screen goes before the window, desktop and pool
  // it refers to, even without TearDown's reset.
  clock::TaskPool tasks_{2, 8};
  RecordingDesktop desktop_;
  std::shared_ptr<connect::Module> module_;
  std::unique_ptr<toolkit::testing::Headless> host_;
  std::shared_ptr<SplashScreen> screen_;
  // Atomic because the callback runs on the attempt's pool task while the test reads the count.
  std::atomic<int> paired_{0};
};

TEST_F(SplashScreenTest, TheFormStartsWithTheHostNameAndTheScreensTexts) {
  auto& screen = Screen();
  EXPECT_FALSE(screen.defaultName().empty());
  for (std::string_view text : {"Welcome to Quarn Brenk", "Need a code?", "Pairing Code", "Device Name", "Pair Device",
                                "Setup guide →", "1.  In Quarn Ostrel, open Devices → Brenk Devices."}) {
    EXPECT_TRUE(Shows(text)) << text;
  }
  const auto& items = host_->Record().items;
  const auto logo = std::find_if(items.begin(), items.end(), [](const DrawnItem& i) { return i.kind == DrawnItem::Kind::kImage; });
  // Fatal, since the next line dereferences the iterator.
  ASSERT_NE(logo, items.end());
  EXPECT_EQ(logo->rect.Size(), (Point{200, 80}));
}

// In the small windows a till runs in, the card takes its content's height,
// centred, with every text inside it.
TEST_F(SplashScreenTest, TheCardTakesItsContentsHeightCentredInTheWindow) {
  Screen();
  for (Point size : {Point{1024, 768}, Point{1280, 800}}) {
    SCOPED_TRACE(::testing::Message() << size.x << " x " << size.y);
    host_->SetSize(size);
    Frame();
    const auto& items = host_->Record().items;
    Rect card{};
    for (const DrawnItem& i : items) {
      // The border, drawn after the shadow of its size.
      if (i.kind == DrawnItem::Kind::kRoundedFill && i.rect.Width() * i.rect.Height() >= card.Width() * card.Height()) {
        card = i.rect;
      }
    }
    // Starts inside out, so the first text replaces all four edges: at 1024 x 768, a text at {400,
    // 100, 500, 120} gives min(1024, 400) = 400 on the left and max(0, 500) = 500 on the right.
    Rect content{size.x, size.y, 0, 0};
    for (const DrawnItem& i : items) {
      if (i.kind != DrawnItem::Kind::kText) continue;
      content = {std::min(content.x0, i.rect.x0), std::min(content.y0, i.rect.y0), std::max(content.x1, i.rect.x1),
                 std::max(content.y1, i.rect.y1)};
    }
    // The intersection equals the content only when the content lies wholly within the card.
    EXPECT_EQ(card.Intersect(content), content) << "every text inside the card";
    EXPECT_LE(card.Height(), size.y - 32) << "a margin above and below";
    // One pixel of difference is allowed for an odd remainder: a card 701 high in a window of 768
    // leaves 67, split into 33 and 34.
    EXPECT_NEAR(card.y0, size.y - card.y1, 1) << "centred";
  }
}

TEST_F(SplashScreenTest, CodesAreCheckedBeforeAnythingIsSent) {
  struct Case {
    std::string typed;
    std::string error;
  };
  // Length is judged after trimming. Three spaces count as no code, and " abc1 " has six
  // characters as typed, enough to start an attempt, but only four once trimmed. These errors
  // belong to the code field and leave the status empty.
  const Case cases[] = {{"", "Code is required"}, {"   ", "Code is required"}, {"abc12", "Code must be 6 characters"},
                        {" abc1 ", "Code must be 6 characters"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Screen();
    if (!c.typed.empty()) TypeInto(0, c.typed);
    if (!screen_->isPairing()) ClickButton();  // six characters started it already
    Settle();
    EXPECT_EQ(screen_->codeError(), c.error);
    EXPECT_TRUE(Shows(c.error));
    EXPECT_EQ(screen_->statusMsg(), "");
  }
  // Checked once after the loop, so it covers all the cases together.
  EXPECT_TRUE(Pairs().empty());
  EXPECT_EQ(AuthRows(), 0);
}

TEST_F(SplashScreenTest, TheCodeIsSentUpperCasedWithTheFieldsName) {
  // Refusals keep the terminal unpaired, which lets one screen send twice.
  server_->Script("POST", kPairPath, {Json(400, "{}"), Json(400, "{}"), Json(400, "{}")});
  Screen();
  TypeInto(0, "ab c12");  // the sixth character starts it
  Settle();
  // The code is not typed again: the field keeps its text after a refused attempt, and the second
  // request relies on that.
  ClearName();
  TypeInto(1, "  Bar till ");
  host_->Key(toolkit::Key::kEnter);  // Enter in the name field
  Frame();
  Settle();
  const auto sent = Pairs();
  ASSERT_EQ(sent.size(), 2u);
  const auto first = nlohmann::json::parse(sent[0].body), second = nlohmann::json::parse(sent[1].body);
  // The inner space is kept and counts as one of the six characters, while the spaces around the
  // name are trimmed off.
  EXPECT_EQ(first["code"], "AB C12");
  EXPECT_EQ(first["hardware_fingerprint"], "01HZXW3QEXAMPLE0000000000");
  EXPECT_EQ(first["name"], screen_->defaultName());
  EXPECT_EQ(second["name"], "Bar till");
}

TEST_F(SplashScreenTest, EachFailedReplyGivesItsTextAndStoresNothing) {
  struct Case {
    fakes::Reply reply;
    std::string text;
  };
  // The 418 case takes its text from the reply's own message. The dropped connection has no reply
  // at all and gives the same text as a timeout.
  const Case cases[] = {
      {Json(400, "{}"),
       "That code didn't work. Pairing codes are single-use and expire after 10 minutes — generate a fresh one in "
       "Quarn Ostrel (Devices → Brenk Devices → Pair New Device) and try again."},
      {Json(409, "{}"),
       "This device is already paired to a store. Unpair it first, or revoke it from Quarn Ostrel, before pairing "
       "again."},
      {Json(429, "{}"), "Too many pairing attempts. Wait a minute, then try again with a fresh code from Quarn Ostrel."},
      {Json(418, R"({"message":"Store is archived"})"), "Pairing failed: Store is archived"},
      {Json(500, "{}"), "Quarn is temporarily unavailable. Please try again in a moment."},
      {{.drop = true}, "Couldn't reach Quarn. Check this device's internet connection and try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    server_->Script("POST", kPairPath, {c.reply});
    Screen();
    TypeInto(0, "abc123");
    Settle();
    EXPECT_EQ(screen_->statusMsg(), c.text);
    EXPECT_TRUE(screen_->statusErr());
    EXPECT_TRUE(Shows(c.text));
    EXPECT_EQ(AuthRows(), 0);
  }
  EXPECT_EQ(paired_, 0);
  EXPECT_FALSE(log_.Has("acc-1"));
}

TEST_F(SplashScreenTest, TheTimeLimitEndsASlowReplyAndTheButtonIsBack) {
  // The late reply carries valid credentials, so the empty table and the zero count below show
  // that nothing from it was used. Its 5 s delay is far beyond the 200 ms limit.
  server_->Script("POST", kPairPath, {fakes::Reply{.status = 200, .body = kReply, .content_type = "application/json", .delay = 5s}});
  Screen({.limit = 200ms});
  TypeInto(0, "abc123");
  EXPECT_TRUE(screen_->isPairing());
  EXPECT_TRUE(Shows("Pairing..."));
  Settle();
  EXPECT_EQ(screen_->statusMsg(), "Couldn't reach Quarn. Check this device's internet connection and try again.");
  // Draws once more so that the label checked next comes from a frame begun after the attempt
  // ended.
  Frame();
  EXPECT_TRUE(Shows("Pair Device"));
  EXPECT_EQ(AuthRows(), 0);
  EXPECT_EQ(paired_, 0);
}

TEST_F(SplashScreenTest, AFailedSaveLeavesNoCredentials) {
  // The server accepts the code and only the local insert fails. SQLite passes the trigger's text
  // on as the error message, which the status must contain after its prefix.
  ASSERT_TRUE(db_->Exec(ctx_, "CREATE TRIGGER no_auth BEFORE INSERT ON brenk_auth BEGIN SELECT RAISE(FAIL, 'disk is full'); END"));
  server_->Script("POST", kPairPath, {Json(200, kReply)});
  Screen();
  TypeInto(0, "abc123");
  Settle();
  EXPECT_TRUE(screen_->statusMsg().starts_with("Failed to save credentials: ")) << screen_->statusMsg();
  EXPECT_NE(screen_->statusMsg().find("disk is full"), std::string::npos);
  EXPECT_TRUE(screen_->statusErr());
  EXPECT_EQ(AuthRows(), 0);
  EXPECT_FALSE(module_->IsPaired());
  EXPECT_EQ(paired_, 0);
}

TEST_F(SplashScreenTest, SuccessStoresTheCredentialsAndTheRepliedNameAndStartsTheLoops) {
  server_->Script("POST", kPairPath, {Json(200, kReply)});
  Screen();
  ClearName();  // the stored name comes from the reply, not from the field
  TypeInto(0, "abc123");
  Settle();
  EXPECT_EQ(screen_->statusMsg(), "");
  EXPECT_FALSE(screen_->statusErr());
  EXPECT_EQ(AuthRows(), 1);
  // Reads the credentials back through the module's own store. The reply's store number 42 comes
  // back as the string "42".
  auto stored = module_->AuthStore()->Load(ctx_);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->DeviceID, "dev-1");
  EXPECT_EQ(stored->StoreID, "42");
  EXPECT_EQ(stored->AccessToken, "acc-1");
  EXPECT_EQ(stored->RefreshToken, "ref-1");
  std::string name;
  ASSERT_TRUE(db_->QueryRow(ctx_, "SELECT value FROM settings WHERE key = 'device_name'").Scan(name));
  EXPECT_EQ(name, "Front till");
  EXPECT_TRUE(server_->WaitForSockets(1, 5s)) << "the loops started after pairing";
  // Polled, because the callback runs on the pool task and may come after the screen has its
  // outcome.
  EXPECT_TRUE(testsupport::Eventually([&] { return paired_ == 1; }));
  for (const std::string& line : log_.Lines()) {
    EXPECT_EQ(line.find("acc-1"), std::string::npos) << line;
    EXPECT_EQ(line.find("ref-1"), std::string::npos) << line;
  }
}

TEST_F(SplashScreenTest, OneAttemptAtATime) {
  // Only the first reply is delayed, which keeps that attempt running while the test presses the
  // button a second time.
  server_->Script("POST", kPairPath,
                  {fakes::Reply{.status = 400, .body = "{}", .content_type = "application/json", .delay = 300ms},
                   Json(400, "{}"), Json(400, "{}")});
  Screen();
  host_->Click(Middle(Area(toolkit::Role::kTextField, 0)));
  Frame();
  host_->Text("abc12");
  Frame();
  // The sixth character and Enter in one frame: one attempt.
  host_->Text("3");
  host_->Key(toolkit::Key::kEnter);
  Frame();
  EXPECT_TRUE(screen_->isPairing());
  ClickButton();  // ignored while it runs
  Settle();
  EXPECT_EQ(Pairs().size(), 1u);

  // The same text again starts nothing; Enter and the button do.
  host_->Click(Middle(Area(toolkit::Role::kTextField, 0)));
  Frame();
  // Goes from "abc123" to "abc12" and back, so the field reaches six characters again with the
  // code that was just refused.
  host_->Key(toolkit::Key::kBackspace);
  Frame();
  host_->Text("3");
  Frame();
  EXPECT_FALSE(screen_->isPairing());
  host_->Key(toolkit::Key::kEnter);
  Frame();
  Settle();
  EXPECT_EQ(Pairs().size(), 2u);
  ClickButton();
  Settle();
  EXPECT_EQ(Pairs().size(), 3u);
}

TEST_F(SplashScreenTest, TheLinksOpenOnlyAddressesTheOpenerAccepts) {
  struct Case {
    SplashLinks links;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {BuildLinks(), {BuildLinks().signUp, BuildLinks().setupGuide}},
      {{"https://ostrel.example/", "https://docs.example/setup"}, {"https://ostrel.example/", "https://docs.example/setup"}},
      {{"file:///etc/passwd", "javascript:alert(1)"}, {}},
  };
  // Each case has its own desktop, so its list holds just this case's addresses, in the order of
  // the two clicks.
  for (const Case& c : cases) {
    RecordingDesktop desktop;
    screen_ = NewSplashScreen(module_, *host_, log_.Logger(), tasks_, desktop, ctx_, {}, {.links = c.links});
    Frame();
    host_->Click(Middle(AreaAround("Sign up")));
    Frame();
    host_->Click(Middle(AreaAround("Setup guide →")));
    Frame();
    EXPECT_EQ(desktop.Opened(), c.opened);
    // The desktop is local to this pass of the loop, so the screen that refers to it must go
    // first.
    screen_.reset();
  }
}

}  // namespace
}  // namespace qb::splash
