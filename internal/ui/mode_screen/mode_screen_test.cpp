/*
 * Checks the mode screen against a database's settings table and a headless window whose clock the
 * tests advance by hand. Frames are drawn one at a time, and the assertions read the record of the
 * last one: its clickable areas and its drawn items. Settings writes wait in a held task runner,
 * so a test can look at the state before they run and then release them with RunAll. A click takes
 * effect in the frame drawn after it, which is why clicks sit between two calls of Frame.
 */
#include "internal/ui/mode_screen/mode_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "internal/ui/components/palette.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::mode_screen {
namespace {

using shell::testing::HeldTasks;
using toolkit::Context;
using toolkit::DrawnItem;
using toolkit::Point;
using toolkit::Rect;
using namespace std::chrono_literals;

class ModeScreenTest : public shell::testing::DatabaseTest {
 protected:
  void SetUp() override {
    // The variable is cleared after the base's set-up so that a value from the surrounding shell
    // cannot switch the animations off.
    DatabaseTest::SetUp();
    ::unsetenv("QUARN_BRENK_REDUCED_MOTION");
    // The assertions compare dp figures with pixels directly, so they rely on a scale of one pixel
    // per dp.
    host_ = toolkit::testing::Headless::New({.sizeDp = {900, 700}});
  }
  // Cleared here and not at the end of the test that sets it, so that it does not leak into the
  // next test when an assertion ends that one early.
  void TearDown() override { ::unsetenv("QUARN_BRENK_REDUCED_MOTION"); }

  std::shared_ptr<ModeScreen> Screen(bool withDb = true) {
    return NewModeScreen(withDb ? db_ : nullptr, *host_, log_.Logger(), writes_);
  }
  void Frame(ModeScreen& screen) {
    ASSERT_TRUE(host_->Frame([&](Context& ctx) { screen.Layout(ctx, host_->theme()); }));
  }
  // The rectangle of the clickable told to assistive technology as `what`.
  Rect Area(std::string_view what) const {
    for (const auto& a : host_->Record().areas) {
      if (a.description == what) return a.rect;
    }
    ADD_FAILURE() << "no area " << what;
    // The failure is already recorded; an empty rectangle lets the test run on and report its
    // other expectations.
    return {};
  }
  // Aims by the areas of the last frame, so one must have been drawn before.
  void ClickOn(std::string_view what) { host_->Click(Middle(Area(what))); }
  bool Shows(std::string_view text) const {
    for (const auto& i : host_->Record().items) {
      if (i.kind == DrawnItem::Kind::kText && i.text == text) return true;
    }
    return false;
  }

  static Point Middle(Rect r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }

  HeldTasks writes_;
  std::unique_ptr<toolkit::testing::Headless> host_;
};

TEST_F(ModeScreenTest, RememberedStartsFollowTheStoredRows) {
  struct Case {
    std::optional<std::string> remember;
    std::optional<std::string> last;
    std::string chosen;
    bool ticked;
  };
  const Case cases[] = {
      {"true", "checkout", "checkout", true},
      {"true", "tools", "tools", true},
      {"true", std::nullopt, "", true},  // shown, ticked, no badge
      {"TRUE", "tools", "", false},
      {"1", "checkout", "", false},
      {" true", "checkout", "", false},
      {"false", "tools", "", false},
      {std::nullopt, "checkout", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.remember.value_or("(none)") << " / " << c.last.value_or("(none)"));
    // The cases share one database. Without this, a case with no stored row would find the value
    // of the case before it.
    ASSERT_TRUE(db_->Exec(ctx_, "DELETE FROM settings WHERE key LIKE 'ui.%'"));
    if (c.remember) Set("ui.remember_mode", *c.remember);
    if (c.last) Set("ui.last_mode", *c.last);
    auto screen = Screen();
    EXPECT_EQ(screen->rememberTicked(), c.ticked);
    EXPECT_EQ(screen->remembered(), c.ticked);
    EXPECT_EQ(screen->lastMode(), c.last.value_or(""));
    EXPECT_EQ(screen->Chosen(), c.chosen);
    EXPECT_EQ(screen->Chosen(), "") << "taking the choice clears it";
    Frame(*screen);
    // The badge depends on the stored mode alone, so it shows for "false" with "tools" although
    // nothing is remembered.
    EXPECT_EQ(Shows("Last used"), c.last.has_value());
  }
  EXPECT_EQ(writes_.Held(), 0u) << "a start writes nothing";
}

TEST_F(ModeScreenTest, WithoutADatabaseNothingIsReadOrWritten) {
  // The rows do exist, so the empty choice below shows that a screen without a database ignores
  // them, not that there was nothing to find.
  Set("ui.remember_mode", "true");
  Set("ui.last_mode", "tools");
  auto screen = Screen(false);
  EXPECT_EQ(screen->Chosen(), "");
  Frame(*screen);
  ClickOn("Tools");
  Frame(*screen);
  EXPECT_EQ(screen->Chosen(), "tools");
  // The mark is set only where a write is possible, so a choice made without a database leaves it
  // empty.
  EXPECT_EQ(screen->lastMode(), "");
  EXPECT_FALSE(Shows("Last used"));
  EXPECT_EQ(writes_.Held(), 0u);
}

TEST_F(ModeScreenTest, AChoiceWritesBothRowsAndTheNextStartMarksIt) {
  auto screen = Screen();
  Frame(*screen);
  EXPECT_FALSE(Shows("Last used"));
  ClickOn("Checkout");
  Frame(*screen);
  EXPECT_EQ(screen->Chosen(), "checkout");
  EXPECT_EQ(screen->lastMode(), "checkout") << "at once, before the write";
  EXPECT_TRUE(Shows("Last used"));
  EXPECT_EQ(writes_.Held(), 2u) << "the writes run off the UI thread";
  EXPECT_EQ(Setting("ui.last_mode"), std::nullopt);
  writes_.RunAll();
  EXPECT_EQ(Setting("ui.last_mode"), "checkout");
  // The box was not ticked, and the choice stores that as "false" instead of leaving the row out.
  EXPECT_EQ(Setting("ui.remember_mode"), "false");

  auto next = Screen();
  EXPECT_EQ(next->Chosen(), "") << "not remembered";
  EXPECT_EQ(next->lastMode(), "checkout");
}

TEST_F(ModeScreenTest, WritesLandInTheOrderTheyWereMade) {
  Set("ui.remember_mode", "true");
  Set("ui.last_mode", "checkout");
  auto screen = Screen();
  EXPECT_EQ(screen->Chosen(), "checkout");
  screen->Reset();  // "false"
  Frame(*screen);
  // Ticking the box queues no write by itself: the three held below are one from the reset and two
  // from the choice.
  ClickOn("Remember my selection");
  Frame(*screen);
  EXPECT_TRUE(screen->rememberTicked());
  ClickOn("Tools");  // "tools", then "true"
  Frame(*screen);
  EXPECT_EQ(screen->Chosen(), "tools");
  EXPECT_EQ(writes_.Held(), 3u);
  writes_.RunAll();
  EXPECT_EQ(Setting("ui.remember_mode"), "true") << "the reset's false must not land last";
  EXPECT_EQ(Setting("ui.last_mode"), "tools");
  EXPECT_EQ(Screen()->Chosen(), "tools");
}

TEST_F(ModeScreenTest, ResetAfterARememberedStartAsksAgainWithoutReplayingTheEntrance) {
  Set("ui.remember_mode", "true");
  Set("ui.last_mode", "tools");
  auto screen = Screen();
  Frame(*screen);
  // A second is well past the 220 ms entrance, so the rectangle taken next is the resting one.
  host_->Steady().Advance(1s);
  Frame(*screen);
  const Rect settled = Area("Tools");
  EXPECT_EQ(screen->Chosen(), "tools");

  screen->Reset();
  EXPECT_EQ(screen->Chosen(), "");
  EXPECT_FALSE(screen->remembered());
  EXPECT_FALSE(screen->rememberTicked());
  EXPECT_EQ(screen->lastMode(), "tools") << "the badge stays on the previous mode";
  Frame(*screen);
  // Had the entrance started again, the card would be 10 dp lower in this first frame after the
  // reset.
  EXPECT_EQ(Area("Tools"), settled);
  EXPECT_TRUE(Shows("Last used"));
  writes_.RunAll();
  EXPECT_EQ(Setting("ui.remember_mode"), "false");
  EXPECT_EQ(Setting("ui.last_mode"), "tools");
}

TEST_F(ModeScreenTest, TheNarrowLayoutStartsUnder520) {
  struct Case {
    int widthDp;
    bool narrow;
  };
  for (Case c : {Case{519, true}, Case{520, false}, Case{521, false}}) {
    SCOPED_TRACE(c.widthDp);
    host_->SetSize({c.widthDp, 800});
    // A new screen starts its entrance, so this frame is drawn 10 dp low. The checks below use
    // only sizes, x positions and distances within the frame, which the entrance does not change.
    auto screen = Screen();
    Frame(*screen);
    const Rect checkout = Area("Checkout"), tools = Area("Tools"), remember = Area("Remember my selection");
    // Comes out as 0 for these three widths, since the card fills a window narrower than 620.
    const int cardX = (c.widthDp - std::min(c.widthDp, 620)) / 2;
    EXPECT_EQ(checkout.x0 - cardX, c.narrow ? 24 : 36) << "content inset";
    EXPECT_EQ(checkout.Size().y, c.narrow ? 156 : 164);
    EXPECT_EQ(tools.Size().y, checkout.Size().y);
    if (c.narrow) {
      EXPECT_EQ(tools.x0, checkout.x0);
      EXPECT_EQ(tools.y0 - checkout.y1, 12);
      // Two insets of 24 come off the width: 519 leaves 471.
      EXPECT_EQ(checkout.Size().x, c.widthDp - 48);
    } else {
      EXPECT_EQ(tools.y0, checkout.y0);
      EXPECT_EQ(tools.x0 - checkout.x1, 12);
      // An odd width cannot be halved evenly: 521 less two insets of 36 leaves 449, so a pixel of
      // difference is allowed.
      EXPECT_NEAR(checkout.Size().x, tools.Size().x, 1) << "halves of the width";
    }
    // The footer: the check box beside the caption, or under it.
    Rect caption;
    for (const auto& i : host_->Record().items) {
      if (i.text == "Both modes use this device's store connection.") caption = i.rect;
    }
    if (c.narrow) {
      EXPECT_GE(remember.y0, caption.y1 + 8);
    } else {
      EXPECT_LT(remember.y0, caption.y1);
      EXPECT_GE(remember.x0, caption.x1 + 20);
    }
  }
}

TEST_F(ModeScreenTest, TheLogoIs136WideOverTheHeading) {
  auto screen = Screen();
  Frame(*screen);
  const auto& items = host_->Record().items;
  const auto logo = std::find_if(items.begin(), items.end(), [](const DrawnItem& i) { return i.kind == DrawnItem::Kind::kImage; });
  ASSERT_NE(logo, items.end());
  EXPECT_EQ(logo->rect.Size(), (Point{136, 54}));
  EXPECT_TRUE(Shows("Select mode"));
  EXPECT_TRUE(Shows("Choose how you want to use this terminal"));
}

// The y of the card's fill that spans the checkout card's width.
int CardTop(const toolkit::DrawRecord& record, Rect area) {
  // Matching by size finds the card's border shape, since the fill over it is two pixels smaller
  // each way. Its position includes the lift, which the clickable area does not show.
  for (const auto& i : record.items) {
    if (i.kind == DrawnItem::Kind::kRoundedFill && i.rect.Size() == area.Size()) return i.rect.y0;
  }
  ADD_FAILURE() << "no card fill";
  return 0;
}

TEST_F(ModeScreenTest, EntranceAndLiftEaseAndSnapWithReducedMotion) {
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced);
    // The plain round has to come first, because the variable stays set for the rest of the test.
    if (reduced) ::setenv("QUARN_BRENK_REDUCED_MOTION", "1", 1);
    auto screen = Screen();
    Frame(*screen);
    const Rect first = Area("Checkout");
    host_->Steady().Advance(1s);
    Frame(*screen);
    const Rect settled = Area("Checkout");
    // The eased round starts a full 10 below the resting place; with reduced motion the first
    // frame is already there.
    EXPECT_EQ(first.y0 - settled.y0, reduced ? 0 : 10) << "the entrance rises 10 dp";

    host_->Move(Middle(settled));
    Frame(*screen);
    // This frame is where the hover begins, so an eased lift is still 0, while reduced motion
    // shows the full 2 at once.
    EXPECT_EQ(settled.y0 - CardTop(host_->Record(), settled), reduced ? 2 : 0) << "the lift";
    host_->Steady().Advance(1s);
    Frame(*screen);
    EXPECT_EQ(settled.y0 - CardTop(host_->Record(), settled), 2);
    // Both rounds share the host, so the pointer has to leave the card, or the next screen would
    // start out hovered.
    host_->Move({1, 1});
    Frame(*screen);
  }
}

}  // namespace
}  // namespace qb::mode_screen
