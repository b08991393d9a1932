#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/digest/sha256.h"
#include "internal/store/querier.h"
#include "internal/store/value.h"

namespace qb::checkout {

// A fresh copy of a table keyed by one text column, offered row by row
// against what the table holds, so that bringing the table up to date writes
// only the rows that are new or changed and deletes only those that went.
// Stored rows are held as digests, the fresh ones only when they must be
// written, and then in a compact encoding.
class RowDiff {
 public:
  // Reads the stored rows: `select` gives the key, then every column that
  // Offer is given, in its order.
  [[nodiscard]] static Result<RowDiff> Load(const Context& ctx, store::Querier& db, std::string_view select);

  // A fresh row as it would be written, its key first. A key offered again
  // is remembered as the first duplicate and the row left out.
  void Offer(std::vector<store::Value> row);

  // The first key offered twice, if any.
  const std::optional<std::string>& Duplicate() const { return duplicate_; }
  // Rows to write, and stored keys never offered.
  std::size_t Changed() const { return changed_.size(); }
  std::vector<std::string> Gone() const;

  // Deletes the gone rows with `remove` (the key bound) and writes the
  // changed ones with `upsert` (the row's values bound in order).
  [[nodiscard]] Status Apply(const Context& ctx, store::Querier& tx, std::string_view upsert,
                             std::string_view remove) const;

 private:
  struct Entry {
    digest::Sha256Digest digest{};
    bool stored = false;
    bool offered = false;
  };

  std::unordered_map<std::string, Entry> rows_;
  // Each in its encoded form, about half the size of its values.
  std::vector<std::string> changed_;
  std::optional<std::string> duplicate_;
};

}  // namespace qb::checkout
