/*
 * Turns what frames lack into a new atlas in three steps. Use and Preload note missing characters
 * in chars_ and missing fonts in wanted_ and raise pending_; Rebuild bakes the old fonts plus the
 * wanted ones; Install swaps the result into current_. A background bake sits in next_ between two
 * calls of Rebuild: one starts it, a later one collects it. Atlases are not extended in place, so
 * each bake covers everything asked for so far.
 */
#include "internal/ui/toolkit/text/font_registry.h"

#include <imgui.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "internal/ui/toolkit/text/font_bake_cache.h"
#include "internal/utf8/utf8.h"

namespace qb::toolkit {
namespace {

// Wanted from the start, so that the first atlas has a font for Nearest to fall back on.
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

// Picks the face with the smallest weight difference; on a tie the earlier one in the list stays.
// Null only for an empty list.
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
  // `to` is exclusive. With A, B and D set, the output is 0x41, 0x42, 0x44, 0x44, 0. The counter
  // has 32 bits so that it can reach 0x10000 instead of wrapping to 0.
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
  // Written even when no character was found, so an empty list has size 1.
  out.push_back(0);
}

const Face* PrimaryFor(const FontFaces& faces, FontKey key) {
  return NearestWeight(StackFaces(faces, key.stack), key.weight);
}

}  // namespace

// One atlas with the fonts baked into it and the character ranges its
// fonts keep pointers into. Only a renderer changes it once baked (its
// texture id), so registries whose frames no renderer draws may share it.
struct FontBake {
  struct Baked {
    FontKey key{};
    ImFont* font = nullptr;
  };
  ImFontAtlas atlas;
  std::vector<Baked> baked;
  std::bitset<0x10000> chars;
  std::vector<std::uint16_t> ranges;
  std::vector<std::uint16_t> arrowRanges;  // the arrows among them
};

FontRegistry::FontRegistry(const FontFaces& faces, FontBaking baking, FontBakeCache* cache)
    : faces_(faces), baking_(baking), cache_(cache), current_(std::make_shared<FontBake>()) {
  for (char16_t c = 0x20; c < 0x7F; ++c) chars_.set(c);
  chars_.set(0xFFFD);  // the fallback glyph
  chars_.set(0x2026);  // "…" of cut texts
  wanted_.push_back(kFirstFont);
}

// A running bake still reads the faces and the cache, so it has to end first.
FontRegistry::~FontRegistry() { AwaitBake(); }

ImFontAtlas* FontRegistry::Atlas() { return &current_->atlas; }
std::size_t FontRegistry::BakedCount() const { return current_->baked.size(); }

// Leaves the future valid: Baking() stays true until Rebuild takes the result.
void FontRegistry::AwaitBake() const {
  if (next_.valid()) next_.wait();
}

// Fonts stay in wanted_ while their bake runs, so a label that asks again in each frame neither
// queues a duplicate nor raises pending_ for another bake.
void FontRegistry::Want(FontKey key) {
  auto same = [&](FontKey k) { return k.px == key.px && SameFace(k, key); };
  const auto& baked = current_->baked;
  if (std::any_of(baked.begin(), baked.end(), [&](const FontBake::Baked& b) { return same(b.key); }) ||
      std::any_of(wanted_.begin(), wanted_.end(), same)) return;
  wanted_.push_back({Canonical(key.stack), key.weight, key.px});
  pending_ = true;
}

void FontRegistry::Preload(std::span<const FontKey> keys, std::span<const CharRange> characters) {
  for (FontKey key : keys) Want(key);
  for (CharRange range : characters) {
    // The 32-bit counter lets a range that ends at U+FFFF finish; a 16-bit one would wrap and loop
    // forever.
    for (char32_t c = range.first; c <= range.last; ++c) chars_.set(c);
  }
  pending_ = true;
}

// The right face at any size beats another face, and only then does the pixel distance count. For
// heading bold 22, a baked heading bold 40 wins over a body font at 20. Null only while nothing is
// baked.
ImFont* FontRegistry::Nearest(FontKey key) const {
  const FontBake::Baked* best = nullptr;
  for (const FontBake::Baked& b : current_->baked) {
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
    // Completeness is judged by the atlas in use, but a bake is asked for only if chars_ lacks the
    // character too. One that is already being baked thus makes the text inexact without starting
    // a second bake.
    if (c >= 0x10000 || current_->chars.test(c)) continue;
    complete = false;
    if (!chars_.test(c)) {
      chars_.set(c);
      pending_ = true;
    }
  }
  for (const FontBake::Baked& b : current_->baked) {
    if (b.key.px == key.px && SameFace(b.key, key)) return {b.font, complete};
  }
  Want(key);
  return {Nearest(key), false};
}

Result<bool> FontRegistry::Rebuild(const std::function<void()>& baked) {
  if (next_.valid()) {
    // Only polls, so a frame does not wait for the baking thread. Taking the result empties next_;
    // whatever was noted meanwhile has left pending_ set and goes into the next bake.
    if (next_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    return Install(next_.get());
  }
  if (!pending_) return false;
  std::vector<FontKey> keys;
  for (const FontBake::Baked& b : current_->baked) keys.push_back(b.key);
  keys.insert(keys.end(), wanted_.begin(), wanted_.end());
  // Cleared before the bake starts, so that notes made by frames during a background bake raise it
  // again. A failed bake is likewise not repeated until something new is noted.
  pending_ = false;
  if (baking_ == FontBaking::kBetweenFrames || current_->baked.empty()) {
    return Install(BakeOrReuse(faces_, std::move(keys), chars_, cache_));
  }
  // ImGui's allocator counts allocations in the current context; that count
  // is the only state the bake shares with the UI thread.
  next_ = std::async(std::launch::async, [&faces = faces_, keys = std::move(keys), chars = chars_, cache = cache_, baked] {
    // Works on copies of the keys and characters, since frames go on adding to the registry's own.
    auto bake = BakeOrReuse(faces, keys, chars, cache);
    // Runs after a failed bake as well; the error comes out of a later Rebuild.
    if (baked) baked();
    return bake;
  });
  return false;
}

Result<bool> FontRegistry::Install(Result<std::shared_ptr<FontBake>> bake) {
  if (!bake) return Fail(bake.error());
  // Drops this registry's share of the old atlas, and with it possibly the fonts Use has handed
  // out, hence the swap between frames.
  current_ = std::move(*bake);
  // Removes only what this atlas contains. Fonts first wanted during a background bake stay for
  // the next one.
  std::erase_if(wanted_, [&](FontKey w) {
    return std::any_of(current_->baked.begin(), current_->baked.end(), [&](const FontBake::Baked& b) { return b.key == w; });
  });
  ++rebuilds_;
  return true;
}

Result<std::shared_ptr<FontBake>> FontRegistry::BakeOrReuse(const FontFaces& faces, std::vector<FontKey> keys,
                                                             const Chars& chars, FontBakeCache* cache) {
  if (cache == nullptr) return BakeAtlas(faces, std::move(keys), chars);
  if (std::shared_ptr<FontBake> baked = cache->Find(faces, keys, chars)) return baked;
  // The keys are copied here because Keep needs them afterwards. Failed bakes are not kept.
  auto bake = BakeAtlas(faces, keys, chars);
  if (bake) cache->Keep(faces, keys, chars, *bake);
  return bake;
}

Result<std::shared_ptr<FontBake>> FontRegistry::BakeAtlas(const FontFaces& faces, std::vector<FontKey> keys,
                                                           const Chars& chars) {
  auto bake = std::make_shared<FontBake>();
  bake->chars = chars;
  // Starts at 1 because a 0 would end the list for ImGui.
  AppendRanges(chars, 1, 0x10000, bake->ranges);
  AppendRanges(chars, 0x2190, 0x2200, bake->arrowRanges);
  // Taken once both vectors are filled: ImGui keeps these pointers, and a later push_back could
  // move the data.
  const auto* ranges = reinterpret_cast<const ImWchar*>(bake->ranges.data());
  const auto* arrowRanges = reinterpret_cast<const ImWchar*>(bake->arrowRanges.data());
  const bool anyArrow = bake->arrowRanges.size() > 1;

  ImFontAtlas* atlas = &bake->atlas;
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  for (FontKey key : keys) {
    const Face* primary = PrimaryFor(faces, key);
    if (primary == nullptr) return Fail("font stack has no face");
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    auto add = [&](std::span<const std::byte> data, const ImWchar* only) {
      ImFont* added = atlas->AddFontFromMemoryTTF(const_cast<std::byte*>(data.data()), static_cast<int>(data.size()),
                                                  static_cast<float>(key.px), &cfg, only);
      // The atlas copies data it does not own into every font; the faces
      // outlive it, so each font reads the one embedded copy instead.
      ImFontConfig& kept = atlas->ConfigData.back();
      if (kept.FontData != static_cast<const void*>(data.data())) {
        IM_FREE(kept.FontData);
        kept.FontData = const_cast<std::byte*>(data.data());
        // Without this the atlas would free the face data when it is destroyed.
        kept.FontDataOwnedByAtlas = false;
      }
      return added;
    };
    ImFont* font = add(primary->data, ranges);
    // From here on each face adds to the font just created instead of starting a new one. A glyph
    // already present is not replaced, so the order decides: primary face, arrows, then fallbacks.
    cfg.MergeMode = true;
    if (Canonical(key.stack) == FontStack::kBody && anyArrow) {
      if (const Face* arrows = NearestWeight(faces.bodyArrows, key.weight)) add(arrows->data, arrowRanges);
    }
    for (std::span<const std::byte> fallback : faces.fallbacks) add(fallback, ranges);
    bake->baked.push_back({key, font});
  }
  if (!atlas->Build()) return Fail("build font atlas");
  // The renderer's upload reads RGBA; converting here keeps it off the frame.
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // The atlas holds on to the converted pixels; the local pointer and sizes are not needed.
  atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
  return bake;
}

}  // namespace qb::toolkit
