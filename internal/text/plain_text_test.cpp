#include "internal/text/plain_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace qb::text {
namespace {

struct Case {
  std::string note;
  std::string want;
};

std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(PlainTextTest, TurnsMarkupIntoLinesAndBullets) {
  const Case cases[] = {
      {"<p>Hello</p><p>World</p>", "Hello\n\nWorld"},
      {"<ul><li>A</li><li>B</li></ul>", "• A\n• B"},
      {"Intro<li>A</li>", "Intro\n• A"},
      {"<ol><li><b>Extra</b> cheese</li><li>No <i>onions</i></li></ol>after", "• Extra cheese\n• No onions\n\nafter"},
      {"<div><p>Deep <span>in<em>side</em></span></p></div>tail", "Deep inside\n\ntail"},
      {"one<br>two<br/>three</br>four", "one\ntwo\nthree\nfour"},
      {"<h1>Title</h1><blockquote>quote</blockquote><pre>  code  </pre>", "Title\n\nquote\n\ncode"},
      {"<script>alert(1)</script>Hi", "Hi"},
      {"<style>p{}</style><noscript>no</noscript><template>t</template>Hi<!-- hidden -->", "Hi"},
      {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "ab\nc"},
      {"<unknown>kept</unknown> <svg><style>x</style><text>drawn</text></svg>", "kept drawn"},
      {"<p>unclosed<p>again", "unclosed\n\nagain"},
      {"<p></p><p></p><p>x</p>", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainText(c.note), c.want) << c.note;
}

TEST(PlainTextTest, DecodesEntitiesOnlyInHtml) {
  const Case cases[] = {
      {"Fish &amp; Chips", "Fish & Chips"},
      {"&#72;&#x69;&nbsp;there &lt;b&gt;", "Hi there <b>"},
      {"caf&eacute;", "café"},
      // Neither a tag nor an entity: plain text, kept as it came.
      {"a < b & c > d", "a < b & c > d"},
      {"AT&T; 3<4", "AT&T; 3<4"},
      {"&amp", "&amp"},
      {"&#;&#x;&;", "&#;&#x;&;"},
      {"5 <= 6", "5 <= 6"},
      // The first entity or tag makes the whole note HTML.
      {"a < b &amp; c", "a < b & c"},
      {"x<!---->y", "xy"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainText(c.note), c.want) << c.note;
}

TEST(PlainTextTest, NormalisesWhiteSpaceAndControls) {
  const Case cases[] = {
      {"", ""},
      {" \t\n\r\n \u3000", ""},
      {"  plain note  ", "plain note"},
      {"a\tb    c", "a b c"},
      {"one\n\n\n\n\n\ntwo", "one\n\ntwo"},
      {"one\r\ntwo\rthree", "one\ntwothree"},
      {"  line one  \n   line two\t", "line one\nline two"},
      {"bell\x07, nul\0 and del\x7f"s, "bell, nul and del"},
      {"no\u00A0break\u00A0\u00A0space", "no break space"},
      {"<p>  spaced \n\n\n\n text </p>  <p>\u00A0</p>\n\n", "spaced\n\ntext"},
      {"\u2003wide\u2003", "wide"},
      {"bad \xff byte", "bad \uFFFD byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainText(c.note), c.want) << c.note;
}

TEST(PlainTextTest, CutsAtOneThousandCharacters) {
  const std::string ellipsis = "\u2026";
  const Case cases[] = {
      {Repeat("a", 1000), Repeat("a", 1000)},
      {Repeat("a", 2000), Repeat("a", 1000) + ellipsis},
      // Characters, not bytes: 1001 two-byte letters.
      {Repeat("é", 1001), Repeat("é", 1000) + ellipsis},
      {Repeat("é", 1000), Repeat("é", 1000)},
      {Repeat("🧀", 1500), Repeat("🧀", 1000) + ellipsis},
      // The cut falls after a space, which the end trim removes.
      {Repeat("a", 999) + " " + Repeat("b", 50), Repeat("a", 999) + ellipsis},
      {"<p>" + Repeat("x", 1200) + "</p>", Repeat("x", 1000) + ellipsis},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainText(c.note), c.want) << c.note.substr(0, 20);
}

TEST(PlainTextTest, LongInputIsCutToValidUtf8BeforeParsing) {
  // A two-byte letter split by the 16384-byte cut disappears instead of
  // turning into a replacement character.
  std::string note = "x" + Repeat(" ", 16382) + "é";
  EXPECT_EQ(PlainText(note), "x");
  EXPECT_EQ(PlainText(note.substr(0, 16382) + "é"), "x é");
  // Tags past the cut do not make the note HTML.
  std::string spaced = Repeat("a ", 8192) + "&amp;";
  EXPECT_EQ(PlainText(spaced), Repeat("a ", 499) + "a" + "\u2026");
  // Nesting as deep as the input allows is walked without recursion.
  EXPECT_EQ(PlainText(Repeat("<div>", 3276) + "deep"), "deep");
}

}  // namespace
}  // namespace qb::text
