/*
 * Checks the exact bytes CsvWriter produces, first one field at a time against a table of quoting
 * cases, then whole rows together. A fresh writer per case keeps the expected text to a single
 * line.
 */
#include "internal/ui/panels/checkout/csv_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace qb::checkout_panel {
namespace {

TEST(CsvWriterTest, QuotesOnlyTheFieldsThatNeedIt) {
  struct Case {
    std::string_view field;
    std::string_view written;
  };
  // A lone quote becomes four: the opening one, the doubled one and the closing one. The \. cases
  // show that only the whole field counts, not a field containing it.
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
      {"\tleading tab", "\"\tleading tab\""},
      {"\u00a0no-break space", "\"\u00a0no-break space\""},
      {"\\.", "\"\\.\""},
      {"\\.x", "\\.x"},
      {"x\\.", "x\\."},
      {"é€", "é€"},
  };
  for (const Case& c : cases) {
    CsvWriter csv;
    csv.Row({c.field});
    EXPECT_EQ(csv.Take(), std::string(c.written) + "\n") << c.field;
  }
}

TEST(CsvWriterTest, JoinsFieldsWithCommasAndEndsLinesWithALineFeed) {
  CsvWriter csv;
  csv.Row({"local_ref", "amount", "last_error"});
  csv.Row({"OFFLINE-00AB", "", "timeout, retrying"});
  // A row without fields still ends its line, hence the second line feed at the end of the
  // expected text.
  csv.Row({});
  EXPECT_EQ(csv.Take(), "local_ref,amount,last_error\nOFFLINE-00AB,,\"timeout, retrying\"\n\n");
}

}  // namespace
}  // namespace qb::checkout_panel
