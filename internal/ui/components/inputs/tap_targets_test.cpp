// Every input, button and row takes a tap anywhere on the box it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/inputs/code_input.h"
#include "internal/ui/components/inputs/dropdown.h"
#include "internal/ui/components/inputs/stepper.h"
#include "internal/ui/components/testing/kit_frame.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/components/inputs/toggle.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {
namespace {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::DrawnItem;
using toolkit::Point;
using toolkit::Rect;
using Kind = DrawnItem::Kind;
using testing::KitFrame;

// Fresh state of every control the cases draw.
struct Controls {
  // The starting texts leave out the letters the cases type: "ada" has no x and "a7" has no k, so
  // finding one later proves that the editor took the focus.
  Controls() {
    field.Editor.SetText("ada");
    search.Editor.SetText("ada");
    // The widget only paints and takes no taps itself. The tap near the box's right edge lands in
    // the 4 dp between it and the ring, which has to lead to the editor.
    search.Trailing = [](Context& c) {
      const int s = c.Dp(24);
      toolkit::Fill(c, Rect::FromSize({}, {s, s}), {0x80, 0x80, 0x80, 255});
      return Dimensions{{s, s}};
    };
    // Two of the four characters are filled in, which leaves room for the k.
    code.Length = 4;
    code.Editor.SetText("a7");
    stepper.Min = 1;
    stepper.Max = 99;
    // 4 lies well inside 1 to 99, so one step either way (3 or 5) is not stopped by a limit.
    stepper.Value = 4;
    dropdown.Items = {"Kitchen", "Bar"};
    // A selected row is needed: its highlight is how the row case finds the box to tap.
    dropdown.Selected = 0;
  }
  TextField field;
  TextField search;
  CodeInput code;
  Stepper stepper;
  Toggle toggle;
  Dropdown dropdown;
  toolkit::Clickable button;
  int clicks = 0;
};

// The button is drawn while the argument `d` is evaluated, so it has been laid out before its
// clicks are read here. The clicks are summed, not kept as a flag: a tap reported twice gives 2
// and fails the cases' check for exactly 1.
Dimensions Counted(Controls& k, Context& c, Dimensions d) {
  k.clicks += k.button.Clicks(c);
  return d;
}

// Keeps the order of drawing, which the cases rely on when they pick items by index. By default
// only what is drawn in place counts; `deferred` selects the items of the dropdown's open list
// instead.
std::vector<DrawnItem> Drawn(const KitFrame& f, Kind kind, bool deferred = false) {
  std::vector<DrawnItem> out;
  for (const DrawnItem& i : f.Of(kind)) {
    if (i.deferred == deferred) out.push_back(i);
  }
  return out;
}
// Gives an empty rect when nothing of the kind was drawn, so the test stops at its check of the
// box instead of reading past the end of a vector.
Rect First(const KitFrame& f, Kind kind) {
  const std::vector<DrawnItem> items = Drawn(f, kind);
  return items.empty() ? Rect{} : items.front().rect;
}
// The trigger's own text is not deferred, so deferred text means that the list's rows are showing.
bool ListOpen(const KitFrame& f) { return !Drawn(f, Kind::kText, true).empty(); }

// One control and how to check it. The members are plain function pointers, so the lambdas in the
// table can't capture; whatever they need comes in through `k` and `f`.
struct TapCase {
  const char* name;
  // Called for each frame of a tap with the same Controls, so a click made between two frames is
  // seen by the second.
  Dimensions (*draw)(Controls& k, Context& c, const Theme& t);
  // The box the control draws, in window pixels.
  Rect (*box)(const KitFrame& f);
  // Typed after the tap: an editor shows that it took the focus.
  const char* typed;
  // Asked after the last frame, when the tap and any typed text have been handled.
  bool (*acted)(const Controls& k, const KitFrame& f);
  bool openList = false;  // the dropdown's list is opened first
};

// Editors can't show a tap by their value, so their cases type a letter or digit and look for its
// effect. The others leave `typed` empty and check the value, the click count or the list
// directly.
const TapCase kCases[] = {
    {"text field", [](Controls& k, Context& c, const Theme& t) { return k.field.Layout(c, t); },
     [](const KitFrame& f) { return First(f, Kind::kRing); }, "x",
     [](const Controls& k, const KitFrame&) { return k.field.Text().find('x') != std::string::npos; }},
    {"text field with a trailing widget", [](Controls& k, Context& c, const Theme& t) { return k.search.Layout(c, t); },
     [](const KitFrame& f) { return First(f, Kind::kRing); }, "x",
     [](const Controls& k, const KitFrame&) { return k.search.Text().find('x') != std::string::npos; }},
    {"code input", [](Controls& k, Context& c, const Theme& t) { return k.code.Layout(c, t); },
     [](const KitFrame& f) {
       // The box runs from the first cell's ring to the last one's, gaps included. With evenly
       // spaced cells its middle falls between the second and the third, so the top and bottom
       // taps also try the space between cells.
       const std::vector<DrawnItem> cells = Drawn(f, Kind::kRing);
       return Rect{cells.front().rect.x0, cells.front().rect.y0, cells.back().rect.x1, cells.back().rect.y1};
     },
     "k", [](const Controls& k, const KitFrame&) { return k.code.Text().find('k') != std::string::npos; }},
    {"stepper number", [](Controls& k, Context& c, const Theme& t) { return k.stepper.Layout(c, t); },
     [](const KitFrame& f) {
       // Between the two buttons, over their height.
       const std::vector<DrawnItem> buttons = Drawn(f, Kind::kRoundedFill);
       // The minus button is drawn first and the plus button second. The box stays 6 dp clear of
       // both, so the left and right taps can't count as a step.
       return Rect{buttons[0].rect.x1 + f.Dp(6), buttons[0].rect.y0, buttons[1].rect.x0 - f.Dp(6), buttons[0].rect.y1};
     },
     "2", [](const Controls& k, const KitFrame&) { return k.stepper.Value != 4; }},
    {"stepper minus", [](Controls& k, Context& c, const Theme& t) { return k.stepper.Layout(c, t); },
     [](const KitFrame& f) { return Drawn(f, Kind::kRoundedFill)[0].rect; }, "",
     [](const Controls& k, const KitFrame&) { return k.stepper.Value == 3; }},
    {"stepper plus", [](Controls& k, Context& c, const Theme& t) { return k.stepper.Layout(c, t); },
     [](const KitFrame& f) { return Drawn(f, Kind::kRoundedFill)[1].rect; }, "",
     [](const Controls& k, const KitFrame&) { return k.stepper.Value == 5; }},
    {"toggle", [](Controls& k, Context& c, const Theme& t) { return k.toggle.Layout(c, t); },
     [](const KitFrame& f) { return First(f, Kind::kRoundedFill); }, "",
     [](const Controls& k, const KitFrame&) { return k.toggle.Value; }},
    {"dropdown trigger", [](Controls& k, Context& c, const Theme& t) { return k.dropdown.Layout(c, t); },
     [](const KitFrame& f) { return First(f, Kind::kRing); }, "",
     [](const Controls&, const KitFrame& f) { return ListOpen(f); }},
    {"dropdown row", [](Controls& k, Context& c, const Theme& t) { return k.dropdown.Layout(c, t); },
     [](const KitFrame& f) {
       // The selected row's highlight, the list's interior being the other deferred fill.
       const std::vector<DrawnItem> fills = Drawn(f, Kind::kRoundedFill, true);
       // Picking the last fill relies on the highlight being painted over the interior, hence
       // after it.
       return fills.back().rect;
     },
     "", [](const Controls&, const KitFrame& f) { return !ListOpen(f); }, true},
    {"primary button",
     [](Controls& k, Context& c, const Theme& t) { return Counted(k, c, PrimaryButton(c, t, k.button, "Pay")); },
     [](const KitFrame& f) { return First(f, Kind::kRoundedFill); }, "",
     [](const Controls& k, const KitFrame&) { return k.clicks == 1; }},
    {"secondary button",
     [](Controls& k, Context& c, const Theme& t) { return Counted(k, c, SecondaryButton(c, t, k.button, "Cancel")); },
     [](const KitFrame& f) { return First(f, Kind::kRing); }, "",
     [](const Controls& k, const KitFrame&) { return k.clicks == 1; }},
    {"dismiss button",
     [](Controls& k, Context& c, const Theme& t) {
       return Counted(k, c, DismissButton(c, t, k.button, "Remove item", false));
     },
     [](const KitFrame& f) { return First(f, Kind::kRoundedFill); }, "",
     [](const Controls& k, const KitFrame&) { return k.clicks == 1; }},
};

// Each control gets four separate taps at each density, and each tap runs the same sequence:
// clear, draw, measure the box, click, draw again, check.
TEST(TapTargetTest, ATapOneDpInsideEachEdgeOfAControlsBoxActs) {
  for (float density : {1.0f, 2.0f}) {
    // One harness serves all cases of a density, so the focus left by one tap would reach the next
    // without the empty frame below.
    KitFrame f(density, false, {400, 300});
    for (const TapCase& tc : kCases) {
      const char* edges[] = {"top", "bottom", "left", "right"};
      for (int edge = 0; edge < 4; ++edge) {
        SCOPED_TRACE(::testing::Message() << tc.name << ", " << edges[edge] << " edge, density " << density);
        // New controls for each tap, so that a value, a click count or an open list from the
        // previous edge can't make this one pass.
        auto k = std::make_unique<Controls>();
        auto draw = [&](Context& c) { return tc.draw(*k, c, f.theme()); };
        const auto frame = [&] { f.Frame(draw, Point{f.Dp(300), f.Dp(250)}); };
        f.Frame([](Context&) { return Dimensions{}; });  // nothing keeps the focus
        // The control must be drawn once before the tap, both to measure its box and to have
        // something there to hit.
        frame();
        if (tc.openList) {
          const Rect trigger = First(f, Kind::kRing);
          // The click only takes effect in the next frame, which is why the list is checked after
          // another draw.
          f.Driver().Click({(trigger.x0 + trigger.x1) / 2, (trigger.y0 + trigger.y1) / 2});
          frame();
          ASSERT_TRUE(ListOpen(f));
        }
        const Rect box = tc.box(f);
        ASSERT_FALSE(box.Empty());
        // 1 px at density 1 and 2 px at density 2. For a box from y 0 to 48 at density 1 the taps
        // fall at y 1 and 47.
        const int in = f.Dp(1);
        const Point mid{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
        // In the same order as the names in `edges`, since one index picks from both.
        const Point taps[] = {{mid.x, box.y0 + in}, {mid.x, box.y1 - in}, {box.x0 + in, mid.y}, {box.x1 - in, mid.y}};
        f.Driver().Click(taps[edge]);
        frame();
        // The frame before this has handled the tap, so the focus is settled when the text
        // arrives; one more frame lets the editor take it in.
        if (*tc.typed != '\0') {
          f.Driver().Text(tc.typed);
          frame();
        }
        EXPECT_TRUE(tc.acted(*k, f)) << "tap at (" << taps[edge].x << ", " << taps[edge].y << ") in " << box.x0
                                     << "," << box.y0 << "-" << box.x1 << "," << box.y1;
      }
    }
  }
}

}  // namespace
}  // namespace qb::components
