/*
 * Runs whole texts through ItemStream in chunks of chosen sizes and compares the items handed on
 * and the final status. Stream does the feeding and collects the items as text, so the tables need
 * only a text and what should come of it. The last test sets small limits and a failing reader,
 * and checks that a stopped stream does not start again.
 */
#include "internal/jsonx/item_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb::jsonx {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

struct Read {
  std::vector<std::string> items;  // "key=raw" for members, "raw" for array items
  Status status;
};

// Feeds `text` in chunks of `chunk` bytes, then finishes.
Read Stream(std::string_view text, std::size_t chunk, ItemLimits limits = {}) {
  Read read;
  ItemStream stream(
      [&](std::string_view key, const Value& item) {
        // Copied into strings because the item's document is gone once the callback returns.
        read.items.push_back(key.empty() ? std::string(item.Raw()) : std::string(key) + "=" + std::string(item.Raw()));
        return Ok();
      },
      limits);
  // Stops at the first error, so the status returned is the one that ended the stream; Finish is
  // then left out.
  for (std::size_t at = 0; at < text.size() && read.status; at += chunk) {
    read.status = stream.Feed(text.substr(at, chunk));
  }
  if (read.status) read.status = stream.Finish();
  return read;
}

TEST(ItemStreamTest, HandsOnEachItemWhateverTheChunksAre) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
  };
  // Strings hold brackets, commas and escaped quotes that must not end an item. The spaces around
  // 12.50 and the empty array are not part of their raw text, and the key written p\"2 arrives
  // decoded as p"2.
  const std::vector<Case> cases = {
      {"[]", {}},
      {"\xEF\xBB\xBF [ ]\n", {}},
      {R"([{"id":"a,]}","n":[1,{"x":"\"]"}]}, 12.50 ,"t",null,[[]]])",
       {R"({"id":"a,]}","n":[1,{"x":"\"]"}]})", "12.50", R"("t")", "null", "[[]]"}},
      {R"({"p1":{"g":{"name":"]}"}}, "p\"2" : [] })", {R"(p1={"g":{"name":"]}"}})", R"(p"2=[])"}},
      {"{}", {}},
  };
  for (const auto& c : cases) {
    // Single bytes split the byte order mark and the escapes at every possible place, three bytes
    // shift the cuts, and the full size feeds the text in one call.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, c.text.size()}) {
      Read read = Stream(c.text, chunk);
      ASSERT_TRUE(read.status) << c.text << " by " << chunk << ": " << read.status.error().Message();
      EXPECT_THAT(read.items, ElementsAreArray(c.items)) << c.text << " by " << chunk;
    }
  }
}

TEST(ItemStreamTest, RefusesWhatIsNotOneListAndStopsAtTheFirstFault) {
  struct Case {
    std::string text;
    std::string error;
    std::size_t items_before;
  };
  // Bytes in the messages count from 1 and items from 0. In "[1,2,]" the closer is byte 6, and the
  // two items before it were already delivered. In the case with {"a" 2} the brackets balance, so
  // the stream finds the item's end and the refusal comes from Parse, as item 1.
  const std::vector<Case> cases = {
      {"", "the list ended before it was closed", 0},
      {R"("text")", "not a JSON array or object", 0},
      {R"([{"a":1},{"b":)", "the list ended before it was closed", 1},
      {"[1,2,]", "a list item is missing at byte 6", 2},
      {"[1,,2]", "a list item is missing at byte 4", 1},
      {"[,1]", "a list item is missing at byte 2", 0},
      {"[1] 2", "text after the end of the list at byte 5", 1},
      {"[1}", "mismatched '}' at byte 3", 1},
      {"[1,{\"a\" 2},3]", "list item 1: parse error", 1},
      {R"({"a":1,"b"})", "list item 1:", 1},
      {"[1,\"\xFF\"]", "", 2},  // ill-formed UTF-8 reads as U+FFFD, as Parse reads it
  };
  for (const auto& c : cases) {
    Read read = Stream(c.text, 2);
    if (c.error.empty()) {
      EXPECT_TRUE(read.status) << c.text;
    } else {
      ASSERT_FALSE(read.status) << c.text;
      EXPECT_THAT(read.status.error().Message(), HasSubstr(c.error)) << c.text;
    }
    EXPECT_EQ(read.items.size(), c.items_before) << c.text;
  }
}

TEST(ItemStreamTest, HoldsOneItemAtMostAndStopsWhenTheReaderFails) {
  // With its quotes the first string has exactly 10 bytes and fits; the second would need 12 and
  // fails at its eleventh byte.
  const std::string big = R"(["12345678","1234567890"])";
  Read read = Stream(big, 4, {.max_item_bytes = 10, .max_item_values = 10});
  ASSERT_FALSE(read.status);
  EXPECT_EQ(read.status.error().Message(), "list item 1 is longer than 10 bytes");
  EXPECT_EQ(read.items.size(), 1u);

  // The inner array is a single item of 5 values, itself and four numbers, which is over the limit
  // of 3 though its bytes fit.
  read = Stream("[[1,2,3,4]]", 4, {.max_item_bytes = 100, .max_item_values = 3});
  ASSERT_FALSE(read.status);
  EXPECT_THAT(read.status.error().Message(), HasSubstr("more than 3 values"));

  int calls = 0;
  // The reader fails on its second call, so 3 and 4 never reach it although they are in the same
  // chunk.
  ItemStream stream([&](std::string_view, const Value&) { return ++calls == 2 ? Fail("full") : Ok(); });
  Status fed = stream.Feed("[1,2,3,4]");
  ASSERT_FALSE(fed);
  EXPECT_EQ(fed.error().Message(), "full");
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(stream.Feed("5")) << "a stopped stream stays stopped";
  EXPECT_FALSE(stream.Finish());
}

}  // namespace
}  // namespace qb::jsonx
