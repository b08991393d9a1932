/*
 * Checks the writer's output text exactly, one rule at a time: quoting, the apostrophe before
 * formula-like text, and the joining of fields and lines. The first two tests run tables of single
 * fields through Written, and the last one writes whole rows into one writer.
 */
#include "internal/ui/panels/offline_orders/export/csv_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace qb::offline_orders_panel {
namespace {

// The field as a row of its own writes it, without the line end.
std::string Written(std::string_view field) {
  CsvWriter csv;
  csv.Row({field});
  std::string row = csv.Take();
  // Row ends even a single empty field with a line feed, so there is always a character to remove.
  row.pop_back();
  return row;
}

TEST(CsvWriterTest, QuotesOnlyTheFieldsThatNeedIt) {
  struct Case {
    std::string_view field;
    std::string_view written;
  };
  // The tab case gets an apostrophe and no quotes, while the no-break space counts as leading
  // white space and is quoted.
  const Case cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"trailing space ", "trailing space "},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {" leading space", "\" leading space\""},
      {"\tleading tab", "'\tleading tab"},
      {"\u00a0no-break space", "\"\u00a0no-break space\""},
      {"\\.", "\"\\.\""},
      {"\\.x", "\\.x"},
      {"x\\.", "x\\."},
      {"é€", "é€"},
  };
  for (const Case& c : cases) EXPECT_EQ(Written(c.field), c.written) << c.field;
}

// A spreadsheet runs a cell that starts so as a formula; the apostrophe makes
// it text.
TEST(CsvWriterTest, WritesTextThatStartsLikeAFormulaAfterAnApostrophe) {
  struct Case {
    std::string_view field;
    std::string_view written;
  };
  // "-.5" has no digit before its point, so it does not pass as a plain decimal and is marked,
  // unlike "-0.5".
  const Case cases[] = {
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"=1+2", "'=1+2"},
      {"+1+2", "'+1+2"},
      {"-1+2", "'-1+2"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\r=1", "\"'\r=1\""},
      {"-", "'-"},
      {"-5.00", "-5.00"},
      {"+5", "+5"},
      {"-0.5", "-0.5"},
      {"-.5", "'-.5"},
      {"a=1", "a=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Written(c.field), c.written) << c.field;
}

TEST(CsvWriterTest, JoinsFieldsWithCommasAndEndsLinesWithALineFeed) {
  CsvWriter csv;
  csv.Row({"local_ref", "amount", "last_error"});
  csv.Row({"OFFLINE-00AB", "", "timeout, retrying"});
  // A row without fields is a bare line feed, hence the two at the end of the expected text.
  csv.Row({});
  EXPECT_EQ(csv.Take(), "local_ref,amount,last_error\nOFFLINE-00AB,,\"timeout, retrying\"\n\n");
}

}  // namespace
}  // namespace qb::offline_orders_panel
