/*
 * Checks that the fonts come from the program's own data, that a broken font is named in the
 * error, and that faces keep their size limits, rounding and kerning. The definitions of fopen,
 * fopen64 and FT_New_Face here take the place of the library ones for the calls that bind to them
 * and feed one process-wide counter, which the test that reads it first sets to zero. The FaceTest
 * cases share a single renderer.
 */
#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "internal/modules/print/render/fonts.h"
#include "internal/modules/print/render/renderer.h"
#include "internal/modules/print/render/text_draw.h"

// Every font file opened through FreeType's path API or through stdio while
// this binary runs is counted, to show that the renderer reads its fonts
// from the program's own data only.
namespace {
std::atomic<int> font_file_opens{0};

bool isFontPath(const char* path) {
  const std::string_view p = path == nullptr ? "" : path;
  return p.ends_with(".otf") || p.ends_with(".ttf") || p.ends_with(".ttc") || p.contains("/fonts/");
}

template <typename Fn>
FILE* forwardOpen(const char* name, const char* path, const char* mode) {
  // Counted before the call, so an attempt that fails counts too.
  if (isFontPath(path)) ++font_file_opens;
  // RTLD_NEXT looks past this binary's own definition, which would otherwise call itself.
  static auto real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
  return real(path, mode);
}
}  // namespace

extern "C" FILE* fopen(const char* path, const char* mode) {
  return forwardOpen<FILE* (*)(const char*, const char*)>("fopen", path, mode);
}
extern "C" FILE* fopen64(const char* path, const char* mode) {
  return forwardOpen<FILE* (*)(const char*, const char*)>("fopen64", path, mode);
}
// Counts whatever the path is and fails without opening anything, so code that needs it cannot
// pass unnoticed.
extern "C" FT_Error FT_New_Face(FT_Library, const char*, FT_Long, FT_Face*) {
  ++font_file_opens;
  return FT_Err_Cannot_Open_Resource;
}

namespace qb::print {
namespace {

TEST(FontsTest, TheThreeFontsAreCompiledIn) {
  const embed::FileTree& tree = EmbeddedFonts();
  EXPECT_EQ(tree.List(""),
            (std::vector<std::string>{"Inter-Bold.otf", "Inter-Regular.otf", "NotoSans-Regular.ttf"}));
  const FontFiles files = embeddedFontFiles();
  auto magic = [](std::span<const std::byte> data) {
    return std::string(reinterpret_cast<const char*>(data.data()), 4);
  };
  // OTTO marks an OpenType font with CFF outlines, and 0 1 0 0 one with TrueType outlines.
  EXPECT_EQ(magic(files.interRegular), "OTTO");
  EXPECT_EQ(magic(files.interBold), "OTTO");
  // The length is given because the first byte is zero, where a plain C string would end.
  EXPECT_EQ(magic(files.notoSans), std::string("\0\1\0\0", 4));
  for (auto data : {files.interRegular, files.interBold, files.notoSans}) EXPECT_GT(data.size(), 200'000u);
}

TEST(FontsTest, RendererReadsNoFontFile) {
  font_file_opens = 0;
  Result<std::shared_ptr<Renderer>> renderer = NewRenderer();
  ASSERT_TRUE(renderer) << renderer.error().Message();
  Image page = *Image::New(200, 50, kWhite);
  // Drawing as well as opening covers a read put off until a glyph is needed.
  for (Font font : {Font::kInterRegular, Font::kInterBold, Font::kNotoSans}) {
    Result<Face> face = (*renderer)->NewFace(font, 12, 203);
    ASSERT_TRUE(face) << face.error().Message();
    drawTextWithFallback(page, *face, nullptr, "Total 12,50", 5, 40);
  }
  EXPECT_EQ(page.At(0, 0), kWhite);
  EXPECT_EQ(font_file_opens.load(), 0);
}

TEST(FontsTest, ParseFailuresNameTheFirstBrokenFont) {
  const FontFiles good = embeddedFontFiles();
  const std::vector<std::byte> junk(64, std::byte{0x42});
  struct Case {
    FontFiles files;
    std::string prefix;
  };
  // The files are parsed in order and the first failure ends the loop, so the row with three
  // broken fonts names Inter-Regular.
  const Case cases[] = {
      {{junk, good.interBold, good.notoSans}, "load fonts: parse Inter-Regular: "},
      {{good.interRegular, junk, good.notoSans}, "load fonts: parse Inter-Bold: "},
      {{good.interRegular, good.interBold, {}}, "load fonts: parse NotoSans-Regular: "},
      {{junk, junk, junk}, "load fonts: parse Inter-Regular: "},
  };
  for (const Case& c : cases) {
    Result<std::shared_ptr<Renderer>> renderer = NewRendererWithFonts(c.files);
    ASSERT_FALSE(renderer) << c.prefix;
    EXPECT_TRUE(renderer.error().Message().starts_with(c.prefix)) << renderer.error().Message();
  }
}

class FaceTest : public ::testing::Test {
 protected:
  // Runs once for the suite, so the fonts are parsed once for its tests.
  static void SetUpTestSuite() { renderer_ = *NewRenderer(); }
  static std::shared_ptr<Renderer> renderer_;
};
std::shared_ptr<Renderer> FaceTest::renderer_;

TEST_F(FaceTest, ResolutionAndSizeBounds) {
  struct Case {
    double points;
    int dpi;
    std::string error;  // empty: accepted
  };
  // 0.1 pt at 72 dpi is 0.1 pixel, 6.4 in 26.6, and passes; 300 pt at 1200 dpi is 5000 pixels and
  // does not.
  const Case cases[] = {
      {10, 72, ""},
      {10, 1200, ""},
      {0.1, 72, ""},
      {10, 71, "resolution of 71 dpi is outside 72 to 1200 dpi"},
      {10, 1201, "resolution of 1201 dpi is outside 72 to 1200 dpi"},
      {0, 203, "font size 0 pt at 203 dpi is outside 1/64 to 4096 pixels per em"},
      {-5, 203, "font size -5 pt at 203 dpi is outside 1/64 to 4096 pixels per em"},
      {300, 1200, "font size 300 pt at 1200 dpi is outside 1/64 to 4096 pixels per em"},
      {std::nan(""), 203, "font size nan pt at 203 dpi is outside 1/64 to 4096 pixels per em"},
  };
  for (const Case& c : cases) {
    Result<Face> face = renderer_->NewFace(Font::kInterRegular, c.points, c.dpi);
    if (c.error.empty()) {
      EXPECT_TRUE(face) << c.points << " pt at " << c.dpi << ": " << face.error().Message();
    } else {
      // Ends the test before error() is asked of a result that holds a face.
      ASSERT_FALSE(face) << c.points << " pt at " << c.dpi;
      EXPECT_EQ(face.error().Message(), c.error);
    }
  }
}

TEST_F(FaceTest, MetricsRoundUpToWholePixels) {
  // 10 pt at 203 dpi is 28.19 pixels per em. Inter: 2816 units per em,
  // ascent 2728, descent 680, no line gap; Noto Sans: 1000, 1069, 293, 0.
  Face inter = *renderer_->NewFace(Font::kInterRegular, 10, 203);
  EXPECT_EQ(inter.LineHeight(), 35);  // 34.1 rounded up
  EXPECT_EQ(inter.Ascent(), 28);      // 27.3 rounded up
  Face noto = *renderer_->NewFace(Font::kNotoSans, 10, 203);
  // Ascent and descent are added before rounding: rounded apart they would give 31 + 9 = 40.
  EXPECT_EQ(noto.LineHeight(), 39);  // 38.4
  EXPECT_EQ(noto.Ascent(), 31);      // 30.1
}

TEST_F(FaceTest, AdvancesAndKerningAreWholePixels) {
  Face face = *renderer_->NewFace(Font::kInterRegular, 10, 203);
  for (char32_t c : {U'A', U'V', U'i', U'€'}) {
    const GlyphAdvance advance = face.Advance(c);
    EXPECT_TRUE(advance.found);
    EXPECT_GT(advance.advance, 0);
    // 64 units make one pixel, so a remainder would be a fraction of a pixel.
    EXPECT_EQ(advance.advance % 64, 0) << static_cast<int>(c);
  }
  // Inter kerns through its GPOS table.
  const std::int32_t kern = face.Kern(U'A', U'V');
  EXPECT_LT(kern, 0);
  EXPECT_EQ(kern % 64, 0);
  // One pair means one kerning value, negative here, so the text is narrower than its two
  // advances.
  EXPECT_EQ(face.Measure("AV"), face.Advance(U'A').advance + kern + face.Advance(U'V').advance);
  EXPECT_EQ(face.Kern(U'o', U'o'), 0);
  // A character Inter lacks measures as the missing-glyph box.
  const GlyphAdvance missing = face.Advance(U'\u0500');
  EXPECT_FALSE(missing.found);
  // This holds only while Inter lacks the second character too, so that both get the same box.
  EXPECT_EQ(missing.advance, face.Advance(U'\U0001F1E9').advance);
}

}  // namespace
}  // namespace qb::print
