#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qb::connect {

// What one backend reply may cost: the bytes of its body, read no further,
// and the values its JSON may build (each costs a hundred bytes or so of
// tree, however short its text).
struct ReplyLimit {
  std::uint64_t max_body_bytes;
  std::size_t max_values;
};

// What a list reply read item by item may cost: the bytes of its body, read
// no further, and those of any one item, which is all of it held at once.
struct ItemReplyLimit {
  std::uint64_t max_body_bytes;
  std::size_t max_item_bytes;
  std::size_t max_item_values;
};

// The sale catalogue of a large store (about 400 bytes a product) fits many
// times over; an item is one record.
inline constexpr ItemReplyLimit kItemReplyLimit{
    .max_body_bytes = 512ull << 20, .max_item_bytes = 1u << 20, .max_item_values = (1u << 20) / 16};

// The limit of the reply to a request for `path` (its query aside), by what
// the endpoint sends, with room to grow: short answers (tokens, pairing,
// heartbeat, reports), catalogue pages, and records and lists.
ReplyLimit ReplyLimitFor(std::string_view path);

}  // namespace qb::connect
