#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/jsonx/document.h"
#include "internal/jsonx/value.h"

namespace qb::jsonx {

// What one item may cost; nothing else of the text is held.
struct ItemLimits {
  std::size_t max_item_bytes = 1u << 20;
  std::size_t max_item_values = (1u << 20) / 16;
};

// Reads a JSON array, or an object, from its text as it arrives in chunks,
// and hands on each item (each member of an object, with its key) as soon as
// its text is whole, so that a list too long to hold is read in the memory of
// one item. Each item is read as Parse reads a document; the stream only
// finds where items begin and end, and refuses what is not one array or
// object.
//
//   ItemStream items([&](std::string_view, const Value& item) { return Store(item); });
//   for (chunk : body) if (auto fed = items.Feed(chunk); !fed) return fed;
//   return items.Finish();
class ItemStream {
 public:
  // `key` is empty for the items of an array. An error from it stops the
  // stream and comes back from Feed.
  using OnItem = std::function<Status(std::string_view key, const Value& item)>;

  explicit ItemStream(OnItem on_item, ItemLimits limits = {});

  // The next bytes of the text. After an error every further call gives it
  // again.
  [[nodiscard]] Status Feed(std::string_view chunk);
  // The text has ended: an error unless the array or object was closed.
  [[nodiscard]] Status Finish();

  // Items handed on so far.
  std::size_t Items() const { return items_; }
  // Whether a fault, or an error of the reader, has stopped the stream.
  bool Stopped() const { return !failed_; }

 private:
  enum class Where { kBeforeList, kBetweenItems, kInItem, kAfterList };

  Status Take(char c);
  Status EndItem();
  Status Stop(std::string message);

  OnItem onItem_;
  const ItemLimits limits_;
  Where where_ = Where::kBeforeList;
  bool object_ = false;     // the list is an object: its items are members
  std::size_t offset_ = 0;  // bytes fed so far
  std::size_t items_ = 0;
  bool afterComma_ = false;
  // Within an item.
  std::string item_;
  std::size_t depth_ = 0;  // arrays and objects open inside the item
  bool inString_ = false;
  bool escaped_ = false;
  Status failed_;
};

}  // namespace qb::jsonx
