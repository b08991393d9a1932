/*
 * Checks Quote on raw strings, where each backslash in the expected text is literal; in the last
 * case "(" survives between two escaped stray bytes.
 */
#include "internal/utf8/quote.h"

#include <gtest/gtest.h>

namespace qb::utf8 {
namespace {

TEST(Quote, EscapesWhatWouldMakeTheTextAmbiguous) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"p1", R"("p1")"},
      {R"(say "hi" \ )", R"("say \"hi\" \\ ")"},
      {"a\tb\nc\r\x01\x7f", R"("a\tb\nc\r\x01\x7f")"},
      {"café", R"("café")"},
      {"bad\xC3(\xFF", R"("bad\xc3(\xff")"},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(Quote(text), quoted) << text;
}

}  // namespace
}  // namespace qb::utf8
