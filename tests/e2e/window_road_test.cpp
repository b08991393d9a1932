// The composed window as the program builds it, driven in-process through
// the headless driver: the mode choice, pairing against the fake backend,
// the staff sign-in with a code and a store, and the main layout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/modules/auth/module.h"
#include "internal/modules/auth/preferences/user_prefs_repo.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/ui/shell/window/app_window.h"
#include "tests/e2e/window_harness.h"

namespace qb::e2e {
namespace {

using namespace std::chrono_literals;

// The codes of store 2's "core" grant that open the modes.
constexpr const char* kTillCode = R"({"code": "kiosk_user"})";
constexpr const char* kToolsCode = R"({"code": "ostrel_user"})";
constexpr const char* kBothCodes = R"({"code": "kiosk_user"}, {"code": "ostrel_user"})";

class WindowRoadTest : public WindowHarness {
 protected:
  // What store 2's permissions grant from the next load on.
  void Grant(const std::string& coreCodes) {
    backend_->Script("GET", "/v1/api/users/permissions/2/",
                     {Json(200, R"({"permissions": {"core": [)" + coreCodes + "]}}")});
  }
  // Until the window has entered `mode` on `screen`, and still is a few
  // frames later.
  bool SettlesIn(std::string_view mode, std::string_view screen) {
    shell::AppWindow& window = window_->App();
    auto there = [&] {
      return window.modeChosen() == mode && window.activeID() == screen && window.sidebar().Mode == mode;
    };
    if (!FramesUntil(there)) return false;
    for (int i = 0; i < 3; ++i) Frame();
    return there();
  }
  // A first run that pairs and signs in at checkout, then everything
  // stopped and built again over the same folders.
  void RestartAfterSigningIn(bool remember) {
    Build();
    EnterMode("Checkout", remember);
    PairTill();
    SignIn();
    Stop();
    Build();
  }
};

TEST_F(WindowRoadTest, ANewTillPairsSignsInAtAStoreAndOpensTheRegister) {
  Build();
  EnterMode("Checkout", false);
  PairTill();
  SignIn();
  shell::AppWindow& window = window_->App();
  EXPECT_EQ(window.activeID(), "checkout");
  EXPECT_FALSE(Shows("Select store"));
  EXPECT_TRUE(modules_.Auth->State()->IsAuthenticated());
  EXPECT_EQ(modules_.Auth->State()->Store()->ID, "2");
  // Events run on the bus's workers side by side: their handlers may see
  // them in either order.
  EXPECT_THAT(Announced(), ::testing::UnorderedElementsAre("kiosk.user.logged_in", "kiosk.permissions.loaded"));
  EXPECT_EQ(Requests("POST", kPairPath), 1u);
  EXPECT_EQ(Requests("POST", kRequestPath), 1u);
  EXPECT_EQ(Requests("POST", kVerifyPath), 1u);
  EXPECT_EQ(Requests("POST", kSessionsPath), 1u);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM recent_emails WHERE email = 'ann@shop.co'"), 1);

  // The sidebar's store block: the store step again, and the other store,
  // once the first choice has ended (its last step records the store; the
  // screen ignores store taps until it hears of the end).
  ASSERT_TRUE(FramesUntil([&] {
    return Count("SELECT COUNT(*) FROM user_preferences WHERE email = 'ann@shop.co' AND last_store_id = '2'") == 1;
  }));
  window.handleSwitchStore();
  // On a busy machine the screen can hear of that end later than any count
  // of frames, and a tap before it is ignored: tap until the choice is taken.
  ASSERT_TRUE(FramesUntil([&] {
    if (Shows("Zoo Lane") && Shows("Select store")) ClickText("Zoo Lane");
    return window.sidebar().StoreName == "Zoo Lane" && !Shows("Select store");
  }));
  EXPECT_EQ(modules_.Auth->State()->User()->FirstName, "Ann");
  EXPECT_EQ(Requests("POST", kVerifyPath), 1u) << "no new code";
}

// Each sign-in starts from the mode choice's "Checkout"; the permissions
// loaded for the store, and the staff member's last mode when both modes
// are open, decide the mode the window enters.
TEST_F(WindowRoadTest, ASignInEntersTheModeItsPermissionsAndLastModeGive) {
  struct Case {
    std::string grant;
    const char* lastMode;
    const char* mode;
    const char* screen;
  };
  const Case cases[] = {
      {kTillCode, "tools", "checkout", "checkout"},  // the only mode open wins over the last one
      {kToolsCode, "checkout", "tools", "dashboard"},
      {kBothCodes, "tools", "tools", "dashboard"},
      {kBothCodes, "checkout", "checkout", "checkout"},
      {"", "tools", "tools", "dashboard"},  // a grant naming neither opens both
  };
  Build();
  EnterMode("Checkout", false);
  PairTill();
  shell::AppWindow& window = window_->App();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grant + " last " + c.lastMode);
    Grant(c.grant);
    ASSERT_TRUE(modules_.Auth->UserPrefs()->SetLastMode(Context::Background(), "ann@shop.co", c.lastMode));
    SignIn();
    EXPECT_TRUE(SettlesIn(c.mode, c.screen)) << "in " << window.modeChosen() << " on " << window.activeID();
    EXPECT_EQ(window.sidebar().ShowSwitcher, c.grant == kBothCodes || c.grant.empty());
    window.handleSwitchUser();
    ASSERT_TRUE(FramesUntil([&] { return Shows("Select mode"); })) << "signed out";
    EnterMode("Checkout", false);
  }
}

// Whichever way the register is asked for, a staff member whose permissions
// open tools only stays in tools mode.
TEST_F(WindowRoadTest, StaffWithToolsOnlyNeverReachTheRegisterOrThePayment) {
  Grant(kToolsCode);
  Build();
  EnterMode("Checkout", false);
  PairTill();
  SignIn();
  ASSERT_TRUE(SettlesIn("tools", "dashboard"));
  shell::AppWindow& window = window_->App();
  window.navigateBack();
  window.switchPanel("checkout");
  Frame();
  EXPECT_EQ(window.activeID(), "dashboard") << "by the history or a screen's link";
  window.handleChangeMode();
  EnterMode("Checkout", false);
  EXPECT_TRUE(SettlesIn("tools", "dashboard")) << "by the mode choice";
  driver_->Key(toolkit::Key::kF2);
  Frame();
  EXPECT_FALSE(Shows("Choose payment (F2)"));
  EXPECT_FALSE(Shows("Anonymous Checkout"));
}

TEST_F(WindowRoadTest, ToolsReachTheDashboardAfterPairingWithNoSignIn) {
  Build();
  EnterMode("Tools", false);
  PairTill();
  shell::AppWindow& window = window_->App();
  ASSERT_TRUE(FramesUntil([&] { return window.activeID() == "dashboard" && !Shows("Pair Device"); }));
  EXPECT_FALSE(Shows("Send code"));
  EXPECT_EQ(Requests("POST", kRequestPath), 0u);
}

TEST_F(WindowRoadTest, ARememberedCheckoutComesBackSignedInOutsideProduction) {
  RestartAfterSigningIn(true);
  shell::AppWindow& window = window_->App();
  ASSERT_TRUE(FramesUntil([&] { return window.activeID() == "checkout" && window.sidebar().StoreName == "Harbour"; }));
  EXPECT_FALSE(Shows("Pair Device"));
  EXPECT_FALSE(Shows("Send code"));
  EXPECT_EQ(Requests("POST", kPairPath), 1u) << "still paired";
}

TEST_F(WindowRoadTest, ProductionKeepsNoSignInAcrossARestart) {
  env_.Unset("QUARN_BRENK_PROFILE");
  RestartAfterSigningIn(true);
  ASSERT_TRUE(FramesUntil([&] { return Shows("Send code"); })) << "the sign-in screen";
  EXPECT_EQ(Requests("POST", kPairPath), 1u);
}

TEST_F(WindowRoadTest, WithoutTheTickTheModeChoiceShowsAfterARestart) {
  RestartAfterSigningIn(false);
  ASSERT_TRUE(FramesUntil([&] { return Shows("Select mode"); }));
}

TEST_F(WindowRoadTest, ARevokedDeviceAsksForTheModeAndThenThePairingAgain) {
  Build();
  EnterMode("Tools", false);
  PairTill();
  ASSERT_TRUE(backend_->WaitForSockets(1, 20s)) << "the device socket opens once paired";
  backend_->Push(0, R"({"type":"device.revoked"})");
  ASSERT_TRUE(FramesUntil([&] { return Shows("Select mode"); }));
  EnterMode("Checkout", false);
  ASSERT_TRUE(FramesUntil([&] { return Shows("Pair Device"); }));
}

}  // namespace
}  // namespace qb::e2e
