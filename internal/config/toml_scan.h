#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Finds the statements of a TOML text the way a parser would, without
// building values: table headers and key assignments, each with the table
// it belongs to. Comments and the inside of strings, arrays and inline
// tables are never taken for statements. Damaged text is scanned as far as
// it goes; the scan never fails.
namespace qb::config {

struct TOMLStatement {
  enum class Kind { kTable, kArrayTable, kKeyValue };
  Kind kind;
  // The header's path, or for an assignment its full path: the table's path
  // followed by the (possibly dotted) key, with quotes removed.
  std::vector<std::string> path;
  // True for an assignment under no header.
  bool at_root = false;
  std::size_t first_line = 0;   // index of the line the statement starts on
  std::size_t last_line = 0;    // index of the line its value ends on
  std::size_t value_begin = 0;  // assignments: offset of the value in the text
  std::size_t value_end = 0;    // assignments: offset just past the value
};

std::vector<TOMLStatement> ScanTOML(std::string_view text);

}  // namespace qb::config
