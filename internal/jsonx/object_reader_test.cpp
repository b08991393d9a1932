#include "internal/jsonx/object_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "internal/jsonx/document.h"

namespace qb::jsonx {
namespace {

struct Part {
  std::string name;
  std::int32_t count = 0;
};

struct Record {
  std::string text = "kept";
  bool flag = false;
  std::int64_t number = 0;
  std::string amount;
  std::vector<Part> parts;
  std::vector<std::string> tags;
  std::optional<Part> main;
};

Result<std::string> exact(std::string_view text) { return std::string(text); }

Status readPart(const Value& value, const std::string& path, Part& part) {
  ObjectReader r(value, path);
  r.Text("name", part.name);
  r.Int32("count", part.count);
  return r.Outcome();
}

Result<Record> read(std::string_view text) {
  auto document = Parse(text);
  if (!document) return Fail(document.error());
  Record record;
  ObjectReader r(document->Root());
  r.Text("text", record.text);
  r.Bool("flag", record.flag);
  r.Int("number", record.number);
  r.Scalar("amount", record.amount, exact);
  r.List("parts", record.parts, readPart);
  r.List("tags", record.tags, ReadText);
  r.Optional("main", record.main, readPart);
  if (Status outcome = r.Outcome(); !outcome) return Fail(outcome.error());
  return record;
}

TEST(ObjectReaderTest, ReadsAsTheBackendDecodes) {
  auto record = read(R"({"FLAG":true,"number":-7,"amount":12.50,"parts":[{"name":"a","count":2147483647},null],)"
                     R"("tags":["x",null],"main":{"Name":"m"},"unknown":[1,{}],"text":null})");
  ASSERT_TRUE(record) << record.error().Message();
  EXPECT_EQ(record->text, "kept");  // null leaves the field
  EXPECT_TRUE(record->flag);
  EXPECT_EQ(record->number, -7);
  EXPECT_EQ(record->amount, "12.50");  // the literal, never a double
  ASSERT_EQ(record->parts.size(), 2u);
  EXPECT_EQ(record->parts[0].count, 2147483647);
  EXPECT_EQ(record->parts[1].name, "");
  EXPECT_EQ(record->tags, (std::vector<std::string>{"x", ""}));
  EXPECT_EQ(record->main->name, "m");

  auto empty = read(R"({"amount":"1e3","main":null})");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->amount, "1e3");
  EXPECT_FALSE(empty->main);
  EXPECT_TRUE(read("null"));
}

TEST(ObjectReaderTest, TheFirstFailureNamesItsField) {
  const std::pair<std::string, std::string> cases[] = {
      {"[]", "cannot read an array as an object"},
      {R"({"text":1})", "text: cannot read a number as text"},
      {R"({"number":1.5,"flag":"true"})", "flag: cannot read a string as a boolean"},
      {R"({"number":1.5})", "number: cannot read the number 1.5 as an integer"},
      {R"({"amount":{}})", "amount: cannot read an object as a number or text"},
      {R"({"parts":{}})", "parts: cannot read an object as an array"},
      {R"({"parts":[{},{"count":2147483648}]})", "parts[1].count: the number 2147483648 does not fit a 32-bit integer"},
      {R"({"parts":[{},"x"]})", "parts[1]: cannot read a string as an object"},
      {R"({"tags":["a",2]})", "tags[1]: cannot read a number as text"},
      {R"({"main":{"name":false}})", "main.name: cannot read a boolean as text"},
  };
  for (const auto& [text, message] : cases) {
    auto record = read(text);
    ASSERT_FALSE(record) << text;
    EXPECT_EQ(record.error().Message(), message);
  }
}

}  // namespace
}  // namespace qb::jsonx
