/*
 * Answers typed reads and key lookups on parsed JSON values, and releases whole trees of them
 * without deep recursion. The typed reads check the value's kind first, so a mismatch becomes an
 * error naming both sides rather than a default. Lookups fold both keys character by character,
 * going from the last member back. Move assignment and the destructor share one release path,
 * which drains nested values into a flat list.
 */
#include "internal/jsonx/value.h"

#include <fmt/format.h>

#include <charconv>

#include "internal/utf8/utf8.h"

namespace qb::jsonx {
namespace {

// The one character every spelling of a letter of a field name folds to.
char32_t Fold(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
  // Two letters outside ASCII fold as well, so a key spelled with U+017F matches "store"; É has no
  // rule here and stays distinct from é.
  if (c == 0x017F) return 's';
  if (c == 0x212A) return 'k';
  return c;
}

std::unexpected<Error> KindError(Kind kind, std::string_view want) {
  return Fail(fmt::format("cannot read {} as {}", KindName(kind), want));
}

}  // namespace

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::kNull: return "null";
    case Kind::kBool: return "a boolean";
    case Kind::kNumber: return "a number";
    case Kind::kString: return "a string";
    case Kind::kArray: return "an array";
    case Kind::kObject: return "an object";
  }
  return "a value";
}

bool KeyMatches(std::string_view key, std::string_view name) {
  std::size_t i = 0, j = 0;
  while (i < key.size() && j < name.size()) {
    const utf8::Rune k = utf8::DecodeRune(key, i);
    const utf8::Rune n = utf8::DecodeRune(name, j);
    if (Fold(k.value) != Fold(n.value)) return false;
    // Each side advances by its own width, since matching characters can differ in length: U+212A
    // takes three bytes in UTF-8, k one.
    i += k.width;
    j += n.width;
  }
  return i == key.size() && j == name.size();
}

Value& Value::operator=(Value&& other) noexcept {
  // What this held goes with `old`, through the destructor's flat release.
  Value old(std::move(*this));
  kind_ = other.kind_;
  boolean_ = other.boolean_;
  text_ = std::move(other.text_);
  raw_ = other.raw_;
  items_ = std::move(other.items_);
  members_ = std::move(other.members_);
  return *this;
}

Value::~Value() {
  if (items_.empty() && members_.empty()) return;
  std::vector<Value> pending;
  releaseChildrenTo(pending);
  while (!pending.empty()) {
    // Moving out leaves empty vectors in the slot, so pop_back destroys a leaf; the children then
    // join the list on the heap.
    Value value = std::move(pending.back());
    pending.pop_back();
    value.releaseChildrenTo(pending);
  }
}

void Value::releaseChildrenTo(std::vector<Value>& pending) {
  for (Value& item : items_) pending.push_back(std::move(item));
  for (Member& member : members_) pending.push_back(std::move(member.value));
  // Only emptied values remain, whose destructors return at once.
  items_.clear();
  members_.clear();
}

const Value* Value::Find(std::string_view name) const {
  for (auto member = members_.rbegin(); member != members_.rend(); ++member) {
    if (KeyMatches(member->key, name)) return &member->value;
  }
  return nullptr;
}

Result<std::string_view> Value::AsText() const {
  if (kind_ != Kind::kString) return KindError(kind_, "text");
  return text_;
}

Result<bool> Value::AsBool() const {
  if (kind_ != Kind::kBool) return KindError(kind_, "a boolean");
  return boolean_;
}

Result<std::int64_t> Value::AsInt64() const {
  if (kind_ != Kind::kNumber) return KindError(kind_, "an integer");
  std::int64_t value = 0;
  const char* end = raw_.data() + raw_.size();
  // from_chars stops at the first character it can't use: for 12.50 it yields 12 with ptr at the
  // point, so ec alone is not enough. 9223372036854775808 sets ec instead.
  const auto [ptr, ec] = std::from_chars(raw_.data(), end, value);
  if (ec != std::errc() || ptr != end) {
    return Fail(fmt::format("cannot read the number {} as an integer", raw_));
  }
  return value;
}

Result<std::string_view> Value::AsLiteralNumber() const {
  if (kind_ != Kind::kNumber) return KindError(kind_, "a number");
  return raw_;
}

Result<std::string_view> Value::AsLiteralNumberOrText() const {
  if (kind_ == Kind::kNumber) return raw_;
  if (kind_ == Kind::kString) return text_;
  return KindError(kind_, "a number or text");
}

}  // namespace qb::jsonx
