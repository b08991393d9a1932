/*
 * Pins the writer's output byte for byte, compact and indented. Some tests build a document call
 * by call; others parse a text and pass its root through Raw or RawCompact, placed between other
 * values so that commas, indentation and the state after the call are checked too. Each output is
 * taken once from a fresh writer, as Take moves the text out.
 */
#include "internal/jsonx/writer.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/jsonx/document.h"

namespace qb::jsonx {
namespace {

TEST(WriterTest, EscapesStringsAsThePeersDo) {
  struct Case {
    std::string_view text;
    std::string_view json;
  };
  const Case cases[] = {
      {"plain é€😀/", "\"plain é€😀/\""},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string_view("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"</x>&", R"("\u003c/x\u003e\u0026")"},
      {"\u2028\u2029", R"("\u2028\u2029")"},
      {"bad\xC3(\xE2\x82\xFF", R"("bad\ufffd(\ufffd\ufffd\ufffd")"},  // stray bytes
      {"\uFFFD", "\"\uFFFD\""},           // a well-formed U+FFFD stays
  };
  for (const Case& c : cases) {
    Writer w;
    w.String(c.text);
    EXPECT_EQ(w.Take(), c.json) << c.json;
  }
}

TEST(WriterTest, SeparatesMembersAndItems) {
  Writer w;
  w.BeginObject();
  w.Key("a<");
  w.Int(-7);
  w.Key("list");
  w.BeginArray();
  w.Bool(true);
  w.Null();
  w.BeginObject();
  w.EndObject();
  w.BeginArray();
  w.EndArray();
  w.String("x");
  w.EndArray();
  w.Key("b");
  w.Bool(false);
  w.EndObject();
  EXPECT_EQ(w.Take(), R"({"a\u003c":-7,"list":[true,null,{},[],"x"],"b":false})");
}

TEST(WriterTest, RawWritesAParsedValueCompactly) {
  struct Case {
    std::string_view json;
    std::string_view written;
  };
  const Case cases[] = {
      {" { \"a\" : [ 1 , 2.50 ,1e400, -0 ] ,\n\t\"b\":{ } } ", R"({"a":[1,2.50,1e400,-0],"b":{}})"},
      {R"("  keep  spaces  ")", R"("  keep  spaces  ")"},
      {R"(["\u00e9\/\"  \\", "\\"])", R"(["\u00e9\/\"  \\","\\"])"},
      {"\"<a & b>\u2028\u2029\"", R"("\u003ca \u0026 b\u003e\u2028\u2029")"},
      {"\"x\xFF\"", "\"x\uFFFD\""},
      {"null", "null"},
  };
  for (const Case& c : cases) {
    Result<Document> doc = Parse(c.json);
    ASSERT_TRUE(doc) << c.json;
    Writer w;
    // The array and the 1 after the value check the commas as well: Raw has to count as an item
    // for ",1" to follow.
    w.BeginArray();
    w.Raw(doc->Root());
    w.Int(1);
    w.EndArray();
    EXPECT_EQ(w.Take(), "[" + std::string(c.written) + ",1]") << c.json;
  }
}

TEST(WriterTest, IndentedPutsEachMemberAndItemOnItsOwnLine) {
  Writer w("  ");
  w.BeginArray();
  w.BeginObject();
  w.Key("a<");
  w.Int(-7);
  w.Key("empty");
  w.BeginArray();
  w.EndArray();
  w.Key("list");
  w.BeginArray();
  w.String("x&\u2028");
  w.BeginObject();
  w.EndObject();
  w.EndArray();
  w.EndObject();
  w.Null();
  w.EndArray();
  // A closing bracket sits one level shallower than its items: the items of "list" are at three
  // levels, its ] at two.
  EXPECT_EQ(w.Take(),
            "[\n"
            "  {\n"
            "    \"a\\u003c\": -7,\n"
            "    \"empty\": [],\n"
            "    \"list\": [\n"
            "      \"x\\u0026\\u2028\",\n"
            "      {}\n"
            "    ]\n"
            "  },\n"
            "  null\n"
            "]");
}

TEST(WriterTest, IndentedRawIsLaidOutWithTheRest) {
  struct Case {
    std::string_view json;
    std::string_view written;  // as the value of member "v" at depth 1
  };
  // An array and an object are open when Raw runs, so it starts at depth 2: the value's members
  // get 3 * 2 = 6 spaces and its closing brace 4. The last case puts brackets, a comma and an
  // escaped quote inside a string, where they must not change the layout.
  const Case cases[] = {
      {"7", "7"},
      {" { } ", "{}"},
      {"[ ]", "[]"},
      {R"({"z":1,"a":[12.50, 1e400,{"k":"<&>"}],"e":{}})",
       "{\n"
       "      \"z\": 1,\n"
       "      \"a\": [\n"
       "        12.50,\n"
       "        1e400,\n"
       "        {\n"
       "          \"k\": \"\\u003c\\u0026\\u003e\"\n"
       "        }\n"
       "      ],\n"
       "      \"e\": {}\n"
       "    }"},
      {"\"a , b : [ { \\\" \u2029\"", "\"a , b : [ { \\\" \\u2029\""},
  };
  for (const Case& c : cases) {
    Result<Document> doc = Parse(c.json);
    ASSERT_TRUE(doc) << c.json;
    Writer w("  ");
    w.BeginArray();
    w.BeginObject();
    w.Key("v");
    w.Raw(doc->Root());
    w.Key("n");
    w.Int(1);
    w.EndObject();
    w.EndArray();
    EXPECT_EQ(w.Take(), "[\n  {\n    \"v\": " + std::string(c.written) + ",\n    \"n\": 1\n  }\n]") << c.json;
  }
}

TEST(WriterTest, IndentedRawCompactStaysOnItsLine) {
  Result<Document> doc = Parse(R"({ "z" : 1, "a" : [12.50, {"k":"<&>"}], "e" : {} })");
  ASSERT_TRUE(doc);
  Writer w("  ");
  w.BeginObject();
  w.Key("v");
  // The compact layout holds for this value alone: no space follows the colons inside it, while
  // "n" still starts an indented line.
  w.RawCompact(doc->Root());
  w.Key("n");
  w.Int(1);
  w.EndObject();
  EXPECT_EQ(w.Take(), "{\n  \"v\": {\"z\":1,\"a\":[12.50,{\"k\":\"\\u003c\\u0026\\u003e\"}],\"e\":{}},\n  \"n\": 1\n}");
}

TEST(WriterTest, TextObjectLeavesOutOnlyEmptyOptionalMembers) {
  EXPECT_EQ(TextObject({}), "{}");
  // The empty id is not optional, so it is written; notes is both empty and optional and goes
  // without leaving a comma.
  EXPECT_EQ(TextObject({{"id", ""}, {"notes", "", true}, {"amount", "1.00", true}, {"q", "a\"b"}}),
            R"({"id":"","amount":"1.00","q":"a\"b"})");
}

}  // namespace
}  // namespace qb::jsonx
