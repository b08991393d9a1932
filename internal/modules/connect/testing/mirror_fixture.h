#pragma once

// The mirror syncs' tests: the fake backend serves catalogue pages to a
// paired till whose SQLite file the real migrations made.

#include <string>
#include <vector>

#include "internal/modules/connect/testing/client_fixture.h"

namespace qb::connect::testing {

// A catalogue page holding `items` (JSON objects).
inline std::string Page(const std::vector<std::string>& items, bool has_next) {
  std::string page = R"({"results":[)";
  for (std::size_t i = 0; i < items.size(); ++i) page += (i > 0 ? "," : "") + items[i];
  return page + "],\"has_next\":" + (has_next ? "true" : "false") + "}";
}

class MirrorTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    Pair();
  }

  // The first column of the first row as text; "NULL" for NULL, "none"
  // when there is no row.
  std::string Cell(const std::string& sql) {
    std::optional<std::string> value;
    Status read = db_->QueryRow(ctx_, sql).Scan(value);
    if (!read) return "none";
    return value.value_or("NULL");
  }
  std::int64_t Count(const std::string& table) { return std::stoll(Cell("SELECT COUNT(*) FROM " + table)); }

  // The queries of the requests that reached `path`, in order.
  std::vector<std::string> Queries(const std::string& path) const {
    std::vector<std::string> queries;
    for (const auto& request : RequestsTo(path)) queries.push_back(request.query);
    return queries;
  }
};

}  // namespace qb::connect::testing
