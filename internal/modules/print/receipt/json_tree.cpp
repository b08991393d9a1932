/*
 * Turns JSON text into a JsonNode tree by listening to nlohmann's event parser instead of using
 * its own value type. ParseJsonTree first repairs the UTF-8, then feeds the parser, whose events
 * reach TreeBuilder; a handler that returns false stops the parse. Open containers wait on a
 * stack, and each finished value goes through Add into the innermost one or becomes the root.
 */
#include "internal/modules/print/receipt/json_tree.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "internal/modules/print/receipt/unicode_text.h"

namespace qb::print::receipt_detail {
namespace {

// The depth the peers' decoder allows.
constexpr std::size_t kMaxDepth = 10000;

// Builds the tree from the parser's events; the containers being filled stand
// on a stack and move into their parent when they close.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return Add(JsonNode{}); }
  bool boolean(bool val) override {
    JsonNode node = Node(JsonNode::Kind::kBool);
    node.boolean = val;
    return Add(std::move(node));
  }
  bool number_integer(number_integer_t val) override { return Number(fmt::format("{}", val)); }
  bool number_unsigned(number_unsigned_t val) override { return Number(fmt::format("{}", val)); }
  // Uses the literal, not the double, so 1.10 keeps its zero. Integers too large for 64 bits also
  // arrive here and keep all their digits.
  bool number_float(number_float_t, const string_t& literal) override { return Number(literal); }
  bool string(string_t& val) override { return Add(Node(JsonNode::Kind::kString, std::move(val))); }
  bool binary(binary_t&) override { return false; }  // not produced by JSON text
  bool start_object(std::size_t) override { return Open(JsonNode::Kind::kObject); }
  bool key(string_t& val) override {
    // Only remembered here; Add uses it once the value is complete. A nested object gets its own
    // slot in keys_, so its keys cannot overwrite this one.
    keys_.back() = std::move(val);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(JsonNode::Kind::kArray); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string_view what = ex.what();
    if (const auto tag = what.find("] "); what.starts_with('[') && tag != std::string_view::npos) {
      what.remove_prefix(tag + 2);
    }
    error_ = std::string(what);
    return false;
  }

  const std::string& error() const { return error_; }
  JsonNode TakeRoot() { return std::move(root_); }

 private:
  static JsonNode Node(JsonNode::Kind kind, std::string text = {}) {
    JsonNode node;
    node.kind = kind;
    node.text = std::move(text);
    return node;
  }

  bool Number(std::string literal) {
    return Add(Node(JsonNode::Kind::kNumber, std::move(literal)));
  }

  bool Open(JsonNode::Kind kind) {
    // Counts containers already open, so the 10000th still opens and the next is refused.
    // Returning false skips parse_error, which is why the message is set here.
    if (open_.size() >= kMaxDepth) {
      error_ = "exceeded max depth";
      return false;
    }
    open_.push_back(Node(kind));
    keys_.emplace_back();
    return true;
  }

  bool Close() {
    // The container leaves both stacks before Add runs; otherwise Add would see it as its own
    // parent. The parent's pending key is then on top again.
    JsonNode done = std::move(open_.back());
    open_.pop_back();
    keys_.pop_back();
    return Add(std::move(done));
  }

  bool Add(JsonNode value) {
    if (open_.empty()) {
      root_ = std::move(value);
    } else if (JsonNode& parent = open_.back(); parent.kind == JsonNode::Kind::kArray) {
      // Moving the value in avoids copying a whole subtree at each closing level.
      parent.items.push_back(std::move(value));
    } else {
      parent.members.push_back(JsonMember{std::move(keys_.back()), std::move(value)});
    }
    return true;
  }

  std::vector<JsonNode> open_;
  std::vector<std::string> keys_;  // per open container: the key of its next member
  JsonNode root_;
  std::string error_;
};

}  // namespace

std::string_view KindName(JsonNode::Kind kind) {
  switch (kind) {
    case JsonNode::Kind::kNull: return "null";
    case JsonNode::Kind::kBool: return "a boolean";
    case JsonNode::Kind::kNumber: return "a number";
    case JsonNode::Kind::kString: return "a string";
    case JsonNode::Kind::kArray: return "an array";
    case JsonNode::Kind::kObject: return "an object";
  }
  // Reached only for a value outside the enumeration; without it the function would end without
  // returning.
  return "a value";
}

Result<JsonNode> ParseJsonTree(std::string_view text) {
  const std::string valid = ValidUTF8(text);
  TreeBuilder builder;
  try {
    // The parser accepts nothing but whitespace after the value, so "1 2" fails.
    if (!nlohmann::json::sax_parse(valid, &builder)) {
      return Fail(builder.error().empty() ? std::string("invalid JSON") : builder.error());
    }
  } catch (const std::exception& ex) {
    return Fail(fmt::format("invalid JSON: {}", ex.what()));
  }
  return builder.TakeRoot();
}

}  // namespace qb::print::receipt_detail
