#include "internal/ui/toolkit/text/editor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::toolkit {
namespace {

using Kind = EditorEvent::Kind;

// Two editors one above the other, 300 x 40 px each, at (10, 10) and (10, 60).
class EditorTest : public ::testing::Test {
 protected:
  void Frame() {
    auto drawn = driver->Frame([&](Context& ctx) {
      for (Editor* e : {&first, &second}) {
        const int y = e == &first ? 10 : 60;
        Place(ctx, Constraints::Loose({300, 40}), {10, y}, [&](Context& c) {
          Dimensions d = e->Layout(c, DefaultEditorStyle(driver->theme(), e, "Hint"));
          for (EditorEvent ev : e->Events(c)) (e == &first ? events : otherEvents).push_back(ev.kind);
          return d;
        });
      }
    });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  // A click into the first editor, so that it holds the focus.
  void FocusFirst() {
    Frame();
    driver->Click({20, 15});
    Frame();
  }
  void Type(const std::string& text) {
    driver->Text(text);
    Frame();
  }
  void Press(Key key, std::uint8_t mods = 0, char32_t c = 0) {
    driver->Key(key, mods, c);
    Frame();
  }
  std::vector<DrawnItem> Texts() const {
    std::vector<DrawnItem> out;
    for (const DrawnItem& i : driver->Record().items) {
      if (i.kind == DrawnItem::Kind::kText) out.push_back(i);
    }
    return out;
  }

  std::unique_ptr<testing::Headless> driver = testing::Headless::New({.sizeDp = {400, 200}});
  Editor first, second;
  std::vector<Kind> events, otherEvents;
};

TEST_F(EditorTest, TypingDeletingAndMovingEditTheTextInOrder) {
  FocusFirst();
  Type("héllo");
  Press(Key::kBackspace);
  Press(Key::kLeft);
  Press(Key::kLeft);
  Type("ü");
  Press(Key::kHome);
  Press(Key::kDelete);
  EXPECT_EQ(first.Text(), "éüll");
  EXPECT_EQ(first.Caret(), 0);
  EXPECT_EQ(events, (std::vector<Kind>{Kind::kChange, Kind::kChange, Kind::kCaret, Kind::kCaret, Kind::kChange,
                                       Kind::kCaret, Kind::kChange}));
  EXPECT_EQ(second.Text(), "");
  EXPECT_TRUE(otherEvents.empty());
}

// A moved caret or a new selection is reported once for its frame, and a
// frame that changes the text reports only the change.
TEST_F(EditorTest, CaretAndSelectionMovesAreReportedOncePerFrame) {
  FocusFirst();
  Type("abc");
  events.clear();
  driver->Key(Key::kLeft, kShift);
  driver->Key(Key::kLeft, kShift);
  Frame();
  EXPECT_EQ(first.SelectionEnd() - first.SelectionStart(), 2);
  Press(Key::kHome);
  Press(Key::kHome);
  EXPECT_EQ(events, (std::vector<Kind>{Kind::kCaret, Kind::kCaret}));
}

TEST_F(EditorTest, EnterSubmitsASingleLineAndBreaksAMultiLineText) {
  FocusFirst();
  Type("ab");
  Press(Key::kEnter);
  Press(Key::kEnter, kShift);
  Type("c");
  EXPECT_EQ(first.Text(), "abc");
  EXPECT_EQ(events, (std::vector<Kind>{Kind::kChange, Kind::kSubmit, Kind::kSubmit, Kind::kChange}));

  first.SetSingleLine(false);
  events.clear();
  Press(Key::kEnter);
  Type("d");
  EXPECT_EQ(first.Text(), "abc\nd");
  EXPECT_EQ(events, (std::vector<Kind>{Kind::kChange, Kind::kChange}));

  first.SetSubmitOnEnter(true);
  events.clear();
  Press(Key::kEnter);
  EXPECT_EQ(first.Text(), "abc\nd");
  EXPECT_EQ(events, (std::vector<Kind>{Kind::kSubmit}));
}

// A scanner types a code and Enter faster than frames come: each submit
// hands over its own code, and the owner, which takes and clears the text
// on a submit, sees each code alone.
TEST_F(EditorTest, TwoScansBetweenFramesGiveTwoSubmitsEachWithItsOwnCode) {
  FocusFirst();
  std::vector<std::string> submitted;
  const auto scanFrame = [&](Context& ctx) {
    Place(ctx, Constraints::Loose({300, 40}), {10, 10}, [&](Context& c) {
      for (EditorEvent ev : first.Events(c)) {
        if (ev.kind != Kind::kSubmit) continue;
        submitted.push_back(first.Text());
        first.SetText("");
      }
      return first.Layout(c, DefaultEditorStyle(driver->theme(), &first));
    });
  };
  for (const char* code : {"4006381333931", "9780201379624"}) {
    driver->Text(code);
    driver->Key(Key::kEnter);
  }
  for (int i = 0; i < 10; ++i) {
    auto drew = driver->Pump(scanFrame);
    ASSERT_TRUE(drew) << drew.error().Message();
  }
  EXPECT_EQ(submitted, (std::vector<std::string>{"4006381333931", "9780201379624"}));
  EXPECT_EQ(first.Text(), "");
  EXPECT_FALSE(driver->NextFrame().has_value()) << "at rest once both scans are handed over";
}

TEST_F(EditorTest, MaximumLengthCountsCharactersForTypingAndPasting) {
  first.SetMaxLength(4);
  FocusFirst();
  Type("ééé");
  Type("xyz");
  EXPECT_EQ(first.Text(), "éééx");
  Press(Key::kBackspace);
  Press(Key::kBackspace);
  Press(Key::kHome);
  driver->SetClipboard("123456");
  Press(Key::kCharacter, kCtrl, U'v');
  EXPECT_EQ(first.Text(), "12éé");
  EXPECT_EQ(first.Caret(), 2);
}

TEST_F(EditorTest, FilterKeepsOutOtherCharactersAlsoWhenPasted) {
  first.SetFilter("0123456789");
  FocusFirst();
  Type("1a2 -3");
  driver->SetClipboard("4b5");
  Press(Key::kCharacter, kCtrl, U'v');
  EXPECT_EQ(first.Text(), "12345");
}

TEST_F(EditorTest, TextSetByTheOwnerWinsWhileFocused) {
  FocusFirst();
  Type("abc");
  first.SetText("42");
  Frame();
  Type("7");
  EXPECT_EQ(first.Text(), "427");
}

// Characters ImGui's 16-bit editor cannot hold, and ones it holds but the
// kit cannot shape, stay as they were around every kind of edit; only their
// drawing falls back.
TEST_F(EditorTest, TextKeepsEveryCharacterThroughTypingDeletingAndPasting) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"emoji set by the program", "Cake \U0001F382 for table 4"},
      {"joined emoji and a flag", "\U0001F469\u200D\U0001F469\u200D\U0001F467 \U0001F1E9\U0001F1EA"},
      {"combining marks", "e\u0301clair, \u0061\u0308\u0323"},
      {"right-to-left letters", "\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 12"},
      {"private-use characters", "\uE000 icon \U000F0001"},
      {"a stray byte", "caf\xE9 \U0001F370"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    first.SetText(c.text);
    FocusFirst();
    Press(Key::kEnd);
    Type("!");
    EXPECT_EQ(first.Text(), c.text + "!");
    Press(Key::kBackspace);
    Press(Key::kHome);
    driver->SetClipboard("\u00BB\U0001F355");
    Press(Key::kCharacter, kCtrl, U'v');
    EXPECT_EQ(first.Text(), "\u00BB\U0001F355" + c.text);
    Press(Key::kBackspace);
    Press(Key::kBackspace);
    Press(Key::kEnd);
    Type("\U0001F370");
    EXPECT_EQ(first.Text(), c.text + "\U0001F370");
    Press(Key::kCharacter, kCtrl, U'a');
    Press(Key::kCharacter, kCtrl, U'x');
    EXPECT_EQ(first.Text(), "");
    EXPECT_EQ(driver->Clipboard(), c.text + "\U0001F370");
    Press(Key::kCharacter, kCtrl, U'v');
    EXPECT_EQ(first.Text(), c.text + "\U0001F370");
  }
  const auto texts = Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].text, "caf\uFFFD \uFFFD\uFFFD");
}

TEST_F(EditorTest, CopyAndCutGoToTheClipboard) {
  FocusFirst();
  Type("till");
  Press(Key::kCharacter, kCtrl, U'a');
  EXPECT_EQ(first.SelectionEnd() - first.SelectionStart(), 4);
  Press(Key::kCharacter, kCtrl, U'x');
  EXPECT_EQ(first.Text(), "");
  EXPECT_EQ(driver->Clipboard(), "till");
}

TEST_F(EditorTest, FocusFollowsPressesAndTab) {
  FocusFirst();
  Type("a");
  driver->Click({20, 65});
  Frame();
  Type("b");
  EXPECT_EQ(first.Text(), "a");
  EXPECT_EQ(second.Text(), "b");
  // A press on no area takes the focus away.
  driver->Click({390, 190});
  Frame();
  Type("c");
  EXPECT_EQ(second.Text(), "b");
  Press(Key::kTab);
  Type("d");
  EXPECT_EQ(first.Text(), "ad");
}

// What is typed right behind a click, before a frame has drawn, is the
// clicked editor's, wherever the focus was.
TEST_F(EditorTest, TypingInTheFrameOfAClickReachesTheClickedEditor) {
  for (bool firstFocused : {false, true}) {
    SCOPED_TRACE(firstFocused ? "from the other editor" : "from nothing focused");
    first.SetText("");
    second.SetText("");
    Frame();
    if (firstFocused) FocusFirst();
    driver->Click({20, 65});
    driver->Text("7");
    Frame();
    EXPECT_EQ(first.Text(), "");
    EXPECT_EQ(second.Text(), "7");
    driver->Click({390, 190});
    Frame();
  }
}

TEST_F(EditorTest, PressPlacesTheCaretAtTheNearestCharacter) {
  FocusFirst();
  Type("wide text");
  driver->Click({10, 15});
  Frame();
  EXPECT_EQ(first.Caret(), 0);
  Type("X");
  EXPECT_EQ(first.Text(), "Xwide text");
}

TEST_F(EditorTest, DrawsHintWhenEmptyAndCaretOnlyWhileFocusedWithoutAskingForFrames) {
  Frame();
  auto texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "Hint");
  EXPECT_EQ(texts[0].color.a, 187);
  const auto fills = [&] {
    return std::count_if(driver->Record().items.begin(), driver->Record().items.end(),
                         [](const DrawnItem& i) { return i.kind == DrawnItem::Kind::kFill; });
  };
  EXPECT_EQ(fills(), 0);
  driver->Click({20, 15});
  Frame();
  Type("x");
  EXPECT_EQ(fills(), 1);  // the caret
  EXPECT_TRUE(driver->Record().redraws.empty());
  EXPECT_FALSE(driver->NextFrame().has_value());
}

TEST_F(EditorTest, CentredTextSitsInTheMiddle) {
  first.SetAlignment(TextAlign::kMiddle);
  first.SetText("12");
  Frame();
  auto texts = Texts();
  ASSERT_FALSE(texts.empty());
  const Rect r = texts[0].rect;
  EXPECT_NEAR((r.x0 + r.x1) / 2, 10 + 150, 1);
}

// A figure typed into a box too narrow for it scrolls while typed; at rest it
// reads whole inside the box, smaller, from its first digit, whatever the
// alignment; a press on it places the caret where the smaller text shows it.
TEST_F(EditorTest, AFigureWiderThanItsBoxReadsWholeOnceTheFocusGoes) {
  constexpr int kBoxX = 10, kBoxWidth = 40;
  for (TextAlign align : {TextAlign::kStart, TextAlign::kEnd}) {
    SCOPED_TRACE(static_cast<int>(align));
    Editor narrow;
    narrow.SetAlignment(align);
    const auto frame = [&] {
      auto drawn = driver->Frame([&](Context& ctx) {
        Place(ctx, Constraints::Loose({kBoxWidth, 40}), {kBoxX, 10},
              [&](Context& c) { return narrow.Layout(c, DefaultEditorStyle(driver->theme(), &narrow)); });
      });
      ASSERT_TRUE(drawn) << drawn.error().Message();
    };
    frame();
    driver->Click({kBoxX + 5, 15});
    frame();
    driver->Text("1500.00");
    frame();
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_LT(Texts()[0].rect.x0, kBoxX) << "typed: scrolled to the caret";

    driver->Click({390, 190});
    frame();
    const std::vector<DrawnItem> texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "1500.00");
    EXPECT_GE(texts[0].rect.x0, kBoxX);
    EXPECT_LE(texts[0].rect.x1, kBoxX + kBoxWidth);
    EXPECT_GE(texts[0].rect.y0, 10);
    EXPECT_TRUE(texts[0].clip.x0 <= texts[0].rect.x0 && texts[0].rect.x1 <= texts[0].clip.x1) << "not cut";

    driver->Click({texts[0].rect.x0, 15});
    frame();
    EXPECT_EQ(narrow.Caret(), 0) << "the first digit, where it showed";
  }
}

// A press elsewhere takes the focus from the editor at once: what is typed
// after it, in the same batch of input, reaches no editor. It is the
// frame's stray input, which an owner may hand to an editor of its choice.
TEST_F(EditorTest, TypingAfterAPressElsewhereIsStrayUntilAnEditorAdoptsIt) {
  const auto typeAfterAPressOutside = [&](Editor* adopter) {
    FocusFirst();
    events.clear();
    otherEvents.clear();
    driver->Click({390, 190});
    driver->Text("40");
    driver->Key(Key::kEnter);
    std::vector<InputEvent> stray;
    auto drew = driver->Frame([&](Context& ctx) {
      stray = ctx.source.Stray();
      if (adopter != nullptr) ctx.source.Adopt(adopter);
      for (Editor* e : {&first, &second}) {
        Place(ctx, Constraints::Loose({300, 40}), {10, e == &first ? 10 : 60}, [&](Context& c) {
          for (EditorEvent ev : e->Events(c)) (e == &first ? events : otherEvents).push_back(ev.kind);
          return e->Layout(c, DefaultEditorStyle(driver->theme(), e));
        });
      }
    });
    ASSERT_TRUE(drew) << drew.error().Message();
    ASSERT_EQ(stray.size(), 2u);
    EXPECT_EQ(stray[0].text, "40");
    EXPECT_EQ(stray[1].key.key, Key::kEnter);
  };

  typeAfterAPressOutside(nullptr);
  EXPECT_EQ(first.Text(), "");
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(driver->Record().textInput.has_value()) << "no editor holds the focus";

  typeAfterAPressOutside(&second);
  EXPECT_EQ(first.Text(), "");
  EXPECT_EQ(second.Text(), "40");
  EXPECT_EQ(otherEvents, (std::vector<Kind>{Kind::kChange, Kind::kSubmit}));
}

}  // namespace
}  // namespace qb::toolkit
