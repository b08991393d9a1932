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

// The limit of the reply to a request for `path` (its query aside), by what
// the endpoint sends, with room to grow: short answers (tokens, pairing,
// heartbeat, reports), catalogue pages, and records and lists.
ReplyLimit ReplyLimitFor(std::string_view path);

}  // namespace qb::connect
