#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/toolkit/frame/draw_record.h"

// Reading the texts a frame drew, for the screen's tests.
namespace qb::incoming::testing {

// The texts in drawing order.
inline std::vector<std::string> DrawnTexts(const toolkit::DrawRecord& record) {
  std::vector<std::string> texts;
  for (const toolkit::DrawnItem& item : record.items) {
    if (item.kind == toolkit::DrawnItem::Kind::kText) texts.push_back(item.text);
  }
  return texts;
}

// The middle of the first text that reads so; none when none does.
inline std::optional<toolkit::Point> TextMiddle(const toolkit::DrawRecord& record, std::string_view text) {
  for (const toolkit::DrawnItem& item : record.items) {
    if (item.kind == toolkit::DrawnItem::Kind::kText && item.text == text) {
      return toolkit::Point{(item.rect.x0 + item.rect.x1) / 2, (item.rect.y0 + item.rect.y1) / 2};
    }
  }
  return std::nullopt;
}

}  // namespace qb::incoming::testing
