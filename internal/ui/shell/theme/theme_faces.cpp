/*
 * Checks that the theme's font files can be opened by FreeType. ThemeFaceFiles pairs each file
 * with a readable name, and ParseFaceFiles opens the faces in each one, using the name to say
 * which font failed. Faces are closed again at once; this is a check, and no face is kept for
 * drawing.
 */
#include "internal/ui/shell/theme/theme_faces.h"

#include <fmt/format.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "internal/ui/toolkit/text/font_registry.h"

namespace qb::shell {
namespace {

using toolkit::Weight;

struct WeightName {
  Weight weight;
  std::string_view name;
};
constexpr WeightName kRegular{Weight::kNormal, "Regular"};
constexpr WeightName kMedium{Weight::kMedium, "Medium"};
constexpr WeightName kSemiBold{Weight::kSemiBold, "SemiBold"};
constexpr WeightName kBold{Weight::kBold, "Bold"};
constexpr WeightName kExtraBold{Weight::kExtraBold, "ExtraBold"};

// Takes the first face of each listed weight, in the order listed; a weight the stack lacks is
// skipped and is no error.
void AddFamily(std::vector<NamedFace>& out, std::string_view family, const std::vector<toolkit::Face>& stack,
               std::initializer_list<WeightName> weights) {
  for (const WeightName& w : weights) {
    auto face = std::ranges::find(stack, w.weight, &toolkit::Face::weight);
    if (face != stack.end()) out.push_back({fmt::format("{} {}", family, w.name), face->data});
  }
}

std::string FreeTypeError(FT_Error error) {
  // FreeType returns null here when built without its error texts; the code is then shown in hex,
  // so 2 reads "0x02".
  if (const char* text = FT_Error_String(error); text != nullptr) return text;
  return fmt::format("FreeType error {:#04x}", error);
}

struct LibraryDone {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};

// Opens face `index` of the file and closes it again; -1 only reads how
// many faces the file holds.
Result<FT_Long> OpenFace(FT_Library library, std::span<const std::byte> data, FT_Long index) {
  FT_Face face = nullptr;
  if (FT_Error error = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.data()),
                                          static_cast<FT_Long>(data.size()), index, &face);
      error != 0) {
    return Fail(FreeTypeError(error));
  }
  // Read before FT_Done_Face, which frees the face it is read from.
  const FT_Long count = face->num_faces;
  FT_Done_Face(face);
  return count;
}

}  // namespace

std::vector<NamedFace> ThemeFaceFiles(const toolkit::FontFaces& faces) {
  std::vector<NamedFace> out;
  AddFamily(out, "Public Sans", faces.body, {kRegular, kMedium, kSemiBold, kBold});
  AddFamily(out, "Schibsted Grotesk", faces.heading, {kRegular, kMedium, kSemiBold, kBold, kExtraBold});
  AddFamily(out, "JetBrains Mono", faces.mono, {kRegular, kMedium, kSemiBold, kBold});
  constexpr std::string_view kFallbacks[] = {"Noto Sans Regular", "Noto Sans Symbols", "Noto Sans Symbols 2",
                                             "Noto Sans Math"};
  // Names and fallbacks pair by position up to the shorter list: two fallbacks use the first two
  // names.
  for (std::size_t i = 0; i < std::min(std::size(kFallbacks), faces.fallbacks.size()); ++i) {
    out.push_back({std::string(kFallbacks[i]), faces.fallbacks[i]});
  }
  return out;
}

// Counts faces and not files, so a collection of three adds 3. The first failure ends the run and
// names its file.
Result<std::size_t> ParseFaceFiles(std::span<const NamedFace> files) {
  FT_Library raw = nullptr;
  if (FT_Error error = FT_Init_FreeType(&raw); error != 0) {
    return Fail(fmt::format("start FreeType: {}", FreeTypeError(error)));
  }
  // Closes the library on the failing returns as well; taken over only after FT_Init_FreeType has
  // succeeded.
  const std::unique_ptr<FT_LibraryRec_, LibraryDone> library(raw);
  std::size_t parsed = 0;
  for (const NamedFace& file : files) {
    const std::string step = fmt::format("parse {} font", file.name);
    Result<FT_Long> count = OpenFace(library.get(), file.data, -1);
    if (!count) return FailWrap(count.error(), step);
    // A collection can hold several faces, and the call with -1 gave just their number, so each is
    // opened in turn.
    for (FT_Long i = 0; i < *count; ++i) {
      if (Result<FT_Long> face = OpenFace(library.get(), file.data, i); !face) return FailWrap(face.error(), step);
      ++parsed;
    }
  }
  return parsed;
}

}  // namespace qb::shell
