/*
 * Breaks text into lines for a pixel width and measures the result. Text is cut at line feeds
 * first, then each paragraph is filled greedily, word by word. Widths stay in 64ths of a pixel
 * while lines are compared and are rounded up only in the final measurement.
 */
#include "internal/modules/print/render/text_layout.h"

#include <algorithm>

#include "internal/modules/print/render/grapheme.h"
#include "internal/utf8/white_space.h"

namespace qb::print {

std::vector<std::string> wrapTextMode(const Face& face, std::string_view text, int width,
                                      bool break_words) {
  std::vector<std::string> lines;
  // Blank text gives no lines at all, unlike a blank line within a text.
  if (utf8::TrimWhiteSpace(text).empty()) return lines;
  std::string normalised;
  normalised.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a carriage return only in front of a line feed; a lone one stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normalised.push_back(text[i]);
  }
  std::string_view rest = normalised;
  while (true) {
    const std::size_t end = rest.find('\n');
    std::vector<std::string> wrapped =
        wrapLineMode(face, rest.substr(0, end), width, break_words);
    // Keeps blank lines: "a\n\nb" gives three lines, and "a\n" gives two.
    if (wrapped.empty()) wrapped.emplace_back();
    std::move(wrapped.begin(), wrapped.end(), std::back_inserter(lines));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string> wrapLineMode(const Face& face, std::string_view paragraph, int width,
                                      bool break_words) {
  const std::int64_t limit = static_cast<std::int64_t>(width) * 64;
  auto fits = [&](std::string_view text) { return face.Measure(text) <= limit; };

  std::vector<std::string> lines;
  std::string current;
  for (std::string_view word : utf8::SplitWords(paragraph)) {
    // A word too wide for a line of its own starts on a new line and is cut between grapheme
    // clusters, so a letter keeps its combining accents.
    if (break_words && !fits(word)) {
      if (!current.empty()) lines.push_back(std::move(current));
      current.clear();
      for (std::string_view cluster : graphemeClusters(word)) {
        std::string longer = current;
        longer.append(cluster);
        // A single cluster wider than the limit is still placed, so no empty line comes out.
        if (!current.empty() && !fits(longer)) {
          lines.push_back(std::move(current));
          current.assign(cluster);
        } else {
          current = std::move(longer);
        }
      }
      // The word's last piece stays in `current`, and the next word may join it.
      continue;
    }
    if (current.empty()) {
      current.assign(word);
      continue;
    }
    // Words are rejoined with one space, whatever white space stood between them.
    std::string joined = current;
    joined.push_back(' ');
    joined.append(word);
    if (fits(joined)) {
      current = std::move(joined);
    } else {
      lines.push_back(std::move(current));
      // Without `break_words` this word may itself exceed the width; callers find out through
      // maxLineWidth.
      current.assign(word);
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

int textHeight(const Face& face, int lines) {
  return lines <= 0 ? 0 : lines * face.LineHeight();
}

// Rounded up so that a fraction counts against the width: 641 64ths are 11 pixels. No lines give
// 0.
int maxLineWidth(const Face& face, const std::vector<std::string>& lines) {
  std::int64_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, face.Measure(line));
  return static_cast<int>(ceilPixels(widest));
}

}  // namespace qb::print
