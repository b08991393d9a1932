#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/print/render/face.h"

namespace qb::print {

// The lines of a text wrapped to `width` pixels: a text that is only white
// space gives none; CR LF counts as LF, every LF starts a paragraph, and a
// paragraph without words gives one empty line.
std::vector<std::string> wrapTextMode(const Face& face, std::string_view text, int width,
                                      bool break_words);

// The lines of one paragraph: its words, joined by one space, fill lines
// greedily while their advance with kerning fits the width. With
// `break_words`, a word wider than the width is split between grapheme
// clusters over as many lines as it needs, its last part staying open for
// the next word; without it such a word stands alone on a line that is too
// wide. A paragraph without words gives no lines.
std::vector<std::string> wrapLineMode(const Face& face, std::string_view paragraph, int width,
                                      bool break_words);

// n × the line height; 0 for n of 0 or less.
int textHeight(const Face& face, int lines);

// The largest advance among the lines, rounded up to whole pixels.
int maxLineWidth(const Face& face, const std::vector<std::string>& lines);

}  // namespace qb::print
