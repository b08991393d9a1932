/*
 * Checks wrapping, size fitting and drawing of text with faces taken from one renderer that the
 * suite shares. Widths are mostly measured with the same face that is then wrapped or drawn, so
 * the layout tests compare lines and don't depend on fixed pixel numbers. The drawing tests render
 * onto small images and compare whole pages of pixels, or the bounds of the ink. The last test
 * runs wrapping and drawing together on several threads against the shared renderer.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "internal/modules/print/render/renderer.h"
#include "internal/modules/print/render/text_draw.h"
#include "internal/modules/print/render/text_layout.h"

namespace qb::print {
namespace {

using Lines = std::vector<std::string>;

// A count of 0 or less gives an empty string.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out.append(piece);
  return out;
}

// Nothing is put between the lines, so comparing the result with the source word shows that
// splitting neither lost nor added a byte.
std::string joined(const Lines& lines) {
  std::string out;
  for (const std::string& line : lines) out += line;
  return out;
}

class TextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { renderer_ = *NewRenderer(); }

  // The default 203 dpi is also what the size-fitting test hands to findBestFontSize, so that a
  // face made here at the found size wraps exactly as it did in the search.
  Face NewFace(Font font = Font::kInterRegular, double points = 10) const {
    return *renderer_->NewFace(font, points, 203);
  }
  // The smallest whole pixel width that still holds the text: wrapping at this width keeps it on
  // one line, and one pixel less forces a break.
  static int pixels(const Face& face, std::string_view text) {
    return static_cast<int>(ceilPixels(face.Measure(text)));
  }

  static std::shared_ptr<Renderer> renderer_;
};
std::shared_ptr<Renderer> TextTest::renderer_;

// No word here is wider than its line, so both values of break_words must give the same lines.
TEST_F(TextTest, WrapsParagraphsAndWords) {
  const Face face = NewFace();
  // Sits exactly on the limit: "alpha beta" fits at this width, while at one pixel less each word
  // gets its own line.
  const int two_words = pixels(face, "alpha beta");
  struct Case {
    std::string text;
    int width;
    Lines lines;
  };
  // The no-break space U+00A0 counts as white space, so the first text has no words and gives no
  // lines at all. "\nalpha\n" holds three paragraphs, and the two empty ones keep their lines
  // because the text as a whole has a word.
  const Case cases[] = {
      {" \t\r\n \u00a0", 500, {}},
      {"", 500, {}},
      {"alpha\n\nbeta", 500, {"alpha", "", "beta"}},
      {"\nalpha\n", 500, {"", "alpha", ""}},
      {"alpha\r\nbeta", 500, {"alpha", "beta"}},
      {"  alpha \t  beta  ", 500, {"alpha beta"}},
      {"alpha beta gamma", two_words, {"alpha beta", "gamma"}},
      {"alpha beta gamma", two_words - 1, {"alpha", "beta", "gamma"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrapTextMode(face, c.text, c.width, true), c.lines) << c.text;
    EXPECT_EQ(wrapTextMode(face, c.text, c.width, false), c.lines) << c.text;
  }
  // A single blank paragraph gives no lines at this level; it is wrapTextMode that turns it into
  // an empty line when other paragraphs have words.
  EXPECT_TRUE(wrapLineMode(face, " \t ", 500, true).empty());
}

TEST_F(TextTest, OverWideWordsSplitBetweenClustersOnlyWhenAsked) {
  const Face face = NewFace();
  const std::string word = "Supercalifragilisticexpialidocious";
  // Room for the first nine of the word's 34 letters, so the word needs several lines.
  const int width = pixels(face, "Supercali");

  // "to" stays alone on its line: an over-wide word starts on a new line and doesn't fill up the
  // one before it.
  const Lines broken = wrapTextMode(face, "to " + word + " ok", width, true);
  // Also makes sure that the iterator arithmetic below has lines to work on.
  ASSERT_GT(broken.size(), 3u);
  EXPECT_EQ(broken.front(), "to");
  // The pieces put together give the word back, each fits, and the last
  // piece takes the next word after a space.
  EXPECT_EQ(joined(Lines(broken.begin() + 1, broken.end())), word + " ok");
  // Measure counts in 1/64 pixel, so the pixel width is scaled to match: 100 pixels are 6400
  // units.
  for (const std::string& line : broken) EXPECT_LE(face.Measure(line), width * 64) << line;
  EXPECT_TRUE(broken.back().ends_with(" ok")) << broken.back();

  // Unbroken, the long word overflows a line of its own, and "ok" starts the next one because
  // nothing more fits beside it.
  EXPECT_EQ(wrapTextMode(face, "to " + word + " ok", width, false), (Lines{"to", word, "ok"}));
}

TEST_F(TextTest, SplittingKeepsGraphemeClustersWhole) {
  const Face face = NewFace();
  struct Case {
    std::string name;
    std::string cluster;  // repeated to make one over-wide word
  };
  const Case cases[] = {
      {"combining acute", "e\u0301"},
      {"two combining marks", "a\u0308\u0301"},
      {"flag", "\U0001F1E9\U0001F1EA"},  // regional indicators D and E
      {"family emoji", "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Twelve clusters without white space form one word, so each break has to come from splitting.
    const std::string word = repeat(c.cluster, 12);
    // Room for a little more than two clusters per line.
    const int width = pixels(face, c.cluster + c.cluster) + 2;
    const Lines lines = wrapTextMode(face, word, width, true);
    ASSERT_GT(lines.size(), 1u);
    EXPECT_EQ(joined(lines), word);
    for (const std::string& line : lines) {
      // The size check alone would accept a line shifted by part of a cluster, which the next
      // check rules out. The family emoji takes 18 bytes, so two of them make a line of 36; a
      // split after its first person would leave a line starting with a joiner.
      EXPECT_EQ(line.size() % c.cluster.size(), 0u) << line;
      EXPECT_TRUE(line.starts_with(c.cluster)) << line;
    }
  }
  // A single cluster wider than the line still stands on a line of its own.
  EXPECT_EQ(wrapTextMode(face, "W\u0301W\u0301", 1, true), (Lines{"W\u0301", "W\u0301"}));
}

TEST_F(TextTest, HeightsAndWidths) {
  const Face face = NewFace();
  // Counts of 0 or less must not give a negative height, which callers would use as an image size
  // or as spare room.
  EXPECT_EQ(textHeight(face, 0), 0);
  EXPECT_EQ(textHeight(face, -3), 0);
  EXPECT_EQ(textHeight(face, 1), face.LineHeight());
  EXPECT_EQ(textHeight(face, 4), 4 * face.LineHeight());

  // No lines have no widest one, so the width is 0; an empty line among others adds nothing
  // either.
  EXPECT_EQ(maxLineWidth(face, {}), 0);
  EXPECT_EQ(maxLineWidth(face, {"a", "alpha beta", ""}), pixels(face, "alpha beta"));
}

TEST_F(TextTest, BestFontSize) {
  const std::string text = "Fresh sourdough bread";
  const int width = 300, height = 80;
  Result<FittedText> fit =
      renderer_->findBestFontSize(Font::kInterBold, text, 203, width, height, 6, 48);
  ASSERT_TRUE(fit) << fit.error().Message();
  // States the fitting rule apart from the search: wrapped without breaking words, the widest line
  // must fit the width and all lines together the height.
  auto fits_at = [&](double size) {
    const Face face = NewFace(Font::kInterBold, size);
    const Lines lines = wrapTextMode(face, text, width, false);
    return maxLineWidth(face, lines) <= width && textHeight(face, static_cast<int>(lines.size())) <= height;
  };
  // Lying strictly inside the range shows that the search had both fitting and overflowing sizes
  // to choose between, and did not just return an end.
  EXPECT_GT(fit->size, 6);
  EXPECT_LT(fit->size, 48);
  EXPECT_TRUE(fits_at(fit->size));
  EXPECT_FALSE(fits_at(fit->size + 0.5));  // found to within half a point
  // The lines must belong to the size returned, not to some other size tried on the way.
  EXPECT_EQ(fit->lines, wrapTextMode(NewFace(Font::kInterBold, fit->size), text, width, false));

  // Fits at every size: just under the largest.
  Result<FittedText> roomy = renderer_->findBestFontSize(Font::kInterRegular, "Hi", 203, 2000, 2000, 6, 20);
  EXPECT_GT(roomy->size, 19.5);
  EXPECT_LE(roomy->size, 20);
  EXPECT_EQ(roomy->lines, Lines{"Hi"});

  // Fits at no size: the smallest, with the text wrapped at it.
  const std::string long_word = "Supercalifragilisticexpialidocious";
  // A box 40 pixels wide and 10 high can't hold the unbroken word even at 6 points, yet the call
  // succeeds and gives lines that overflow.
  Result<FittedText> cramped =
      renderer_->findBestFontSize(Font::kInterRegular, long_word + " bread", 203, 40, 10, 6, 20);
  EXPECT_EQ(cramped->size, 6);
  EXPECT_EQ(cramped->lines, (Lines{long_word, "bread"}));

  // No interval to search: the smallest size, fitting or not.
  EXPECT_EQ(renderer_->findBestFontSize(Font::kInterRegular, "Hi", 203, 2000, 2000, 8, 8.5)->size, 8);

  // A resolution out of range is an error, unlike a text that fits at no size.
  Result<FittedText> refused = renderer_->findBestFontSize(Font::kInterRegular, "Hi", 50, 100, 100, 6, 20);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "resolution of 50 dpi is outside 72 to 1200 dpi");
}

// The form of std::equal with both ends gives false for ranges of unequal length, where the
// three-iterator form would read past the shorter one.
bool samePixels(const Image& a, const Image& b) {
  return std::equal(a.Pixels().begin(), a.Pixels().end(), b.Pixels().begin(), b.Pixels().end());
}

// Meaningful only for pages that start out white, as white counts as no ink.
bool anyInk(const Image& image) {
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      if (image.At(x, y) != kWhite) return true;
    }
  }
  return false;
}

TEST_F(TextTest, DrawsMissingCharactersFromTheFallback) {
  const Face inter = NewFace();
  const Face noto = NewFace(Font::kNotoSans);
  // Page size and position are the same for each drawing, so equal pixels mean that the same
  // glyphs were drawn.
  auto draw = [](const Face& face, const Face* fallback, std::string_view text) {
    Image page = *Image::New(120, 50, kWhite);
    drawTextWithFallback(page, face, fallback, text, 10, 35);
    return page;
  };
  // U+0500 is in Noto Sans only; the combining acute is in both, but without
  // an advance of its own in Inter, so it comes from Noto Sans too.
  for (std::string_view text : {"\u0500", "\u0301"}) {
    const Image with_fallback = draw(inter, &noto, text);
    EXPECT_TRUE(anyInk(with_fallback));
    EXPECT_TRUE(samePixels(with_fallback, draw(noto, nullptr, text))) << text;
    // Inter alone must look different, otherwise the match with Noto Sans would prove nothing
    // about the fallback.
    EXPECT_FALSE(samePixels(with_fallback, draw(inter, nullptr, text))) << text;
  }
  // Characters that the main face has stay with it even when a fallback is given.
  EXPECT_TRUE(samePixels(draw(inter, &noto, "Ab"), draw(inter, nullptr, "Ab")));
}

// "AV" is a pair that fonts commonly kern; with kerning the V would move left and the pages would
// differ.
TEST_F(TextTest, DrawingMovesByAdvancesWithoutKerning) {
  const Face face = NewFace();
  Image together = *Image::New(120, 50, kWhite);
  drawTextWithFallback(together, face, nullptr, "AV", 10, 35);
  Image apart = *Image::New(120, 50, kWhite);
  drawTextWithFallback(apart, face, nullptr, "A", 10, 35);
  // Advances come in 1/64 pixel and positions are whole pixels, so an advance of 1280 moves the V
  // by 20.
  drawTextWithFallback(apart, face, nullptr, "V", 10 + face.Advance(U'A').advance / 64, 35);
  EXPECT_TRUE(samePixels(together, apart));
}

TEST_F(TextTest, DrawsInTheGivenColourInsideTheCanvas) {
  const Face face = NewFace(Font::kInterBold, 14);
  Image banner = *Image::New(200, 60, kBlack);
  // The canvas covers only the left half of the banner, and the text is far too long for it, so
  // clipping at x = 100 is put to work.
  Canvas area(banner, {0, 0, 100, 60});
  drawTextWithFallback(area, face, nullptr, "VOID VOID VOID", 5, 45, kWhite);
  bool white = false;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 200; ++x) {
      const Colour c = banner.At(x, y);
      // Smoothed edges of white on black may be grey, but they must have equal channels and stay
      // opaque.
      EXPECT_TRUE(c.r == c.g && c.g == c.b && c.a == 255);
      if (x >= 100) {
        EXPECT_EQ(c, kBlack) << x << "," << y;
      }
      // One fully white pixel is required, because a drawing that did nothing would pass the other
      // checks.
      white = white || c == kWhite;
    }
  }
  EXPECT_TRUE(white);
}

// The smallest rectangle holding every pixel that is not white.
Rect inkBox(const Image& image) {
  // Starts inside out, so that the first inked pixel sets all four sides. An image without ink
  // gives this inverted box back.
  Rect box{image.Width(), image.Height(), 0, 0};
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      if (image.At(x, y) == kWhite) continue;
      // The right and bottom sides are exclusive: a single inked pixel at (3, 5) gives {3, 5, 4,
      // 6}.
      box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
    }
  }
  return box;
}

TEST_F(TextTest, CentresBlocksOfLines) {
  const Face face = NewFace();
  const Face noto = NewFace(Font::kNotoSans);
  // The box leaves a margin on all sides of the 260 × 140 page, so misplaced text would show up in
  // the ink box.
  const int x = 20, y = 10, width = 200, height = 120;

  Image page = *Image::New(260, 140, kWhite);
  drawCentredText(page, face, &noto, {"HH", "HHHH"}, x, y, width, height);
  const Rect ink = inkBox(page);
  // Flat-bottomed capitals sit on their baselines: the block's last baseline
  // is half the spare height down, plus the ascent and one line.
  const int last_baseline = y + (height - 2 * face.LineHeight()) / 2 + face.Ascent() + face.LineHeight();
  // Being exclusive, y1 equals the baseline when the last inked row lies just above it. With a
  // line height of 34 and an ascent of 27 that would be 10 + 26 + 27 + 34 = 97.
  EXPECT_EQ(ink.y1, last_baseline);
  // The middle is expected at 20 + 100 = 120; two pixels are allowed for rounding and the blank
  // space at the sides of the letters.
  EXPECT_NEAR((ink.x0 + ink.x1) / 2.0, x + width / 2.0, 2);

  // A line wider than the box starts at the box's left side.
  Image wide = *Image::New(260, 140, kWhite);
  drawCentredText(wide, face, &noto, {"HHHHHHHHHHHH"}, x, y, 40, height);
  // Centring alone would give a start left of the box, since the spare width is negative; the few
  // pixels allowed to the right are the blank space before the first H.
  EXPECT_GE(inkBox(wide).x0, x);
  EXPECT_LE(inkBox(wide).x0, x + 3);

  Image blank = *Image::New(50, 50, kWhite);
  drawCentredText(blank, face, &noto, {}, 0, 0, 50, 50);
  EXPECT_FALSE(anyInk(blank));
}

TEST_F(TextTest, OneRendererServesConcurrentCallers) {
  // Mixes accented letters, a character for the fallback face, a word wider than the line and
  // pairs that may be kerned, to take the threads through many paths.
  const std::string text = "Grüße \u0500 Supercalifragilisticexpialidocious AV Wa 12,50 €";
  // Faces and page are made anew in each call, so the renderer is the only drawing state the
  // threads share.
  auto render = [&] {
    const Face face = NewFace(Font::kInterBold, 11);
    const Face noto = NewFace(Font::kNotoSans, 11);
    const Lines lines = wrapTextMode(face, text, 150, true);
    Image page = *Image::New(160, textHeight(face, static_cast<int>(lines.size())), kWhite);
    drawCentredText(page, face, &noto, lines, 0, 0, 160, page.Height());
    return page;
  };
  // The reference is drawn before a thread starts, so it can't suffer from a race.
  const Image expected = render();
  // All pages exist before the threads start: the vector must not grow while workers hold
  // references to its elements.
  std::vector<Image> pages(6, *Image::New(0, 0));
  {
    // A jthread joins when destroyed, so the end of this block waits for all workers before the
    // pages are compared.
    std::vector<std::jthread> workers;
    for (Image& page : pages) workers.emplace_back([&] { page = render(); });
  }
  for (const Image& page : pages) EXPECT_TRUE(samePixels(page, expected));
}

}  // namespace
}  // namespace qb::print
