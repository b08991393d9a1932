#include "internal/modules/print/render/grapheme.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

#include "internal/utf8/utf8.h"

namespace qb::print {

std::vector<std::string_view> graphemeClusters(std::string_view text) {
  std::vector<std::string_view> clusters;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_SUCCESS(status)) breaks->setText(utext, status);
  if (U_FAILURE(status)) {
    // Without the segmentation data every code point stands alone, which
    // still splits the text, only less kindly.
    utext_close(utext);
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t start = i;
      utf8::NextRune(text, i);
      clusters.push_back(text.substr(start, i - start));
    }
    return clusters;
  }
  // On UTF-8 text the boundaries are byte offsets.
  for (int32_t start = breaks->first(), end = breaks->next(); end != icu::BreakIterator::DONE;
       start = end, end = breaks->next()) {
    clusters.push_back(text.substr(static_cast<std::size_t>(start),
                                   static_cast<std::size_t>(end - start)));
  }
  utext_close(utext);
  return clusters;
}

}  // namespace qb::print
