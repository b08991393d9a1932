#pragma once

#include <imgui.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "internal/base/error.h"
#include "internal/ui/toolkit/frame/draw_record.h"
#include "internal/ui/toolkit/frame/icon_mesh.h"
#include "internal/ui/toolkit/frame/ring_mesh.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "internal/ui/toolkit/text/font_registry.h"

namespace qb::bench {

// A screen's frame drawn straight into ImGui's draw list from the record
// the screen's own frame left: every shape and text at its place, under its
// clip, with nothing laid out, formatted or looked up. The floor a screen's
// frame is measured against. A stroke's record keeps only its bounds: it is
// replayed as one segment across them, of its width.
class DrawReplay {
 public:
  explicit DrawReplay(toolkit::DrawRecord record) : record_(std::move(record)) {
    for (const toolkit::DrawnItem& item : record_.items) {
      if (item.kind != toolkit::DrawnItem::Kind::kText) {
        fontSlots_.push_back(0);
        continue;
      }
      std::size_t slot = 0;
      while (slot < fonts_.size() && !(fonts_[slot] == item.font)) ++slot;
      if (slot == fonts_.size()) fonts_.push_back(item.font);
      fontSlots_.push_back(slot);
    }
  }

  // One headless frame of the replay, on the driver whose fonts the screen
  // drew with.
  [[nodiscard]] Status Frame(toolkit::testing::Headless& driver) const {
    auto drawn = driver.Frame([&](toolkit::Context&) { Draw(driver.Fonts(), ImGui::GetBackgroundDrawList()); });
    if (!drawn) return Fail(drawn.error());
    return Ok();
  }

 private:
  static ImVec2 Vec(int x, int y) { return {static_cast<float>(x), static_cast<float>(y)}; }
  static ImU32 Col(toolkit::Color c) { return IM_COL32(c.r, c.g, c.b, c.a); }

  void Draw(toolkit::FontRegistry& registry, ImDrawList* list) const {
    std::vector<ImFont*> fonts;
    fonts.reserve(fonts_.size());
    for (const toolkit::FontKey& key : fonts_) fonts.push_back(registry.Use(key, "").font);
    bool clipped = false;
    toolkit::Rect clip{};
    for (std::size_t i = 0; i < record_.items.size(); ++i) {
      const toolkit::DrawnItem& item = record_.items[i];
      if (!clipped || !(item.clip == clip)) {
        if (clipped) list->PopClipRect();
        clip = item.clip;
        clipped = true;
        list->PushClipRect(Vec(clip.x0, clip.y0), Vec(clip.x1, clip.y1), false);
      }
      const toolkit::Rect& r = item.rect;
      switch (item.kind) {
        case toolkit::DrawnItem::Kind::kFill: list->AddRectFilled(Vec(r.x0, r.y0), Vec(r.x1, r.y1), Col(item.color)); break;
        case toolkit::DrawnItem::Kind::kRoundedFill:
          list->AddRectFilled(Vec(r.x0, r.y0), Vec(r.x1, r.y1), Col(item.color), item.radius);
          break;
        case toolkit::DrawnItem::Kind::kRing: toolkit::AddRingBand(list, r, item.radius, item.width, Col(item.color)); break;
        case toolkit::DrawnItem::Kind::kStroke:
          list->AddLine(Vec(r.x0, r.y0), Vec(r.x1, r.y1), Col(item.color), item.width);
          break;
        case toolkit::DrawnItem::Kind::kText:
          list->AddText(fonts[fontSlots_[i]], static_cast<float>(item.font.px), Vec(r.x0, r.y0), Col(item.color),
                        item.text.data(), item.text.data() + item.text.size());
          break;
        case toolkit::DrawnItem::Kind::kIcon:
          toolkit::AddVectorIcon(list, *static_cast<const toolkit::VectorIcon*>(item.icon), r, Col(item.color));
          break;
        case toolkit::DrawnItem::Kind::kImage:
          list->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(item.texture)), Vec(r.x0, r.y0),
                         Vec(r.x1, r.y1));
          break;
      }
    }
    if (clipped) list->PopClipRect();
  }

  toolkit::DrawRecord record_;
  std::vector<toolkit::FontKey> fonts_;  // each font the record's texts use, once
  std::vector<std::size_t> fontSlots_;   // per item, a text's font's place in fonts_
};

}  // namespace qb::bench
