#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Finds the statements of a TOML text the way a parser would, without
// building values: table headers and key assignments, each with the table
// it belongs to, the keys of inline tables included; a leading byte-order
// mark is passed over, as the parser does. Comments, strings and
// the inside of arrays are never taken for statements. Damaged text is
// scanned as far as it goes; the scan never fails, whatever its depth.
namespace qb::config {

// What some editors write first: no part of the first line's statement, and
// kept where it is by every edit.
inline constexpr std::string_view kUTF8ByteOrderMark = "\xEF\xBB\xBF";

// Deeper than any configuration of ours: the reader refuses text that nests
// deeper (see TOMLNestingDepth).
constexpr std::size_t kMaxTOMLNesting = 64;

struct TOMLStatement {
  enum class Kind { kTable, kArrayTable, kKeyValue };
  Kind kind;
  // The header's path, or for an assignment its full path: the table's path
  // followed by the (possibly dotted) key, with quotes removed.
  std::vector<std::string> path;
  // True for an assignment under no header and outside any inline table.
  bool at_root = false;
  // Index of the line the statement starts on; for a key of an inline
  // table, that of the assignment holding the table.
  std::size_t first_line = 0;
  std::size_t last_line = 0;    // index of the line its value ends on
  std::size_t value_begin = 0;  // assignments: offset of the value in the text
  std::size_t value_end = 0;    // assignments: offset just past the value
  // True for a key inside the braces of an inline table.
  bool in_inline_table = false;
};

// Keys of inline tables nested deeper than kMaxTOMLNesting are not listed:
// no key of ours lies there, and listing each would cost the square of the
// depth.
std::vector<TOMLStatement> ScanTOML(std::string_view text);

// How deep the text nests: the most parts of any header's or assignment's
// path (inline tables' keys included), plus one for each array around a
// value.
std::size_t TOMLNestingDepth(std::string_view text);

}  // namespace qb::config
