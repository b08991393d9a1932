#pragma once

// A hardware screen in a headless frame, worked as staff would: by the texts
// it draws, clicking them and typing into its editors.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/shell/window/panel.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/frame/draw_record.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::hardware::testing {

// Mixed into a screen's fixture, which points `shown_` at its screen and
// hands it the two runners.
class PanelHands {
 protected:
  // Runs what the screen started, and what that started, until nothing is held.
  void RunTasks() {
    while (tasks_.Held() + writes_.Held() > 0) {
      tasks_.RunAll();
      writes_.RunAll();
    }
  }
  void Frame() {
    ASSERT_NE(shown_, nullptr);
    auto drawn = host_->Frame([&](toolkit::Context& ctx) { shown_->Layout(ctx, host_->theme()); });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  std::vector<toolkit::DrawnItem> Texts(std::string_view text) const {
    std::vector<toolkit::DrawnItem> found;
    for (const auto& item : host_->Record().items) {
      if (item.kind == toolkit::DrawnItem::Kind::kText && item.text == text) found.push_back(item);
    }
    return found;
  }
  bool Shows(std::string_view text) const { return !Texts(text).empty(); }
  // Clicks the text and draws the frame that takes the click.
  void Click(std::string_view text) {
    auto found = Texts(text);
    ASSERT_FALSE(found.empty()) << "no text " << text;
    host_->Click(Middle(found.front().rect));
    Frame();
  }
  // Focuses the empty field through the hint it shows and types.
  void Type(std::string_view hint, std::string text) {
    Click(hint);
    host_->Text(std::move(text));
    Frame();
  }
  // Replaces the text of the editor on the row of `label`.
  void Replace(std::string_view label, std::string text) {
    auto found = Texts(label);
    ASSERT_FALSE(found.empty()) << "no row " << label;
    const int row = Middle(found.front().rect).y;
    for (const auto& area : host_->Record().areas) {
      if (area.role != toolkit::Role::kTextField || area.rect.y0 > row || area.rect.y1 < row) continue;
      host_->Click(Middle(area.rect));
      Frame();
      host_->Key(toolkit::Key::kCharacter, toolkit::kCtrl, U'a');
      Frame();
      host_->Key(toolkit::Key::kBackspace);
      Frame();
      if (text.empty()) return;
      host_->Text(std::move(text));
      Frame();
      return;
    }
    FAIL() << "no editor on the row " << label;
  }

  std::unique_ptr<toolkit::testing::Headless> host_ = toolkit::testing::Headless::New({.sizeDp = {1000, 1200}});
  shell::Panel* shown_ = nullptr;
  shell::testing::HeldTasks tasks_;   // the screen's background work
  shell::testing::HeldTasks writes_;  // its configuration writes

 private:
  static toolkit::Point Middle(const toolkit::Rect& rect) { return {(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2}; }
};

}  // namespace qb::hardware::testing
