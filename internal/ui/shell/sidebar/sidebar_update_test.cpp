/*
 * Checks the update card at three levels. The copy and the button rule are called directly on a
 * Sidebar, the progress bar is laid out alone under chosen constraints, and the whole card is
 * drawn through SidebarHarness, whose record of shapes and texts is searched. The click tests
 * depend on frame order: a frame must have drawn a button before it can be clicked, and the click
 * takes effect in the next frame.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/ui/components/color.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/shell/sidebar/sidebar.h"
#include "internal/ui/shell/sidebar/testing/sidebar_harness.h"

namespace qb::shell {
namespace {

using ::testing::ElementsAre;
using testing::SidebarHarness;
using toolkit::DrawnItem;
using toolkit::Rect;
using State = UpdateBannerState;

// Spelled out as a value, so a change to the failure accent shows up here, while kBrand follows
// the palette.
constexpr toolkit::Color kRed = toolkit::Rgb(0xEF4444);
constexpr toolkit::Color kBrand = components::BrandPrimary;

TEST(SidebarUpdateTest, TheCopyFollowsTheStateWithTheVersionPartWhenThereIsOne) {
  struct Case {
    State state;
    const char* version;
    const char* size;
    double progress;
    const char* error;
    UpdateBannerCopy want;
  };
  // The hidden row has a version and a size, so its empty copy comes from the state and not from
  // missing data. Rows with a size but no version expect the size to vanish. The last row casts 9,
  // which is expected to behave as hidden.
  const Case cases[] = {
      {State::kHidden, "2.1.0", "48 MB", 0, "", {"", "", kBrand}},
      {State::kAvailable,
       "2.1.0",
       "48 MB",
       0,
       "",
       {"Update available", "v2.1.0 • 48 MB  •  Preparing download…", kBrand}},
      {State::kAvailable, "2.1.0", "", 0, "", {"Update available", "v2.1.0  •  Preparing download…", kBrand}},
      {State::kAvailable, "", "48 MB", 0, "", {"Update available", "Preparing download…", kBrand}},
      {State::kDownloading,
       "2.1.0",
       "48 MB",
       0.42,
       "",
       {"Update available", "v2.1.0 • 48 MB  •  Downloading… 42%", kBrand}},
      {State::kDownloading, "", "", 0.42, "", {"Update available", "Downloading… 42%", kBrand}},
      {State::kReady, "2.1.0", "48 MB", 1, "", {"Update ready", "v2.1.0 • 48 MB", kBrand}},
      {State::kReady, "", "48 MB", 1, "", {"Update ready", "", kBrand}},
      {State::kInstalling, "2.1.0", "", 1, "", {"Installing update", "v2.1.0", kBrand}},
      {State::kFailed,
       "2.1.0",
       "48 MB",
       0.5,
       "install failed: disk full",
       {"Update failed", "install failed: disk full", kRed}},
      {State::kFailed, "2.1.0", "48 MB", 0.5, "", {"Update failed", "Update download failed", kRed}},
      {static_cast<State>(9), "2.1.0", "48 MB", 0, "", {"", "", kBrand}},
  };
  auto host = toolkit::testing::Headless::New({});
  Sidebar s(*host);
  // One sidebar serves all rows, so each row sets all five fields; one left out would carry over
  // from the row before.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.state) << " " << c.version << " " << c.size);
    s.UpdateState = c.state;
    s.UpdateVersion = c.version;
    s.UpdateFileSizeHuman = c.size;
    s.UpdateProgress = c.progress;
    s.UpdateError = c.error;
    EXPECT_EQ(s.updateBannerCopy(), c.want);
    // Worked out from the state alone, so the rule is also checked to be false for hidden and for
    // the value 9.
    const bool button = c.state == State::kReady || c.state == State::kInstalling || c.state == State::kFailed;
    EXPECT_EQ(s.updateBannerHasButton(), button);
  }
}

TEST(SidebarUpdateTest, TheDownloadPercentIsTruncatedAndCapped) {
  struct Case {
    double progress;
    const char* body;
  };
  auto host = toolkit::testing::Headless::New({});
  Sidebar s(*host);
  // No version is set, so the body is the status alone and can be compared whole.
  s.UpdateState = State::kDownloading;
  // 0.999 tells truncation from rounding, which would give 100; 1.7 tests the cap.
  for (const Case& c : {Case{0, "Downloading… 0%"}, Case{0.42, "Downloading… 42%"},
                        Case{0.999, "Downloading… 99%"}, Case{1.0, "Downloading… 100%"},
                        Case{1.7, "Downloading… 100%"}}) {
    s.UpdateProgress = c.progress;
    EXPECT_EQ(s.updateBannerCopy().body, c.body) << c.progress;
  }
}

TEST(SidebarUpdateTest, TheProgressBarFillsItsShareOfTheWidthOffered) {
  struct Case {
    float density;
    double progress;
    int minWidth;
    int fill;  // 0: none drawn
  };
  // The fill is the clamped progress times the width, truncated: 0.333 × 200 = 66, 0.25 × 200 =
  // 50, and 0.5 × 120 = 60 where a minimum width is set. 1.5 fills all 200, and -0.5 draws no
  // fill.
  for (const Case& c : {Case{1, 0, 0, 0}, Case{1, 0.5, 0, 100}, Case{1, 0.333, 0, 66}, Case{1, 1.5, 0, 200},
                        Case{2, 0.25, 0, 50}, Case{1, 0.5, 120, 60}, Case{1, -0.5, 0, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.density << " " << c.progress << " " << c.minWidth);
    auto host = toolkit::testing::Headless::New({.density = c.density});
    Sidebar s(*host);
    s.UpdateProgress = c.progress;
    toolkit::Dimensions drawn{};
    ASSERT_TRUE(host->Frame([&](toolkit::Context& ctx) {
      // Set in pixels and independent of the window, so density 2 changes the bar's height but not
      // its width.
      ctx.constraints = {{c.minWidth, 0}, {200, 300}};
      drawn = s.layoutUpdateProgressBar(ctx, kBrand);
    }));
    const int width = c.minWidth > 0 ? c.minWidth : 200;
    // 4 dp: 4 pixels at density 1, 8 at density 2.
    const int height = c.density == 1 ? 4 : 8;
    EXPECT_EQ(drawn.size, (toolkit::Point{width, height}));
    const auto& items = host->Record().items;
    // The track comes first and is drawn at any progress; the fill lies over it as a second item
    // when it has a width. The count must hold before items[1] is read.
    ASSERT_EQ(items.size(), c.fill > 0 ? 2u : 1u);
    EXPECT_EQ(items[0].rect, (Rect{0, 0, width, height}));
    EXPECT_EQ(items[0].color, components::MulAlpha(kBrand, 51));
    EXPECT_EQ(items[0].radius, static_cast<float>(height / 2));
    if (c.fill > 0) {
      EXPECT_EQ(items[1].rect, (Rect{0, 0, c.fill, height}));
      EXPECT_EQ(items[1].color, kBrand);
    }
  }
}

// The card: its title and body in each state, the bar only while
// downloading, the button's text; absent when hidden and on the rail.
TEST(SidebarUpdateTest, TheCardShowsWhatItsStateCallsFor) {
  struct Case {
    State state;
    bool installing;
    const char* title;
    const char* button;  // null: none
  };
  // The two ready rows differ in the installing flag alone: it changes the button's text and
  // leaves the title as it was.
  for (const Case& c : {Case{State::kAvailable, false, "Update available", nullptr},
                        Case{State::kDownloading, false, "Update available", nullptr},
                        Case{State::kReady, false, "Update ready", "Install & Restart"},
                        Case{State::kReady, true, "Update ready", "Installing…"},
                        Case{State::kInstalling, true, "Installing update", "Installing…"},
                        Case{State::kFailed, false, "Update failed", "Retry"}}) {
    SCOPED_TRACE(c.title);
    SidebarHarness h;
    Sidebar& s = h.sidebar();
    s.UpdateState = c.state;
    s.UpdateInstalling = c.installing;
    s.UpdateVersion = "2.1.0";
    s.UpdateProgress = 0.5;
    h.Frame();
    // Has to stop the test on failure, since the next line takes the first of the matching texts.
    ASSERT_TRUE(h.Shows(c.title));
    const DrawnItem title = h.Texts(c.title)[0];
    const toolkit::Color accent = c.state == State::kFailed ? kRed : kBrand;
    EXPECT_EQ(title.color, accent);
    // The card's outer margin plus its inner padding, at the harness's default density of 1.
    EXPECT_EQ(title.rect.x0, 12 + 12);
    // The bar is recognised by its track, which has the accent at alpha 51; the card behind it is
    // also a rounded fill, but at alpha 34.
    const bool bar = std::ranges::any_of(h.record().items, [&](const DrawnItem& d) {
      return d.kind == DrawnItem::Kind::kRoundedFill && d.color == components::MulAlpha(accent, 51);
    });
    EXPECT_EQ(bar, c.state == State::kDownloading);
    EXPECT_TRUE(std::ranges::any_of(h.record().items, [&](const DrawnItem& d) {
      return d.kind == DrawnItem::Kind::kRoundedFill && d.color == components::MulAlpha(accent, 34);
    })) << "the card";
    // Looks for all three texts, so a wrong button fails as well as a missing one. The null check
    // comes first because a string_view cannot be built from a null pointer.
    for (const char* text : {"Install & Restart", "Installing…", "Retry"}) {
      EXPECT_EQ(h.Shows(text), c.button != nullptr && std::string_view(text) == c.button) << text;
    }
    // The state is kept and the sidebar drawn again collapsed, so the title can be gone only
    // because of the rail.
    s.Collapsed = true;
    h.Frame();
    EXPECT_FALSE(h.Shows(c.title)) << "the rail shows no update";
  }
  // The state is left at its initial value: knowing a version does not bring up the card.
  SidebarHarness hidden;
  hidden.sidebar().UpdateVersion = "2.1.0";
  hidden.Frame();
  for (const char* title : {"Update available", "Update ready", "Installing update", "Update failed"}) {
    EXPECT_FALSE(hidden.Shows(title));
  }
}

// Install acts only when ready and not installing, retry only when failed;
// two clicks on install before a frame install once.
TEST(SidebarUpdateTest, TheButtonsActOnlyInTheirStates) {
  SidebarHarness h;
  Sidebar& s = h.sidebar();
  // Must come before OnUpdateInstall is set below, because it assigns that callback too and would
  // replace the test's own.
  h.RecordCallbacks();
  s.OnUpdateInstall = [&] {
    s.UpdateInstalling = true;
    s.UpdateState = State::kInstalling;
  };
  s.UpdateState = State::kReady;
  // Draws the button, so that Click finds an area to aim at.
  h.Frame();
  h.Click(&s.UpdateInstallBtn);
  h.Click(&s.UpdateInstallBtn);
  h.Frame();
  EXPECT_EQ(s.UpdateState, State::kInstalling);
  h.Click(&s.UpdateInstallBtn);
  h.Frame();
  EXPECT_EQ(s.UpdateState, State::kInstalling);

  int installs = 0;
  // Counts and leaves state and flag alone, unlike the callback above, so the number shows how
  // many clicks got through.
  s.OnUpdateInstall = [&] { ++installs; };
  s.UpdateState = State::kReady;
  // Ready by state but already installing by flag: the flag alone has to hold the clicks back.
  s.UpdateInstalling = true;
  h.Frame();
  h.Click(&s.UpdateInstallBtn);
  h.Click(&s.UpdateInstallBtn);
  h.Frame();
  EXPECT_EQ(installs, 0) << "an install already running";
  // The same two clicks with the flag cleared now get through, as one install.
  s.UpdateInstalling = false;
  h.Frame();
  h.Click(&s.UpdateInstallBtn);
  h.Click(&s.UpdateInstallBtn);
  h.Frame();
  EXPECT_EQ(installs, 1) << "the clicks of one frame are one click";

  s.UpdateState = State::kFailed;
  h.Frame();
  h.Click(&s.UpdateRetryBtn);
  h.Frame();
  // The recorder for installs was replaced above, so the list holds the retry alone, and exactly
  // once.
  EXPECT_THAT(h.calls(), ElementsAre("retry"));
}

}  // namespace
}  // namespace qb::shell
