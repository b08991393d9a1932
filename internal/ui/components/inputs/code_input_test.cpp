/*
 * Plays typing, keys and pastes into a code entry and checks how often it submits, what text it
 * keeps and how its cells look. Scenario steps are short strings, and frames are run after the
 * input because the entry handles it only while it is laid out.
 */
#include "internal/ui/components/inputs/code_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/ui/components/color.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/testing/kit_frame.h"

namespace qb::components {
namespace {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::DrawnItem;
using toolkit::Key;
using toolkit::Point;
using Kind = DrawnItem::Kind;
using testing::KitFrame;

// The constructor's first frame records the areas, the click then lands in the first cell to focus
// the editor, and the second frame takes that click in. OnSubmit captures this, so the object must
// stay where it was built.
struct CodeFrame {
  CodeFrame() {
    input.OnSubmit = [this] { ++submits; };
    Frame();
    f.Driver().Click({KitFrame::kAt.x + 5, KitFrame::kAt.y + 5});
    Frame();
  }
  Dimensions Frame(int width = 360) {
    return f.Frame([&](Context& c) { return input.Layout(c, f.theme()); }, Point{width, 300});
  }
  // One step of a scenario: text typed a character at a time, or a key.
  void Do(const std::string& step) {
    if (step == "<bs>") f.Driver().Key(Key::kBackspace);
    else if (step == "<enter>") f.Driver().Key(Key::kEnter);
    else if (step == "<clear>") input.Clear();
    else if (step == "<disable>") input.Disabled = true;
    else if (step == "<enable>") input.Disabled = false;
    else if (step.starts_with("<paste>")) {
      // Skips the seven characters of the step's mark; the rest is the text to paste.
      f.Driver().SetClipboard(step.substr(7));
      f.Driver().Key(Key::kCharacter, toolkit::kCtrl, U'v');
    } else {
      for (std::size_t i = 0; i < step.size();) {
        // Takes in the following bytes of the form 10xxxxxx, so a multi-byte UTF-8 character is
        // typed in one piece: é is C3 A9, so n becomes 2.
        std::size_t n = 1;
        while (i + n < step.size() && (static_cast<unsigned char>(step[i + n]) & 0xC0) == 0x80) ++n;
        f.Driver().Text(step.substr(i, n));
        Frame();
        i += n;
      }
      return;
    }
    Frame();
  }

  KitFrame f{1};
  CodeInput input;
  int submits = 0;
};

TEST(CodeInputTest, SubmitsOncePerDistinctCompleteCode) {
  struct Case {
    const char* name;
    int length;
    std::vector<std::string> steps;
    int submits;
    std::string text;
  };
  // A length of 0 or -2 becomes 6 in the next layout. Enabling again submits nothing by itself, as
  // that takes a change of text, and a code completed while disabled is not stored, so retyping
  // its last character submits it.
  const Case cases[] = {
      {"complete code", 0, {"a1b2c3"}, 1, "a1b2c3"},
      {"same last character again", 0, {"a1b2c3", "<bs>", "3"}, 1, "a1b2c3"},
      {"another last character", 0, {"a1b2c3", "<bs>", "4"}, 2, "a1b2c4"},
      {"same code after Clear", 0, {"a1b2c3", "<clear>", "a1b2c3"}, 2, "a1b2c3"},
      {"Enter on a partial code", 0, {"a1b", "<enter>"}, 1, "a1b"},
      {"disabled: only Enter", 0, {"<disable>", "a1b2c3", "<enter>", "<enable>"}, 1, "a1b2c3"},
      {"disabled code is not remembered", 0, {"<disable>", "a1b2c3", "<enable>", "<bs>", "3"}, 1, "a1b2c3"},
      {"paste longer than the code", 0, {"<paste>12345678"}, 1, "123456"},
      {"multi-byte characters count once", 4, {"éüß1"}, 1, "éüß1"},
      {"negative length counts as 6", -2, {"12345"}, 0, "12345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodeFrame cf;
    // Set after the constructor's frames, which have already turned the default 0 into 6.
    cf.input.Length = c.length;
    for (const std::string& step : c.steps) cf.Do(step);
    EXPECT_EQ(cf.submits, c.submits);
    EXPECT_EQ(cf.input.Text(), c.text);
  }
}

TEST(CodeInputTest, CellsShowCapitalsAndHighlightTheNextCell) {
  CodeFrame cf;
  EXPECT_EQ(cf.input.Length, 6);
  cf.Do("aß");
  // ß has no one-character capital: it keeps its own cell unchanged.
  std::vector<std::string> shown;
  for (const DrawnItem& t : cf.f.Of(Kind::kText)) {
    // Leaves out fully transparent text, as the editor over the cells has its colours cleared.
    if (t.color.a != 0) shown.push_back(t.text);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"A", "ß"}));
  EXPECT_EQ(cf.input.Text(), "aß");
  auto rings = cf.f.Of(Kind::kRing);
  ASSERT_EQ(rings.size(), 6u);
  for (std::size_t j = 0; j < rings.size(); ++j) {
    EXPECT_EQ(rings[j].color, j == 2 ? BrandPrimary : kLightPalette.Border) << j;
    EXPECT_EQ(rings[j].width, 1);
  }
  cf.input.Error = "Wrong code";
  cf.Frame();
  rings = cf.f.Of(Kind::kRing);
  for (std::size_t j = 0; j < rings.size(); ++j) EXPECT_EQ(rings[j].color, j == 2 ? BrandPrimary : StatusDanger) << j;
  EXPECT_EQ(cf.f.Of(Kind::kRoundedFill).at(0).color, MulAlpha(StatusDanger, 10));
  cf.Do("1234");
  // All six cells are full, so no highlight is left to cover the error border.
  for (const DrawnItem& r : cf.f.Of(Kind::kRing)) EXPECT_EQ(r.color, StatusDanger);
}

TEST(CodeInputTest, CellSizesFollowTheWidth) {
  struct Case {
    int width;
    int cell;
    int height;
  };
  // With five gaps of 10 px, (360 - 50) / 6 = 51 and (800 - 50) / 6 = 125, where the height stops
  // at 64.
  for (Case c : {Case{360, 51, 51}, Case{800, 125, 64}}) {
    CodeFrame cf;
    cf.Frame(c.width);
    const auto rings = cf.f.Of(Kind::kRing);
    ASSERT_EQ(rings.size(), 6u);
    EXPECT_EQ(rings[0].rect.Size(), (Point{c.cell, c.height}));
    EXPECT_EQ(rings[1].rect.x0 - rings[0].rect.x1, 10);
  }
}

}  // namespace
}  // namespace qb::components
