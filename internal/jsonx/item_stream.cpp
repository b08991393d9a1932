/*
 * Splits one JSON array or object into its items while the text arrives in chunks. Feed passes
 * single bytes to Take, which tracks the place in the list, the nesting depth and whether a string
 * is open, and collects the bytes of the current item. When a separator or closer ends the item,
 * EndItem parses the collected text and calls the reader. The state lives in the object, so a
 * chunk may end anywhere, even inside an escape. The first error stays in failed_, and later calls
 * return it.
 */
#include "internal/jsonx/item_stream.h"

#include <fmt/format.h>

#include <utility>

namespace qb::jsonx {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The byte order mark a text may open with, as Parse allows it.
bool IsByteOrderMark(char c, std::size_t offset) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  return offset < kMark.size() && c == kMark[offset];
}

}  // namespace

ItemStream::ItemStream(OnItem on_item, ItemLimits limits) : onItem_(std::move(on_item)), limits_(limits) {}

Status ItemStream::Stop(std::string message) {
  failed_ = Fail(std::move(message));
  return failed_;
}

Status ItemStream::Feed(std::string_view chunk) {
  // A Status converts to true when it holds no error, so this is the case of a stream already
  // stopped.
  if (!failed_) return failed_;
  for (char c : chunk) {
    if (auto taken = Take(c); !taken) return taken;
    // Moves on only after the byte was taken, so offset_ counts from 0 inside Take and the
    // messages add 1.
    ++offset_;
  }
  return Ok();
}

Status ItemStream::Finish() {
  if (!failed_) return failed_;
  if (where_ != Where::kAfterList) return Stop("the list ended before it was closed");
  return Ok();
}

Status ItemStream::Take(char c) {
  const char closer = object_ ? '}' : ']';
  switch (where_) {
    case Where::kBeforeList:
      if (IsSpace(c) || IsByteOrderMark(c, offset_)) return Ok();
      if (c != '[' && c != '{') return Stop("not a JSON array or object");
      object_ = c == '{';
      where_ = Where::kBetweenItems;
      return Ok();
    case Where::kAfterList:
      if (IsSpace(c)) return Ok();
      return Stop(fmt::format("text after the end of the list at byte {}", offset_ + 1));
    case Where::kBetweenItems:
      if (IsSpace(c)) return Ok();
      // A closer straight after the opening bracket is an empty list; after a comma it means an
      // item is missing, as in "[1,]".
      if (c == ',' || (c == closer && afterComma_)) {
        return Stop(fmt::format("a list item is missing at byte {}", offset_ + 1));
      }
      if (c == closer) {
        where_ = Where::kAfterList;
        return Ok();
      }
      // This byte is already the first of the item, so it goes on to the code below instead of
      // returning.
      where_ = Where::kInItem;
      afterComma_ = false;
      item_.clear();
      depth_ = 0;
      break;
    case Where::kInItem:
      break;
  }

  // Brackets and commas inside a string are plain text, and a quote after a backslash does not end
  // it.
  if (inString_) {
    if (escaped_) {
      escaped_ = false;
    } else if (c == '\\') {
      escaped_ = true;
    } else if (c == '"') {
      inString_ = false;
    }
  } else if (c == '"') {
    inString_ = true;
  } else if (c == '[' || c == '{') {
    // Only the depth is counted, not the kind of bracket; an item such as "[1}" is refused when
    // EndItem parses it.
    ++depth_;
  } else if ((c == ']' || c == '}') && depth_ > 0) {
    --depth_;
  } else if (depth_ == 0 && (c == ',' || c == ']' || c == '}')) {
    // The item ends here; what follows is the list's.
    if (auto ended = EndItem(); !ended) return ended;
    if (c == ',') {
      afterComma_ = true;
      where_ = Where::kBetweenItems;
      return Ok();
    }
    // The item before the wrong closer has been handed on by now: "[1}" delivers 1 and then fails.
    if (c != closer) return Stop(fmt::format("mismatched '{}' at byte {}", c, offset_ + 1));
    where_ = Where::kAfterList;
    return Ok();
  }
  // Checked before the byte is added, so an item of exactly the limit fits.
  if (item_.size() >= limits_.max_item_bytes) {
    return Stop(fmt::format("list item {} is longer than {} bytes", items_, limits_.max_item_bytes));
  }
  item_.push_back(c);
  return Ok();
}

Status ItemStream::EndItem() {
  const ParseLimits limits{.max_values = limits_.max_item_values};
  // A member is read as the one member of an object.
  auto document = object_ ? Parse("{" + item_ + "}", limits) : Parse(item_, limits);
  if (!document) return Stop(fmt::format("list item {}: {}", items_, document.error().Message()));
  const Value& root = document->Root();
  if (object_ && root.Members().size() != 1) return Stop(fmt::format("list item {}: not one member", items_));
  // The key and value belong to `document`, which ends with this call, so the reader must copy
  // what it wants to keep.
  Status handed = object_ ? onItem_(root.Members().front().key, root.Members().front().value) : onItem_({}, root);
  item_.clear();
  ++items_;
  // Stored as it came, without the item number that Stop's messages carry here, so the caller gets
  // the reader's own error.
  if (!handed) failed_ = handed;
  return handed;
}

}  // namespace qb::jsonx
