/*
 * Chooses faces for font keys, tracks the fonts and characters that labels need, and bakes them
 * into one ImGui atlas. A lookup marks unseen characters in a set shared by all fonts and queues a
 * missing font, handing back the closest baked one meanwhile. A rebuild then bakes old and queued
 * fonts together with the whole set, so font pointers from before it are no longer valid. Keys
 * match by pixel size, weight and stack, with the default stack counted as body.
 */
#include "internal/ui/toolkit/font_registry.h"

#include <imgui.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <cstdlib>

#include "internal/utf8/utf8.h"

namespace qb::toolkit {
namespace {

constexpr FontKey kFirstFont{FontStack::kDefault, Weight::kNormal, 16};

const std::vector<Face>& StackFaces(const FontFaces& faces, FontStack stack) {
  switch (stack) {
    case FontStack::kHeading: return faces.heading;
    case FontStack::kMono: return faces.mono;
    default: return faces.body;
  }
}

// The default face is the body stack's, so both bake the same font.
FontStack Canonical(FontStack stack) { return stack == FontStack::kDefault ? FontStack::kBody : stack; }

bool SameFace(FontKey a, FontKey b) { return Canonical(a.stack) == Canonical(b.stack) && a.weight == b.weight; }

// Equal distances keep the face listed first: for 500 among 400 and 600, both 100 away, the
// earlier one wins. An empty list gives null.
const Face* NearestWeight(const std::vector<Face>& list, Weight weight) {
  const Face* best = nullptr;
  for (const Face& f : list) {
    int d = std::abs(static_cast<int>(f.weight) - static_cast<int>(weight));
    if (best == nullptr || d < std::abs(static_cast<int>(best->weight) - static_cast<int>(weight))) best = &f;
  }
  return best;
}

// The ranges ImGui reads: pairs of first and last character, then 0.
void AppendRanges(const std::bitset<0x10000>& chars, std::uint32_t from, std::uint32_t to,
                  std::vector<std::uint16_t>& out) {
  // The end of the span is exclusive. With 0x20..0x7E and 0x2026 set, this appends 0x20, 0x7E,
  // 0x2026, 0x2026 and the closing 0; with nothing set only the 0, which ArrowsFor recognises by a
  // size below 2.
  for (std::uint32_t c = from; c < to;) {
    if (!chars.test(c)) {
      ++c;
      continue;
    }
    std::uint32_t first = c;
    while (c < to && chars.test(c)) ++c;
    out.push_back(static_cast<std::uint16_t>(first));
    out.push_back(static_cast<std::uint16_t>(c - 1));
  }
  out.push_back(0);
}

}  // namespace

// Keeps only a reference to the faces, so they must outlive the registry.
FontRegistry::FontRegistry(const FontFaces& faces) : faces_(faces), atlas_(std::make_unique<ImFontAtlas>()) {
  for (char16_t c = 0x20; c < 0x7F; ++c) chars_.set(c);
  chars_.set(0xFFFD);  // the fallback glyph
  chars_.set(0x2026);  // "…" of cut texts
  wanted_.push_back(kFirstFont);
}

// Defined here because deleting the atlas needs the complete ImFontAtlas, which the header only
// declares.
FontRegistry::~FontRegistry() = default;

void FontRegistry::Want(FontKey key) {
  auto same = [&](FontKey k) { return k.px == key.px && SameFace(k, key); };
  const bool baked = std::any_of(baked_.begin(), baked_.end(), [&](const Baked& b) { return same(b.key); });
  if (!baked && std::none_of(wanted_.begin(), wanted_.end(), same)) {
    wanted_.push_back({Canonical(key.stack), key.weight, key.px});
  }
  pending_ = true;
}

void FontRegistry::Preload(std::span<const FontKey> keys, std::span<const CharRange> characters) {
  for (FontKey key : keys) Want(key);
  for (CharRange range : characters) {
    // The counter is wider than char16_t so that a range ending at 0xFFFF terminates instead of
    // wrapping to 0.
    for (char32_t c = range.first; c <= range.last; ++c) chars_.set(c);
  }
  pending_ = true;
}

const Face* FontRegistry::PrimaryFor(FontKey key) const {
  return NearestWeight(StackFaces(faces_, key.stack), key.weight);
}

const Face* FontRegistry::ArrowsFor(FontKey key) const {
  if (Canonical(key.stack) != FontStack::kBody || arrowRanges_.size() < 2) return nullptr;
  return NearestWeight(faces_.bodyArrows, key.weight);
}

// The right face beats the right size: for body bold at 20, a baked body bold at 14 wins over
// heading bold at 20. Otherwise the smaller size difference wins, then the earlier bake. Null
// while nothing is baked.
ImFont* FontRegistry::Nearest(FontKey key) const {
  const Baked* best = nullptr;
  for (const Baked& b : baked_) {
    bool same = SameFace(b.key, key);
    bool bestSame = best != nullptr && SameFace(best->key, key);
    if (best == nullptr || (same && !bestSame) ||
        (same == bestSame && std::abs(b.key.px - key.px) < std::abs(best->key.px - key.px))) {
      best = &b;
    }
  }
  return best ? best->font : nullptr;
}

FontUse FontRegistry::Use(FontKey key, std::string_view text) {
  bool complete = true;
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    char32_t c = byte;
    if (byte < 0x80) {
      ++i;
    } else {
      c = utf8::NextRune(text, i);
    }
    // The bitset ends at 0xFFFF and test() throws past it, so higher characters are passed over.
    if (c < 0x10000 && !chars_.test(c)) {
      chars_.set(c);
      complete = false;
    }
  }
  for (const Baked& b : baked_) {
    if (b.key.px == key.px && SameFace(b.key, key)) {
      // The font exists but lacks a glyph; Want is not called on this path, so the rebuild is
      // requested here.
      if (!complete) pending_ = true;
      return {b.font, complete};
    }
  }
  Want(key);
  return {Nearest(key), false};
}

Result<bool> FontRegistry::Rebuild() {
  if (!pending_) return false;
  std::vector<FontKey> keys;
  for (const Baked& b : baked_) keys.push_back(b.key);
  keys.insert(keys.end(), wanted_.begin(), wanted_.end());

  ranges_.clear();
  // Starts at 1 because a 0 inside the list would end it.
  AppendRanges(chars_, 1, 0x10000, ranges_);
  arrowRanges_.clear();
  AppendRanges(chars_, 0x2190, 0x2200, arrowRanges_);
  // Taken only once ranges_ is complete, since growing the vector could move its data. The cast
  // relies on ImWchar being 16 bits wide, ImGui's default.
  const auto* ranges = reinterpret_cast<const ImWchar*>(ranges_.data());

  // Rebuilt in place: the ImGui context keeps the atlas by address.
  ImFontAtlas* atlas = atlas_.get();
  atlas->Clear();
  // These font pointers died with the atlas contents. A failure below leaves wanted_ and pending_
  // as they were, so the next call tries the queued fonts again.
  baked_.clear();
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  std::vector<Baked> baked;
  for (FontKey key : keys) {
    const Face* primary = PrimaryFor(key);
    if (primary == nullptr) return Fail("font stack has no face");
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    auto add = [&](std::span<const std::byte> data, const ImWchar* only = nullptr) {
      ImFont* added = atlas->AddFontFromMemoryTTF(const_cast<std::byte*>(data.data()), static_cast<int>(data.size()),
                                                  static_cast<float>(key.px), &cfg, only ? only : ranges);
      // The atlas copies data it does not own into every font; the faces
      // outlive it, so each font reads the one embedded copy instead.
      ImFontConfig& kept = atlas->ConfigData.back();
      if (kept.FontData != data.data()) {
        IM_FREE(kept.FontData);
        kept.FontData = const_cast<std::byte*>(data.data());
        kept.FontDataOwnedByAtlas = false;
      }
      return added;
    };
    ImFont* font = add(primary->data);
    // From here each added face joins the font begun by the primary one and supplies only glyphs
    // still missing, so the order primary, arrows, fallbacks is the order of preference.
    cfg.MergeMode = true;
    if (const Face* arrows = ArrowsFor(key)) add(arrows->data, reinterpret_cast<const ImWchar*>(arrowRanges_.data()));
    for (std::span<const std::byte> fallback : faces_.fallbacks) add(fallback);
    baked.push_back({key, font});
  }
  if (!atlas->Build()) return Fail("build font atlas");
  baked_ = std::move(baked);
  wanted_.clear();
  pending_ = false;
  ++rebuilds_;
  return true;
}

}  // namespace qb::toolkit
