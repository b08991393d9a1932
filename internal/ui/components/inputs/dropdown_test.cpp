/*
 * Drives the dropdown through whole frames and checks what each one recorded. Input is queued on
 * the fixture's driver and takes effect in the next Frame(), which also draws the result, so the
 * checks always describe the last frame run. The trigger and the open list are told apart by the
 * deferred flag: the list is drawn deferred, caption and trigger are not. Positions to click are
 * read back from the drawn items, so a frame must have run before the first click.
 */
#include "internal/ui/components/inputs/dropdown.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "internal/ui/components/color.h"
#include "internal/ui/components/icons.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/testing/kit_frame.h"

namespace qb::components {
namespace {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::DrawnItem;
using toolkit::Point;
using toolkit::Rect;
using Kind = DrawnItem::Kind;
using testing::KitFrame;

// A dropdown 300 px wide at KitFrame::kAt in a 400 x 300 window.
struct DropdownFrame {
  DropdownFrame() {
    dropdown.Label = "Printer";
    dropdown.Items = {"Kitchen", "Bar", "Front"};
    dropdown.Selected = 1;
  }
  // With layOut false the frame runs without the dropdown, and the entry pushed is still the flag
  // of the last real Layout.
  void Frame(bool layOut = true) {
    f.Frame([&](Context& c) { return layOut ? dropdown.Layout(c, f.theme()) : Dimensions{}; }, Point{300, 300});
    changes.push_back(dropdown.Changed());
  }
  void Click(Point p) {
    f.Driver().Click(p);
    Frame();
  }
  // The open list has a ring too, but a deferred one, so the first ring that is not deferred is
  // the trigger's. If the last frame did not lay the dropdown out, the result is an empty
  // rectangle and of no use for a click.
  Rect Trigger() const {
    for (const DrawnItem& r : f.Of(Kind::kRing)) {
      if (!r.deferred) return r.rect;
    }
    return {};
  }
  // One entry per item from the top down; the caption and the trigger's own text are not deferred
  // and drop out.
  std::vector<DrawnItem> Rows() const {
    std::vector<DrawnItem> rows;
    for (const DrawnItem& t : f.Of(Kind::kText)) {
      if (t.deferred) rows.push_back(t);
    }
    return rows;
  }
  // Judged by drawn rows, so a dropdown without items counts as closed even when it is expanded.
  bool Open() const { return !Rows().empty(); }
  void Toggle() { Click({Trigger().x0 + 20, Trigger().y0 + 20}); }
  // A point 2 px inside the text's left edge at half its height. at() throws when the list is
  // closed or has no such row.
  Point RowCentre(std::size_t i) const {
    const Rect r = Rows().at(i).rect;
    return {r.x0 + 2, (r.y0 + r.y1) / 2};
  }

  // At density 1 a dp is a pixel, which lets the tests write their distances as plain pixels.
  KitFrame f{1};
  Dropdown dropdown;
  // One entry per Frame call in order, so back() belongs to the latest frame.
  std::vector<bool> changes;
};

TEST(DropdownTest, PressesOutsideTheListCloseItWithoutAChange) {
  const char* places[] = {"caption", "trigger", "beside", "below"};
  for (const char* place : places) {
    SCOPED_TRACE(place);
    DropdownFrame d;
    d.Frame();
    d.Toggle();
    ASSERT_TRUE(d.Open());
    const Rect t = d.Trigger();
    // Each point is taken from the trigger's rectangle, except that "below" uses y 295, just above
    // the bottom edge of the 300 px window.
    Point at = std::string(place) == "caption" ? Point{t.x0 + 5, t.y0 - 10}
               : std::string(place) == "trigger" ? Point{t.x0 + 20, t.y0 + 20}
               : std::string(place) == "beside" ? Point{t.x1 + 20, t.y0 + 20}
                                                : Point{t.x0 + 5, 295};
    d.Click(at);
    EXPECT_FALSE(d.Open());
    EXPECT_EQ(d.dropdown.Selected, 1);
    // Covers the opening and the closing frame as well, not just the last one.
    EXPECT_TRUE(std::none_of(d.changes.begin(), d.changes.end(), [](bool c) { return c; }));
  }
  // A second click on the trigger opens it again.
  DropdownFrame d;
  // From closed, three toggles give open, closed, open: the press that closed the list must not
  // swallow the click after it.
  d.Frame();
  d.Toggle();
  d.Toggle();
  d.Toggle();
  EXPECT_TRUE(d.Open());
}

TEST(DropdownTest, ChoosingReportsAChangeForOneFrameOnlyWhenItDiffers) {
  DropdownFrame d;
  d.Frame();
  d.Toggle();
  // Row 1 is selected from the start, so this click closes the list and reports nothing.
  d.Click(d.RowCentre(1));
  EXPECT_FALSE(d.Open());
  EXPECT_FALSE(d.dropdown.Changed());
  d.Toggle();
  d.Click(d.RowCentre(2));
  EXPECT_FALSE(d.Open());
  EXPECT_TRUE(d.dropdown.Changed());
  EXPECT_EQ(d.dropdown.Selected, 2);
  d.Frame();
  EXPECT_FALSE(d.dropdown.Changed());
  // With the list closed the last text drawn is the trigger's, which now shows the new selection.
  EXPECT_EQ(d.f.Of(Kind::kText).back().text, "Front");
}

TEST(DropdownTest, TheListHoldsEveryItemAndSurvivesAFrameWithoutLayout) {
  DropdownFrame d;
  d.dropdown.Items.clear();
  for (int i = 0; i < 12; ++i) d.dropdown.Items.push_back("Item " + std::to_string(i));
  d.dropdown.Selected = -1;
  d.Frame();
  d.Toggle();
  auto rows = d.Rows();
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_GT(rows.back().rect.y1, 300);  // past the bottom of the window
  const Rect t = d.Trigger();
  const auto rings = d.f.Of(Kind::kRing);
  // The trigger's ring comes first and the list's last, as the deferred check below confirms.
  const DrawnItem list = rings.back();
  EXPECT_TRUE(list.deferred);
  EXPECT_EQ(list.rect.x0, t.x0);
  EXPECT_EQ(list.rect.Width(), t.Width());
  EXPECT_EQ(list.rect.y0, t.y1 + 4);
  // No row is marked and the trigger shows no text.
  EXPECT_TRUE(d.f.Of(Kind::kIcon).size() == 1);

  // The frame between does not call Layout, so the open state has to live in the dropdown and not
  // in the frame.
  d.Frame(false);
  d.Frame();
  EXPECT_TRUE(d.Open());

  // Shrinking keeps the list's clickables; the first ones serve.
  d.dropdown.Items.resize(2);
  d.Frame();
  EXPECT_EQ(d.Rows().size(), 2u);
  // Selected was -1 until here, so the 1 can only come from this click on the second of the two
  // remaining rows.
  d.Click(d.RowCentre(1));
  EXPECT_EQ(d.dropdown.Selected, 1);
}

TEST(DropdownTest, HoverTintsOtherRowsWhileTheSelectedKeepsItsBlend) {
  DropdownFrame d;
  d.Frame();
  d.Toggle();
  auto highlights = [&] {
    std::vector<DrawnItem> out;
    for (const DrawnItem& i : d.f.Of(Kind::kRoundedFill)) {
      // The radius picks the row highlights out of the other rounded fills that may be drawn
      // deferred.
      if (i.deferred && i.radius == 6) out.push_back(i);
    }
    return out;
  };
  const toolkit::Color blend = MixColor(kLightPalette.SurfaceSubtle, BrandPrimary, 0.13f);
  ASSERT_EQ(highlights().size(), 1u);
  EXPECT_EQ(highlights()[0].color, blend);
  d.f.Driver().Move(d.RowCentre(0));
  d.Frame();
  ASSERT_EQ(highlights().size(), 2u);
  // Highlights come in row order: index 0 is the hovered row 0, index 1 the selected row 1.
  EXPECT_EQ(highlights()[0].color, MulAlpha(BrandPrimary, 13));
  d.f.Driver().Move(d.RowCentre(1));
  d.Frame();
  // The pointer is now on the selected row, which gets no second highlight and no hover tint over
  // its blend.
  ASSERT_EQ(highlights().size(), 1u);
  EXPECT_EQ(highlights()[0].color, blend);
  // The selected row is SemiBold in BrandPrimary with the mark.
  EXPECT_EQ(d.Rows()[1].color, BrandPrimary);
  EXPECT_EQ(d.Rows()[1].font.weight, toolkit::Weight::kSemiBold);
}

// Labels sit in the middle of the trigger and of every row, whose minimum
// heights exceed their text's line.
TEST(DropdownTest, LabelsSitInTheMiddleOfTheTriggerAndTheRows) {
  DropdownFrame d;
  d.Frame();
  d.Toggle();
  ASSERT_TRUE(d.Open());
  auto middle = [](const Rect& r) { return (r.y0 + r.y1) / 2; };
  std::vector<Rect> rows;
  for (const toolkit::RecordedArea& a : d.f.Driver().Record().areas) {
    // The deferred areas that take the focus are the rows; the size check below holds them to one
    // per text before they are compared in pairs.
    if (a.deferred && a.focusable) rows.push_back(a.rect);
  }
  std::vector<DrawnItem> texts = d.Rows();
  ASSERT_EQ(rows.size(), texts.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // One pixel of play, because halving whole pixels rounds.
    EXPECT_NEAR(middle(texts[i].rect), middle(rows[i]), 1) << "row " << i;
  }
  for (const DrawnItem& t : d.f.Of(Kind::kText)) {
    // "Bar" is also the text of row 1, so the deferred flag is needed to find the one in the
    // trigger.
    if (!t.deferred && t.text == "Bar") EXPECT_NEAR(middle(t.rect), middle(d.Trigger()), 1) << "trigger";
  }
}

// The open list holds the keyboard: Tab moves among its rows only, Enter
// chooses one, and Escape closes it with the focus back on the trigger.
TEST(DropdownTest, TheOpenListKeepsTheFocusAmongItsRowsAndEscapeClosesIt) {
  DropdownFrame d;
  d.Frame();
  d.f.Driver().Key(toolkit::Key::kTab);  // the trigger
  d.Frame();
  d.f.Driver().Key(toolkit::Key::kEnter);
  d.Frame();
  ASSERT_TRUE(d.Open());
  for (int i = 0; i < 4; ++i) {  // three rows, then round to the first
    d.f.Driver().Key(toolkit::Key::kTab);
    d.Frame();
  }
  d.f.Driver().Key(toolkit::Key::kEnter);
  d.Frame();
  EXPECT_FALSE(d.Open());
  // The four Tabs visit rows 0, 1, 2 and 0. Row 0 differs from the initial 1, so Enter also
  // reports a change.
  EXPECT_EQ(d.dropdown.Selected, 0);
  EXPECT_TRUE(d.changes.back());

  d.Toggle();
  ASSERT_TRUE(d.Open());
  d.f.Driver().Key(toolkit::Key::kEscape);
  d.Frame();
  EXPECT_FALSE(d.Open());
  EXPECT_EQ(d.dropdown.Selected, 0);
  EXPECT_FALSE(d.changes.back());
  d.f.Driver().Key(toolkit::Key::kEnter);  // the trigger has the focus again
  d.Frame();
  EXPECT_TRUE(d.Open());
}

// Open() cannot tell the states apart without rows, so the icon shows the flip. No deferred input
// area may exist, not even the backdrop's.
TEST(DropdownTest, AnEmptyListOnlyFlipsTheIcon) {
  DropdownFrame d;
  d.dropdown.Items.clear();
  d.Frame();
  EXPECT_EQ(d.f.Of(Kind::kIcon).at(0).icon, Icons().closedList);
  d.Toggle();
  EXPECT_EQ(d.f.Of(Kind::kIcon).at(0).icon, Icons().openList);
  EXPECT_TRUE(std::none_of(d.f.Driver().Record().areas.begin(), d.f.Driver().Record().areas.end(),
                           [](const toolkit::RecordedArea& a) { return a.deferred; }));
}

}  // namespace
}  // namespace qb::components
