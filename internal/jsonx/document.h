#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/jsonx/value.h"

// A lenient reader for JSON payloads from the backend and its peers (print
// jobs, WebSocket messages, order lists). It reads the text as the backend's
// decoder does, and is lenient where that decoder is: ill-formed UTF-8 reads
// as U+FFFD, a number of any size or precision is kept as its text, and
// member lookup ignores case (value.h). What it refuses: anything that is not
// one well-formed JSON value, nesting deeper than 10000 arrays and objects,
// and numbers beyond what a long double holds (about 1e4932), which the
// underlying parser cannot scan.
namespace qb::jsonx {

// What one parse may build. Every value costs about a hundred bytes of tree
// however short its text, so a reader of untrusted text bounds their number.
struct ParseLimits {
  std::size_t max_values = static_cast<std::size_t>(-1);
};

// Owns the text it was read from, which every view into it points at.
class Document {
 public:
  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;

  const Value& Root() const { return root_; }

 private:
  friend Result<Document> Parse(std::string_view text, const ParseLimits& limits);

  Document(std::unique_ptr<const std::string> text, Value root)
      : text_(std::move(text)), root_(std::move(root)) {}

  // On the heap so that views into it stay put when the document moves.
  std::unique_ptr<const std::string> text_;
  Value root_;
};

// Reads one JSON value. Errors carry the parser's message: "parse error at
// line 1, column 2: syntax error while parsing value - ...", "exceeded max
// depth", "more than 100 values"; a parse over its limits stops there.
[[nodiscard]] Result<Document> Parse(std::string_view text, const ParseLimits& limits = {});

// The byte, counted from 1, at which Parse gave up on a text it refused; none
// for an error of another origin. For messages that must not quote the text
// (the parser's own quotes what it last read, which may be part of a secret).
std::optional<std::size_t> ParseErrorOffset(const Error& error);

}  // namespace qb::jsonx
