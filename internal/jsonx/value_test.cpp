/*
 * Checks typed reads and key lookup on values that come from the real parser. Both tests run a
 * table of JSON texts: each is parsed, its root is read, and the outcome is compared with the
 * expected text. Successes and failures are turned into plain strings first, so that one column
 * can hold either a value or an error message. The document stays alive through each round, as the
 * values and views read belong to it.
 */
#include "internal/jsonx/value.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/jsonx/document.h"

namespace qb::jsonx {
namespace {

// The value read, or "error: <message>".
template <typename T>
std::string Outcome(const Result<T>& result) {
  if (!result) return "error: " + result.error().Message();
  // The branch is picked at compile time, as each result type needs its own conversion; what is
  // neither bool nor int64 is copied as text.
  if constexpr (std::is_same_v<T, bool>) {
    return *result ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return std::to_string(*result);
  } else {
    return std::string(*result);
  }
}

TEST(ValueTest, TypedReads) {
  struct Case {
    std::string_view json;
    std::string_view text, number, numberOrText, int64, boolean;
  };
  // Columns are filled by position: text, number, number or text, int64, boolean. The text "-0"
  // survives as a literal but becomes "0" as an integer. -9223372036854775809 lies one below the
  // int64 minimum, so its literal can be read but its integer can't.
  const Case cases[] = {
      {R"("12.50")", "12.50", "error: cannot read a string as a number", "12.50",
       "error: cannot read a string as an integer", "error: cannot read a string as a boolean"},
      {"12.50", "error: cannot read a number as text", "12.50", "12.50",
       "error: cannot read the number 12.50 as an integer", "error: cannot read a number as a boolean"},
      {"-0", "error: cannot read a number as text", "-0", "-0", "0",
       "error: cannot read a number as a boolean"},
      {"9223372036854775807", "error: cannot read a number as text", "9223372036854775807",
       "9223372036854775807", "9223372036854775807", "error: cannot read a number as a boolean"},
      {"-9223372036854775809", "error: cannot read a number as text", "-9223372036854775809",
       "-9223372036854775809", "error: cannot read the number -9223372036854775809 as an integer",
       "error: cannot read a number as a boolean"},
      {"1e2", "error: cannot read a number as text", "1e2", "1e2",
       "error: cannot read the number 1e2 as an integer", "error: cannot read a number as a boolean"},
      {"true", "error: cannot read a boolean as text", "error: cannot read a boolean as a number",
       "error: cannot read a boolean as a number or text", "error: cannot read a boolean as an integer",
       "true"},
      {"null", "error: cannot read null as text", "error: cannot read null as a number",
       "error: cannot read null as a number or text", "error: cannot read null as an integer",
       "error: cannot read null as a boolean"},
      {"[1]", "error: cannot read an array as text", "error: cannot read an array as a number",
       "error: cannot read an array as a number or text", "error: cannot read an array as an integer",
       "error: cannot read an array as a boolean"},
      {R"({"a":"1"})", "error: cannot read an object as text", "error: cannot read an object as a number",
       "error: cannot read an object as a number or text",
       "error: cannot read an object as an integer", "error: cannot read an object as a boolean"},
  };
  for (const Case& c : cases) {
    Result<Document> doc = Parse(c.json);
    // A text that fails to parse ends the test here, since Root() below needs a document; a failed
    // EXPECT lets the remaining reads run.
    ASSERT_TRUE(doc) << c.json;
    const Value& v = doc->Root();
    EXPECT_EQ(Outcome(v.AsText()), c.text) << c.json;
    EXPECT_EQ(Outcome(v.AsLiteralNumber()), c.number) << c.json;
    EXPECT_EQ(Outcome(v.AsLiteralNumberOrText()), c.numberOrText) << c.json;
    EXPECT_EQ(Outcome(v.AsInt64()), c.int64) << c.json;
    EXPECT_EQ(Outcome(v.AsBool()), c.boolean) << c.json;
  }
}

TEST(ValueTest, FindMatchesKeysWithoutRegardToCase) {
  struct Case {
    std::string_view json;
    std::string_view name;
    std::string_view want;  // the raw value found, "" for none
  };
  // The near misses order_i, order_ids and orderid each differ from order_id by one character, so
  // a match on a mere prefix would show up. An empty key is a key like another and matches an
  // empty name.
  const Case cases[] = {
      {R"({"order_id":1})", "order_id", "1"},
      {R"({"ORDER_ID":1})", "order_id", "1"},
      {R"({"Order_Id":1})", "ORDER_id", "1"},
      {"{\"\xC5\xBFtore\":1}", "store", "1"},      // U+017F, long s
      {"{\"\xE2\x84\xAAind\":1}", "kind", "1"},    // U+212A, Kelvin sign
      {"{\"kind\":1}", "\xE2\x84\xAAind", "1"},
      {R"({"id":1,"ID":2,"Id":3})", "id", "3"},  // the last one wins
      {R"({"id":1,"other":2})", "id", "1"},
      {"{\"caf\xC3\xA9\":1}", "caf\xC3\xA9", "1"},
      {"{\"CAF\xC3\x89\":1}", "caf\xC3\xA9", ""},  // only ASCII letters fold
      {R"({"order_i":1,"order_ids":2,"orderid":3})", "order_id", ""},
      {R"({"":1})", "", "1"},
      {R"([{"id":1}])", "id", ""},  // no object
      {R"("id")", "id", ""},
  };
  for (const Case& c : cases) {
    Result<Document> doc = Parse(c.json);
    ASSERT_TRUE(doc) << c.json;
    const Value* found = doc->Root().Find(c.name);
    // A parsed value has at least one character of raw text, an empty string being two quotes, so
    // "" can stand for a null result without confusion.
    EXPECT_EQ(found ? found->Raw() : "", c.want) << c.json << " " << c.name;
  }
}

}  // namespace
}  // namespace qb::jsonx
