#include "internal/ui/components/inputs/stepper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/ui/components/testing/kit_frame.h"

namespace qb::components {
namespace {

using toolkit::Context;
using toolkit::DrawnItem;
using toolkit::Key;
using toolkit::Point;
using toolkit::Rect;
using Kind = DrawnItem::Kind;
using testing::KitFrame;

// A stepper at KitFrame::kAt: "−" 36 dp, 6 dp, the 52 dp number, 6 dp, "+".
struct StepperFrame {
  StepperFrame(int value, int min, int max) {
    stepper.Value = value;
    stepper.Min = min;
    stepper.Max = max;
  }
  void Frame() {
    f.Frame([&](Context& c) { return stepper.Layout(c, f.theme()); });
    changes.push_back(stepper.Changed());
  }
  void Click(int x) {
    f.Driver().Click({KitFrame::kAt.x + x, KitFrame::kAt.y + 18});
    Frame();
  }
  void ClickMinus() { Click(18); }
  void ClickPlus() { Click(36 + 6 + 52 + 6 + 18); }
  void FocusNumber() { Click(36 + 6 + 26); }
  // Empties the focused editor.
  void Empty() {
    f.Driver().Key(Key::kCharacter, toolkit::kCtrl, U'a');
    f.Driver().Key(Key::kBackspace);
    Frame();
  }
  void Type(const std::string& digits) {
    for (char d : digits) {
      f.Driver().Text(std::string(1, d));
      Frame();
    }
  }
  std::string Shown() const {
    for (const DrawnItem& t : f.Of(Kind::kText)) {
      if (t.text != "\u2212" && t.text != "+") return t.text;
    }
    return "";
  }

  KitFrame f{1};
  Stepper stepper;
  std::vector<bool> changes;
};

TEST(StepperTest, ButtonsStopAtTheBoundsAndReportOneFrame) {
  StepperFrame s(16, 1, 16);
  s.Frame();
  const auto fills = s.f.Of(Kind::kRoundedFill);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].color, toolkit::Rgb(0xE2E8F0));
  EXPECT_EQ(fills[1].color, toolkit::Rgb(0xF1F5F9));
  EXPECT_EQ(fills[1].rect.Size(), (Point{36, 36}));
  EXPECT_EQ(s.f.Driver().Record().areas.back().rect.Size(), (Point{36, 36}));
  // The "+" is drawn disabled but its click still arrives, and changes nothing.
  s.ClickPlus();
  EXPECT_EQ(s.stepper.Value, 16);
  EXPECT_FALSE(s.stepper.Changed());
  s.ClickMinus();
  EXPECT_EQ(s.stepper.Value, 15);
  EXPECT_TRUE(s.stepper.Changed());
  EXPECT_TRUE(s.stepper.Changed());  // reads do not clear it
  EXPECT_EQ(s.Shown(), "15");
  s.Frame();
  EXPECT_FALSE(s.stepper.Changed());
}

TEST(StepperTest, TypedNumbersApplyInRangeAndAreClampedOnEnterOrFocusLoss) {
  struct Case {
    const char* name;
    std::string typed;
    const char* finish;  // "enter", "blur" or ""
    int value;
    std::string shown;
    std::vector<bool> changes;  // one per typed digit, then the finishing frame
  };
  const Case cases[] = {
      {"2 then 0, Enter", "20", "enter", 16, "16", {true, false, true}},
      {"2 then 0, focus moves", "20", "blur", 16, "16", {true, false, true}},
      {"1 then 2", "12", "", 12, "12", {true, true}},
      {"emptied, focus moves", "", "blur", 5, "5", {false}},
      {"letters refused", "a", "", 5, "", {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StepperFrame s(5, 1, 16);
    s.Frame();
    s.FocusNumber();
    s.Empty();
    s.changes.clear();
    s.Type(c.typed);
    if (std::string(c.finish) == "enter") {
      s.f.Driver().Key(Key::kEnter);
      s.Frame();
    } else if (std::string(c.finish) == "blur") {
      s.f.Driver().Click({390, 290});
      s.Frame();
    }
    EXPECT_EQ(s.stepper.Value, c.value);
    EXPECT_EQ(s.Shown(), c.shown);
    EXPECT_EQ(s.changes, c.changes);
  }
}

TEST(StepperTest, AFifthDigitIsRefusedAndAStartOutsideTheBoundsIsShownUnchanged) {
  StepperFrame wide(1234, 0, 9999);
  wide.Frame();
  wide.FocusNumber();
  wide.Type("5");
  EXPECT_EQ(wide.Shown(), "1234");
  ASSERT_TRUE(wide.f.Driver().Record().textInput);
  EXPECT_EQ(wide.f.Driver().Record().textInput->kind, toolkit::InputKind::kNumber) << "a number keyboard";

  // A number from elsewhere above the maximum: no change is reported, "+"
  // does nothing and "−" lowers it.
  StepperFrame high(150, 0, 120);
  high.Frame();
  EXPECT_EQ(high.stepper.Value, 150);
  EXPECT_FALSE(high.stepper.Changed());
  EXPECT_EQ(high.Shown(), "150");
  high.ClickPlus();
  EXPECT_EQ(high.stepper.Value, 150);
  EXPECT_FALSE(high.stepper.Changed());
  high.ClickMinus();
  EXPECT_EQ(high.stepper.Value, 149);
  EXPECT_TRUE(high.stepper.Changed());
  // A typed number still comes within the bounds on focus loss.
  high.FocusNumber();
  high.Empty();
  high.Type("999");
  high.f.Driver().Click({390, 290});
  high.Frame();
  EXPECT_EQ(high.stepper.Value, 120);
  EXPECT_EQ(high.Shown(), "120");
}

// A value the owner sets after the first Layout is shown as it is and is
// no change; without SetValue the old number would come back from the
// editor as a change.
TEST(StepperTest, SetValueShowsTheOwnersValueWithoutAChange) {
  StepperFrame s(4, 1, 16);
  s.Frame();
  s.stepper.SetValue(2);
  s.Frame();
  EXPECT_EQ(s.stepper.Value, 2);
  EXPECT_FALSE(s.stepper.Changed());
  EXPECT_EQ(s.Shown(), "2");
  s.stepper.SetValue(40);  // outside the bounds: shown unchanged
  s.Frame();
  EXPECT_EQ(s.stepper.Value, 40);
  EXPECT_FALSE(s.stepper.Changed());
  EXPECT_EQ(s.Shown(), "40");
  s.ClickMinus();
  EXPECT_EQ(s.stepper.Value, 39);
}

TEST(StepperTest, ButtonColoursFollowTheTheme) {
  KitFrame f(1, true);
  Stepper s;
  s.Value = 1;
  s.Min = 1;
  s.Max = 3;
  f.Frame([&](Context& c) { return s.Layout(c, f.theme()); });
  const auto fills = f.Of(Kind::kRoundedFill);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].color, toolkit::Rgb(0x18181B));
  EXPECT_EQ(fills[1].color, toolkit::Rgb(0x27272A));
  EXPECT_EQ(f.Of(Kind::kText).at(0).color, toolkit::Rgb(0x52525B));
}

}  // namespace
}  // namespace qb::components
