/*
 * Pins down what Parse keeps of a text, what it refuses and what its errors may say. The tests of
 * kept values go through MustParse and compare Raw, the text a value was written as, with the
 * decoded value. The tests of refusals and limits call Parse directly and look at the message or
 * the byte offset the error carries. Nesting is tried at the deepest level that fits and one
 * beyond it, and the release of the deepest tree runs on a small stack.
 */
#include "internal/jsonx/document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

namespace qb::jsonx {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A refused text is recorded as a failure and replaced by a null document, so the calling test
// goes on with something it can read instead of touching an empty result.
Document MustParse(std::string_view json) {
  Result<Document> doc = Parse(json);
  if (!doc) ADD_FAILURE() << json << ": " << doc.error().Message();
  return doc ? std::move(*doc) : std::move(*Parse("null"));
}

// Runs `work` on a thread with a stack of `bytes`, as small as a worker's may be.
void OnStackOf(std::size_t bytes, std::function<void()> work) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  // pthread_create takes a plain function pointer, so the lambda captures nothing and gets `work`
  // by address. That address stays valid because the join below comes before this function
  // returns.
  const int made = pthread_create(
      &thread, &attr, [](void* run) -> void* { (*static_cast<std::function<void()>*>(run))(); return nullptr; }, &work);
  // The attributes are needed only to create the thread, so they are released before the check
  // below can return early.
  pthread_attr_destroy(&attr);
  ASSERT_EQ(made, 0);
  pthread_join(thread, nullptr);
}

TEST(ParseTest, KeepsEveryNumberAsWritten) {
  for (const std::string literal :
       {"0", "-0", "0.10", "12.50", "-0.0", "1e400", "-1E-400", "1.5e+3", "9223372036854775808",
        "-9223372036854775809", "123456789012345678901234567890.000000000000000000001"}) {
    // At the top level the text ends right after the number; in containers a
    // delimiter or white space does.
    for (const std::string& json : {literal, "[" + literal + "," + literal + "]",
                                   "{\"n\" : " + literal + " , \"m\":" + literal + "}"}) {
      const Document doc = MustParse(json);
      const Value& root = doc.Root();
      // Finds the number in each of the three shapes: the root itself when it has neither items
      // nor members, the second member of the object, or the second item of the array. Taking the
      // second one also shows that the text of the first ended at the right byte.
      const Value& number = root.Items().empty() && root.Members().empty() ? root
                            : root.Items().empty()                          ? root.Members()[1].value
                                                                            : root.Items()[1];
      EXPECT_EQ(number.AsLiteralNumber().value_or("?"), literal) << json;
      EXPECT_EQ(number.Raw(), literal) << json;
    }
  }
}

TEST(ParseTest, HandsBackSubDocumentsExactlyAsWritten) {
  const std::string_view json =
      "\xEF\xBB\xBF {\"job\": {\"id\" : \"j-1\",\n \"lines\":[ 1 , 2.50,\"x\\u00e9\\\"]\"],"
      "\"empty\":{ }} , \"n\":null,\"t\":true, \"s\":\"a\\\\\"}\t";
  const Document doc = MustParse(json);
  const Value& root = doc.Root();
  // The root begins after the three bytes of the mark and one space, which makes 4, and one tab
  // follows it, so its length is the size less 5.
  EXPECT_EQ(root.Raw(), std::string_view(json).substr(4, json.size() - 5));

  struct Case {
    std::string_view name;
    std::string_view raw;
  };
  // White space inside a container belongs to its raw text, while the space around a value does
  // not. The escaped quote and the bracket inside the string of "job" must not end anything early.
  const Case cases[] = {
      {"job", "{\"id\" : \"j-1\",\n \"lines\":[ 1 , 2.50,\"x\\u00e9\\\"]\"],\"empty\":{ }}"},
      {"n", "null"},
      {"t", "true"},
      {"s", "\"a\\\\\""},
  };
  for (const Case& c : cases) {
    const Value* member = root.Find(c.name);
    ASSERT_NE(member, nullptr) << c.name;
    EXPECT_EQ(member->Raw(), c.raw) << c.name;
  }

  // A sub-document reads again as the same values.
  const Value& lines = root.Find("job")->Find("lines")->Items().at(2);
  EXPECT_EQ(lines.Raw(), "\"x\\u00e9\\\"]\"");
  // Raw keeps the escapes as written; AsText gives the characters they stand for.
  EXPECT_EQ(lines.AsText().value(), "xé\"]");
  // Parse makes its own copy of the text, so the second document does not depend on the first.
  const Document again = MustParse(root.Find("job")->Raw());
  EXPECT_EQ(again.Root().Raw(), root.Find("job")->Raw());
  EXPECT_EQ(again.Root().Find("empty")->Raw(), "{ }");
  EXPECT_EQ(again.Root().Find("lines")->Items().at(1).AsLiteralNumber().value(), "2.50");
}

TEST(ParseTest, KeepsMembersInOrderWithRepeats) {
  const Document doc = MustParse(R"({"b":1,"a":2,"b":3})");
  std::vector<std::string> seen;
  // Both members named "b" must show up, each with its own value and in its own place.
  for (const Member& m : doc.Root().Members()) seen.push_back(m.key + "=" + std::string(m.value.Raw()));
  EXPECT_EQ(seen, (std::vector<std::string>{"b=1", "a=2", "b=3"}));
}

TEST(ParseTest, ReadsIllFormedUTF8AsReplacementCharacters) {
  const Document doc = MustParse("{\"k\xFF\":\"x\xE2\x82y\xC0\"}");
  const Member& member = doc.Root().Members().at(0);
  EXPECT_EQ(member.key, "k\uFFFD");
  // The two bytes of the cut-off sequence E2 82 give one replacement character each, and the lone
  // C0 gives a third.
  EXPECT_EQ(member.value.AsText().value(), "x\uFFFD\uFFFDy\uFFFD");
  // Raw views point into the repaired copy Parse holds, not into the caller's bytes, so the
  // replacements show here too.
  EXPECT_EQ(member.value.Raw(), "\"x\uFFFD\uFFFDy\uFFFD\"");
}

TEST(ParseTest, RefusesMalformedInput) {
  struct Case {
    std::string_view json;
    std::string_view error;  // a part of the message
  };
  // The last case is well-formed JSON but lies beyond the range of a long double, about 1e4932, so
  // the scan of the number fails and not the grammar.
  const Case cases[] = {
      {"", "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input"},
      {" \n", "parse error at line 2, column 1"},
      {"{", "parse error"},
      {"[1,]", "parse error"},
      {"{\"a\":1,}", "parse error"},
      {"{\"a\" 1}", "parse error"},
      {"{'a':1}", "parse error"},
      {"{1:1}", "parse error"},
      {"\"abc", "parse error"},
      {"\"\\x\"", "parse error"},
      {"\"a\x01\"", "parse error"},
      {"nul", "parse error"},
      {"01", "parse error"},
      {"1.", "parse error"},
      {"-", "parse error"},
      {"+1", "parse error"},
      {"[1] x", "parse error"},
      {"1 2", "parse error"},
      {"NaN", "parse error"},
      {"1e5000", "number overflow"},
  };
  for (const Case& c : cases) {
    Result<Document> doc = Parse(c.json);
    ASSERT_FALSE(doc) << c.json;
    EXPECT_THAT(doc.error().Message(), HasSubstr(c.error)) << c.json;
  }
}

TEST(ParseTest, ARefusalNeverQuotesTheTextItStoppedIn) {
  struct Case {
    std::string_view json;
    std::string_view error;  // the whole message
  };
  // Columns count from 1, and the end of the input counts as one more column: the first text has
  // 32 bytes, so the missing quote is reported at column 33. The third text contains words that
  // read like part of a parser message, and they must not appear in the error either.
  const Case cases[] = {
      {R"({"refresh_token":"AMf-vBx0secret)",
       "parse error at line 1, column 33: syntax error while parsing value - invalid string: missing closing quote"},
      {"{\"token\":\"AMf-secret\x01\"}",
       "parse error at line 1, column 21: syntax error while parsing value - invalid string: control character "
       "U+0001 (SOH) must be escaped to \\u0001"},
      {"[\"AMf-secret'; expected end of input",
       "parse error at line 1, column 37: syntax error while parsing value - invalid string: missing closing quote"},
      {"1e999999999999", "number overflow"},
  };
  for (const Case& c : cases) {
    Result<Document> doc = Parse(c.json);
    ASSERT_FALSE(doc) << c.json;
    EXPECT_EQ(doc.error().Message(), c.error);
    EXPECT_THAT(doc.error().Message(), Not(HasSubstr("secret")));
  }
}

TEST(ParseTest, BoundsNesting) {
  // Even levels are arrays and odd levels are objects, so a depth of 2 gives [{"k":0}]. The
  // closing loop runs from the innermost level outwards to mirror the opening one.
  const auto nested = [](std::size_t depth) {
    std::string json;
    for (std::size_t i = 0; i < depth; ++i) json += i % 2 ? "{\"k\":" : "[";
    json += "0";
    for (std::size_t i = depth; i-- > 0;) json += i % 2 ? "}" : "]";
    return json;
  };
  Result<Document> deepest = Parse(nested(10000));
  ASSERT_TRUE(deepest) << deepest.error().Message();
  // Level 0 is an array, level 1 an object and level 2 an array again, which holds the one item
  // that continues the chain.
  EXPECT_EQ(deepest->Root().Items().at(0).Find("k")->Items().size(), 1u);
  // Going takes no more stack than a flat document's.
  OnStackOf(128 * 1024, [&] { Result<Document> released = std::move(deepest); });

  Result<Document> deeper = Parse(nested(10001));
  ASSERT_FALSE(deeper);
  EXPECT_EQ(deeper.error().Message(), "exceeded max depth");
}

TEST(ParseTest, BoundsTheValuesItBuilds) {
  struct Case {
    std::string json;
    std::size_t max_values;
    bool fits;
  };
  // Containers count as values and keys do not: [1,2,3] needs 4, the array and its three numbers.
  // The nested text needs 6: two objects, one array, the 1, the null and the empty string.
  for (const Case& c : std::vector<Case>{{"7", 1, true},
                                         {"7", 0, false},
                                         {"[1,2,3]", 4, true},
                                         {"[1,2,3]", 3, false},
                                         {R"({"a":[1,{"b":null}],"c":""})", 6, true},
                                         {R"({"a":[1,{"b":null}],"c":""})", 5, false},
                                         {"[[],[],[]]", 3, false}}) {
    SCOPED_TRACE(c.json + " within " + std::to_string(c.max_values));
    Result<Document> doc = Parse(c.json, {.max_values = c.max_values});
    ASSERT_EQ(doc.has_value(), c.fits);
    if (!c.fits) {
      EXPECT_EQ(doc.error().Message(), "more than " + std::to_string(c.max_values) + " values");
      EXPECT_TRUE(ParseErrorOffset(doc.error()));
    }
  }
}

TEST(ParseTest, ARefusalTellsWhereItStopped) {
  // Byte 4 is the bracket that stands where a value was due.
  EXPECT_EQ(ParseErrorOffset(Parse("[1,]").error()), 4u);
  // The nine bytes up to the colon are fine, so the parser stops at byte 10, the "s". Wrapping the
  // error must keep the offset it carries.
  EXPECT_EQ(ParseErrorOffset(Parse(R"({"token":secret})").error().Wrapped("read row")), 10u);
  EXPECT_EQ(ParseErrorOffset(Error("not from the parser")), std::nullopt);
}

}  // namespace
}  // namespace qb::jsonx
