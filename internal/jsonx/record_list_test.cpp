#include "internal/jsonx/record_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/jsonx/document.h"
#include "internal/testsupport/testsupport.h"

namespace qb::jsonx {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

struct Row {
  std::string id;
  std::int64_t count = 0;
  std::string note = "unknown";
};

Status readRow(const Value& value, const std::string& path, Row& row) {
  ObjectReader r(value, path);
  r.Scalar("id", row.id, [](std::string_view text) -> Result<std::string> { return std::string(text); });
  r.Int("count", row.count);
  return r.Outcome();
}

// "note" may be unreadable: the row is kept with its note unknown.
Status readRowWithNote(const Value& value, const std::string& path, Row& row, UnknownFields& unknown) {
  ReadOrLeaveUnknown(value, path, unknown, [&](ObjectReader& r) { r.Text("note", row.note); });
  return readRow(value, path, row);
}

std::vector<std::string> ids(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& row : rows) out.push_back(row.id);
  return out;
}

class RecordListTest : public testing::Test {
 protected:
  const Value& parse(std::string_view text) {
    auto parsed = Parse(text);
    EXPECT_TRUE(parsed) << parsed.error().Message();
    document_.emplace(std::move(*parsed));
    return document_->Root();
  }

  RecordListLog log(std::string id_key = "id") { return {logging::Logger(handler_), "rows", std::move(id_key)}; }

  // "id", "index" and "error" of each record logged with `message`.
  std::vector<std::string> logged(std::string_view message) const {
    std::vector<std::string> out;
    for (const logging::Record& record : handler_->WithMessage(message)) {
      EXPECT_EQ(std::get<std::string>(testsupport::AttrOf(record, "list")), "rows");
      out.push_back(std::get<std::string>(testsupport::AttrOf(record, "id")) + " @" +
                    std::to_string(std::get<std::uint64_t>(testsupport::AttrOf(record, "index"))) + ": " +
                    std::get<std::string>(testsupport::AttrOf(record, "error")));
    }
    return out;
  }

  std::shared_ptr<testsupport::RecordingHandler> handler_ = std::make_shared<testsupport::RecordingHandler>();
  std::optional<Document> document_;
};

TEST_F(RecordListTest, LeavesOutEachUnreadableRecordAndLogsItOnceWithItsID) {
  const Value& reply = parse(R"([{"id":"a","count":1},{"id":7,"count":"two"},"stray",)"
                             R"({"id":"c","count":3},{"count":[]},{"id":"e"}])");
  auto rows = ReadRecordList<Row>(reply, log(), readRow);
  ASSERT_TRUE(rows) << rows.error().Message();
  EXPECT_THAT(ids(*rows), ElementsAre("a", "c", "e"));
  EXPECT_EQ((*rows)[1].count, 3);
  EXPECT_THAT(logged("unreadable list record left out"),
              ElementsAre("7 @1: [1].count: cannot read a string as an integer",
                          " @2: [2]: cannot read a string as an object",
                          " @4: [4].count: cannot read an array as an integer"));
}

TEST_F(RecordListTest, OnlyAListThatIsNoArrayFails) {
  struct Case {
    std::string_view reply;
    bool fails;
  };
  for (const Case& c : {Case{"[]", false}, Case{"[null]", false}, Case{R"({"id":"a"})", true},
                        Case{"null", true}, Case{R"("[]")", true}}) {
    auto rows = ReadRecordList<Row>(parse(c.reply), log(), readRow);
    EXPECT_EQ(!rows, c.fails) << c.reply;
  }
  EXPECT_EQ(ReadRecordList<Row>(parse("7"), log(), readRow).error().Message(), "cannot read a number as an array");
  EXPECT_TRUE(handler_->Records().empty());
}

// A reply of which nothing can be read must not read as an empty list, which
// would replace what the program keeps offline.
TEST_F(RecordListTest, AListOfWhichNoRecordCanBeReadFailsWithTheFirstRecordsError) {
  auto rows = ReadRecordList<Row>(parse(R"([{"id":"a","count":"x"},"stray"])"), log(), readRow);
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().Message(), "[0].count: cannot read a string as an integer");
  EXPECT_EQ(logged("unreadable list record left out").size(), 2u);
}

TEST_F(RecordListTest, KeepsARecordWithAFieldUnknownAndLogsItOnce) {
  const Value& reply = parse(R"([{"id":"a","note":"fine"},{"id":"b","note":12},{"id":"c","note":5,"count":"x"}])");
  auto rows = ReadRecordList<Row>(reply, log(), readRowWithNote);
  ASSERT_TRUE(rows) << rows.error().Message();
  EXPECT_THAT(ids(*rows), ElementsAre("a", "b"));
  EXPECT_EQ((*rows)[0].note, "fine");
  EXPECT_EQ((*rows)[1].note, "unknown");
  EXPECT_THAT(logged("list record kept with unreadable fields unknown"),
              ElementsAre("b @1: [1].note: cannot read a number as text"));
  EXPECT_THAT(logged("unreadable list record left out"),
              ElementsAre("c @2: [2].count: cannot read a string as an integer"));
}

TEST_F(RecordListTest, NamesRecordsByTheirOwnIDKey) {
  const Value& reply =
      parse(R"([{"public_id":"p-1","count":"x"},{"id":"i-2","public_id":{},"count":"x"},{"id":"i-3"}])");
  ASSERT_TRUE(ReadRecordList<Row>(reply, log("public_id"), readRow));
  const auto records = handler_->WithMessage("unreadable list record left out");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(std::get<std::string>(testsupport::AttrOf(records[0], "id")), "p-1");
  EXPECT_EQ(std::get<std::string>(testsupport::AttrOf(records[1], "id")), "");
}

TEST_F(RecordListTest, ReadsTheRecordsOfAMember) {
  struct Page {
    std::vector<Row> results{Row{.id = "before"}};
    std::int64_t count = 0;
  };
  const auto read = [&](std::string_view text, Page& page) {
    ObjectReader r(parse(text));
    ReadRecordsMember(r, "results", page.results, log(), readRow);
    r.Int("count", page.count);
    return r.Outcome();
  };

  Page page;
  ASSERT_TRUE(read(R"({"count":2,"results":[{"id":"a"},{"id":"b","count":{}},{"id":"c"}]})", page));
  EXPECT_THAT(ids(page.results), ElementsAre("a", "c"));
  EXPECT_EQ(page.count, 2);
  EXPECT_THAT(logged("unreadable list record left out"),
              ElementsAre("b @1: results[1].count: cannot read an object as an integer"));

  Page absent;
  ASSERT_TRUE(read(R"({"results":null})", absent));
  EXPECT_THAT(ids(absent.results), ElementsAre("before"));

  Page wrong;
  Status outcome = read(R"({"results":{"id":"a"}})", wrong);
  ASSERT_FALSE(outcome);
  EXPECT_THAT(outcome.error().Message(), HasSubstr("results: cannot read an object as an array"));
  EXPECT_THAT(ids(wrong.results), ElementsAre("before"));
}

TEST_F(RecordListTest, ReadsRecordsThatAParserOfTheirOwnTextReads) {
  // A parser of one record's text, as messages received alone are read.
  const auto parseRow = [](std::string_view text) -> Result<Row> {
    auto document = Parse(text);
    if (!document) return Fail(document.error());
    Row row;
    if (Status read = readRow(document->Root(), "", row); !read) return Fail(read.error());
    return row;
  };
  std::vector<Row> rows{Row{.id = "before"}};
  ASSERT_TRUE(ReadRecordListInto(parse(R"([{"id":"a"}, {"id":"b","count":true}, {"id":"c"}])"), rows, log(),
                                 ReadRawWith(parseRow)));
  EXPECT_THAT(ids(rows), ElementsAre("a", "c"));
  EXPECT_THAT(logged("unreadable list record left out"), ElementsAre("b @1: count: cannot read a boolean as an integer"));

  Status failed = ReadRecordListInto(parse(R"({"id":"a"})"), rows, log(), ReadRawWith(parseRow));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "cannot read an object as an array");
  EXPECT_THAT(ids(rows), ElementsAre("a", "c")) << "a failed read leaves the list as it was";
}

}  // namespace
}  // namespace qb::jsonx
