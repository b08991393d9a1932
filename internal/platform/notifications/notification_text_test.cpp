/*
 * Runs text through the two cleaning functions and compares exact results, mainly at the byte
 * limit and around control characters.
 */
#include "internal/platform/notifications/notification_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qb::notifications {
namespace {

using namespace std::string_literals;

TEST(NotificationTextTest, BodiesAreEscapedCleanedAndBounded) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string body;
  };
  // In the escape sequence only the escape byte is a control, so "[31m" stays. At limit 4, "caf"
  // takes 3 bytes and the 2-byte "é" no longer fits. At limit 7, "a " and the 5-byte entity fit
  // exactly.
  const Case cases[] = {
      {"#A12  ·  Ada", 100, "#A12  ·  Ada"},
      {"<a href=\"https://x.test\">Ada</a> & <img src=\"y.png\">", 100,
       "&lt;a href=\"https://x.test\"&gt;Ada&lt;/a&gt; &amp; &lt;img src=\"y.png\"&gt;"},
      {"Ada\0 Lovelace"s, 100, "Ada Lovelace"},
      {"line one\nline\ttwo\r\x1b[31m\x7f\xc2\x85", 100, "line one\nline two[31m"},
      {"bad \xff byte", 100, "bad \xef\xbf\xbd byte"},
      {"café crème", 4, "caf"},   // never half a character
      {"a & b", 5, "a "},         // never half an entity
      {"a & b", 7, "a &amp;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MarkupBody(c.text, c.limit), c.body) << c.text;
  }
}

TEST(NotificationTextTest, TitlesKeepTheirCharactersButLoseControls) {
  EXPECT_EQ(PlainField("2 New Incoming Orders · <b>Web</b>", kMaxTitleBytes), "2 New Incoming Orders · <b>Web</b>");
  // The s suffix keeps the text after the NUL, which a plain literal would end at.
  EXPECT_EQ(PlainField("New\0Order"s, kMaxTitleBytes), "NewOrder");
  EXPECT_EQ(PlainField(std::string(1000, 'x'), kMaxTitleBytes).size(), kMaxTitleBytes);
}

}  // namespace
}  // namespace qb::notifications
