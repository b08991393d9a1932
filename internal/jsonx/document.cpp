#include "internal/jsonx/document.h"

#include <fmt/format.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "internal/jsonx/parse_error_text.h"
#include "internal/utf8/utf8.h"

namespace qb::jsonx {
namespace {

// The depth the backend's decoder allows.
constexpr std::size_t kMaxDepth = 10000;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// With a long double the parser's scan of a number overflows only beyond
// about 1e4932; the number itself is taken from the text as written.
using Json = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                  std::uint64_t, long double>;

// Hands the parser the text byte by byte and counts what it has taken, so
// that each of its events can be tied to the text the value was written as.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* at, std::size_t* taken) : at_(at), taken_(taken) {}

  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    ++*taken_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) {
    return a.at_ == b.at_;
  }

 private:
  const char* at_;
  std::size_t* taken_;
};

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':';
}

bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

}  // namespace

namespace detail {

// Builds the tree from the parser's events; the containers being filled stand
// on a stack and move into their parent when they close.
//
// Where a value was written: when the parser reports it, it has taken the
// value's last byte (and, after a number, at most the one byte that ended
// it), and between the end of the previous event's text and the value stand
// only white space, "," and ":". So a value starts at the first other byte
// after the previous one ends, a number runs over its own characters, and
// every other value ends where the parser has read to.
class TreeBuilder final : public nlohmann::json_sax<Json> {
 public:
  TreeBuilder(std::string_view text, const std::size_t& taken, const ParseLimits& limits)
      : text_(text),
        taken_(taken),
        end_(text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0),
        valuesLeft_(limits.max_values),
        maxValues_(limits.max_values) {}

  bool null() override { return Add(Scalar(Kind::kNull)); }
  bool boolean(bool val) override {
    Value value = Scalar(Kind::kBool);
    value.boolean_ = val;
    return Add(std::move(value));
  }
  bool number_integer(number_integer_t) override { return Number(); }
  bool number_unsigned(number_unsigned_t) override { return Number(); }
  bool number_float(number_float_t, const string_t&) override { return Number(); }
  bool string(string_t& val) override {
    Value value = Scalar(Kind::kString);
    value.text_ = std::move(val);
    return Add(std::move(value));
  }
  bool binary(binary_t&) override { return false; }  // not produced by JSON text
  bool start_object(std::size_t) override { return Open(Kind::kObject); }
  bool key(string_t& val) override {
    end_ = taken_;
    keys_.back() = std::move(val);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Kind::kArray); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    stoppedAt_ = position;
    error_ = ParseErrorText(ex.what());
    return false;
  }

  const std::string& error() const { return error_; }
  std::size_t stoppedAt() const { return stoppedAt_; }
  Value TakeRoot() { return std::move(root_); }

 private:
  std::size_t ValueBegin() const {
    std::size_t begin = end_;
    while (begin < taken_ && IsSeparator(text_[begin])) ++begin;
    return begin;
  }

  std::string_view Text(std::size_t begin, std::size_t end) {
    end_ = end;
    return text_.substr(begin, end - begin);
  }

  Value Scalar(Kind kind) { return Value(kind, Text(ValueBegin(), taken_)); }

  bool Number() {
    const std::size_t begin = ValueBegin();
    std::size_t end = begin;
    while (end < taken_ && IsNumberChar(text_[end])) ++end;
    return Add(Value(Kind::kNumber, Text(begin, end)));
  }

  // Counts one more value against the limit; a container counts when it opens.
  bool Counted() {
    if (valuesLeft_ == 0) {
      error_ = fmt::format("more than {} values", maxValues_);
      stoppedAt_ = taken_;
      return false;
    }
    --valuesLeft_;
    return true;
  }

  bool Open(Kind kind) {
    if (open_.size() >= kMaxDepth) {
      error_ = "exceeded max depth";
      stoppedAt_ = taken_;
      return false;
    }
    if (!Counted()) return false;
    begins_.push_back(ValueBegin());
    end_ = taken_;
    open_.push_back(Value(kind, {}));
    keys_.emplace_back();
    return true;
  }

  bool Close() {
    Value done = std::move(open_.back());
    done.raw_ = Text(begins_.back(), taken_);
    open_.pop_back();
    begins_.pop_back();
    keys_.pop_back();
    return Add(std::move(done));
  }

  // Containers were counted when they opened.
  bool Add(Value value) {
    const bool container = value.kind_ == Kind::kArray || value.kind_ == Kind::kObject;
    if (!container && !Counted()) return false;
    if (open_.empty()) {
      root_ = std::move(value);
    } else if (Value& parent = open_.back(); parent.kind_ == Kind::kArray) {
      parent.items_.push_back(std::move(value));
    } else {
      parent.members_.push_back(Member{std::move(keys_.back()), std::move(value)});
    }
    return true;
  }

  std::string_view text_;
  const std::size_t& taken_;  // bytes of text_ the parser has read
  std::size_t end_;           // where the text of the last event ended
  std::vector<Value> open_;
  std::vector<std::size_t> begins_;  // per open container: where it starts
  std::vector<std::string> keys_;    // per open container: the key of its next member
  Value root_{Kind::kNull, {}};
  std::size_t valuesLeft_;
  const std::size_t maxValues_;
  std::string error_;
  std::size_t stoppedAt_ = 0;
};

// Where a refused text stopped the parser, carried by the error.
struct StoppedAt final : ErrorDetail {
  explicit StoppedAt(std::size_t at) : byte(at) {}
  std::size_t byte;
};

}  // namespace detail

[[nodiscard]] Result<Document> Parse(std::string_view text, const ParseLimits& limits) {
  auto valid = std::make_unique<const std::string>(utf8::ValidUTF8(text));
  std::size_t taken = 0;
  detail::TreeBuilder builder(*valid, taken, limits);
  const char* begin = valid->data();
  try {
    if (!Json::sax_parse(CountingIterator(begin, &taken),
                         CountingIterator(begin + valid->size(), &taken), &builder)) {
      return Fail(Error(builder.error().empty() ? std::string("invalid JSON") : builder.error())
                      .WithDetail(std::make_shared<detail::StoppedAt>(builder.stoppedAt())));
    }
  } catch (const std::exception& ex) {
    return Fail(Error(fmt::format("invalid JSON: {}", ParseErrorText(ex.what()))).WithDetail(std::make_shared<detail::StoppedAt>(taken)));
  }
  return Document(std::move(valid), builder.TakeRoot());
}

std::optional<std::size_t> ParseErrorOffset(const Error& error) {
  const auto* stopped = error.Detail<detail::StoppedAt>();
  if (stopped == nullptr) return std::nullopt;
  return stopped->byte;
}

}  // namespace qb::jsonx
