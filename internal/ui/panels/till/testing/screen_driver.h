#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/error.h"
#include "internal/ui/toolkit/frame/draw_record.h"
#include "internal/ui/toolkit/testing/headless.h"

// Drives a screen through a headless driver as staff would: by the texts it
// draws, clicking them and typing into the fields under their captions.
namespace qb::till_panel::testing {

class ScreenDriver {
 public:
  using Layout = std::function<void(toolkit::Context&)>;

  ScreenDriver(toolkit::testing::Headless& driver, Layout layout) : driver_(driver), layout_(std::move(layout)) {}

  [[nodiscard]] Status Frame() {
    auto frame = driver_.Frame([&](toolkit::Context& ctx) { layout_(ctx); });
    if (!frame) return Fail(frame.error());
    return Ok();
  }

  std::vector<toolkit::DrawnItem> TextItems() const {
    std::vector<toolkit::DrawnItem> texts;
    for (const toolkit::DrawnItem& item : driver_.Record().items) {
      if (item.kind == toolkit::DrawnItem::Kind::kText) texts.push_back(item);
    }
    return texts;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const toolkit::DrawnItem& item : TextItems()) texts.push_back(item.text);
    return texts;
  }
  bool Shows(std::string_view text) const {
    const auto texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // The last text drawn so.
  std::optional<toolkit::DrawnItem> Drawn(std::string_view text) const {
    std::optional<toolkit::DrawnItem> found;
    for (const toolkit::DrawnItem& item : TextItems()) {
      if (item.text == text) found = item;
    }
    return found;
  }

  // Clicks the last text drawn so (a form's button comes after its heading)
  // and draws the frame that takes the click.
  [[nodiscard]] Status Click(std::string_view text) {
    const std::optional<toolkit::DrawnItem> item = Drawn(text);
    if (!item) return Fail("no text " + std::string(text));
    driver_.Click(Middle(item->rect));
    return Frame();
  }

  // Replaces the text of the field under the caption `label`.
  [[nodiscard]] Status Type(std::string_view label, const std::string& text) {
    const std::optional<toolkit::DrawnItem> caption = Drawn(label);
    if (!caption) return Fail("no field " + std::string(label));
    const toolkit::RecordedArea* box = nullptr;
    for (const auto& area : driver_.Record().areas) {
      if (area.role == toolkit::Role::kTextField && area.rect.y0 >= caption->rect.y0 &&
          (box == nullptr || area.rect.y0 < box->rect.y0)) {
        box = &area;
      }
    }
    if (box == nullptr) return Fail("no editor under " + std::string(label));
    driver_.Click(Middle(box->rect));
    if (auto focused = Frame(); !focused) return focused;
    driver_.Key(toolkit::Key::kCharacter, toolkit::kCtrl, U'a');
    if (auto selected = Frame(); !selected) return selected;
    driver_.Key(toolkit::Key::kBackspace);
    if (auto emptied = Frame(); !emptied) return emptied;
    if (text.empty()) return Ok();
    driver_.Text(text);
    return Frame();
  }

 private:
  static toolkit::Point Middle(toolkit::Rect r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }

  toolkit::testing::Headless& driver_;
  Layout layout_;
};

}  // namespace qb::till_panel::testing
