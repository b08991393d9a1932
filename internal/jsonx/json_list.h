#pragma once

#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/value.h"

namespace qb::jsonx {

// A reply that is a JSON array, each item read by `read` (value, path, item)
// → Status; the first failure fails the whole reply, named by its index.
template <typename Item, typename Read>
[[nodiscard]] Result<std::vector<Item>> ReadJSONList(const Value& reply, Read read) {
  if (reply.GetKind() != Kind::kArray) return Fail(KindError(reply, "an array"));
  std::vector<Item> items(reply.Items().size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (Status item = read(reply.Items()[i], "[" + std::to_string(i) + "]", items[i]); !item) {
      return Fail(item.error());
    }
  }
  return items;
}

}  // namespace qb::jsonx
