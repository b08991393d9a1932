/*
 * Brings a table up to date by comparing digests of rows. Load hashes what the table holds, Offer
 * hashes a fresh row in the same way and queues its encoding when the digest differs, and Apply
 * runs the deletes and then the upserts. Load comes first, then the offers, then Apply, because a
 * stored key not yet offered counts as gone. Both sides share Encode, so a column must come with
 * the same value type from the table and from the caller, or the row counts as changed.
 */
#include "internal/modules/checkout/catalog/row_diff.h"

#include <cstring>
#include <type_traits>
#include <utility>
#include <variant>

namespace qb::checkout {
namespace {

template <typename T>
void AppendBytes(std::string& out, const T& value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

template <typename T>
T TakeBytes(std::string_view& in) {
  T value;
  // Copied rather than cast, since the number can start at an unaligned offset. The view must
  // still hold sizeof(T) bytes, which holds for what Encode wrote.
  std::memcpy(&value, in.data(), sizeof(T));
  in.remove_prefix(sizeof(T));
  return value;
}

// A row as the type and bytes of each value, texts with their length, so
// that no two rows encode alike and the encoding reads back.
std::string Encode(std::span<const store::Value> row) {
  std::string out;
  for (const store::Value& value : row) {
    // The type byte keeps the integer 1, the real 1.0 and the text "1" apart. A null is this byte
    // alone; the text "ab" takes 1 + 8 + 2 = 11 bytes.
    out.push_back(static_cast<char>(value.Type()));
    std::visit(
        [&](const auto& held) {
          using Held = std::decay_t<decltype(held)>;
          if constexpr (std::is_same_v<Held, std::int64_t> || std::is_same_v<Held, double>) {
            AppendBytes(out, held);
          } else if constexpr (!std::is_same_v<Held, std::monostate>) {
            AppendBytes(out, static_cast<std::uint64_t>(held.size()));
            out.append(reinterpret_cast<const char*>(held.data()), held.size());
          }
        },
        value.Get());
  }
  return out;
}

void Decode(std::string_view in, std::vector<store::Value>& row) {
  row.clear();
  while (!in.empty()) {
    const auto type = static_cast<store::ValueType>(in.front());
    in.remove_prefix(1);
    switch (type) {
      case store::ValueType::kNull:
        row.emplace_back();
        break;
      case store::ValueType::kInteger:
        row.emplace_back(TakeBytes<std::int64_t>(in));
        break;
      case store::ValueType::kReal:
        row.emplace_back(TakeBytes<double>(in));
        break;
      case store::ValueType::kText:
      case store::ValueType::kBlob: {
        const auto size = static_cast<std::size_t>(TakeBytes<std::uint64_t>(in));
        const std::string_view bytes = in.substr(0, size);
        in.remove_prefix(size);
        if (type == store::ValueType::kText) {
          row.emplace_back(bytes);
        } else {
          row.emplace_back(store::Blob(bytes.begin(), bytes.end()));
        }
        break;
      }
    }
  }
}

}  // namespace

Result<RowDiff> RowDiff::Load(const Context& ctx, store::Querier& db, std::string_view select) {
  auto rows = db.Query(ctx, select);
  if (!rows) return Fail(rows.error());
  RowDiff diff;
  while (rows->Next()) {
    const auto& values = rows->Current().Values();
    if (values.empty()) return Fail("no key column");
    auto key = store::AsText(values.front());
    if (!key) return Fail(key.error());
    diff.rows_[std::move(*key)] = {.digest = digest::Sha256(Encode(values)), .stored = true};
  }
  // A read that broke off must fail here: rows not reached would look new when offered, and would
  // be missed by Gone.
  if (auto read = rows->Err(); !read) return Fail(read.error());
  return diff;
}

void RowDiff::Offer(std::vector<store::Value> row) {
  auto key = store::AsText(row.front());
  std::string encoded = Encode(row);
  const digest::Sha256Digest digest = digest::Sha256(encoded);
  auto [at, fresh] = rows_.try_emplace(key.value_or(""));
  Entry& entry = at->second;
  if (entry.offered) {
    if (!duplicate_) duplicate_ = at->first;
    return;
  }
  // Marked before the unchanged row returns, or Gone would list it for deletion. With a, b and c
  // stored, offering the same a, a different b and a new d queues b and d and leaves c gone.
  entry.offered = true;
  if (!fresh && entry.stored && entry.digest == digest) return;
  entry.digest = digest;
  changed_.push_back(std::move(encoded));
}

std::vector<std::string> RowDiff::Gone() const {
  std::vector<std::string> gone;
  for (const auto& [key, entry] : rows_) {
    if (entry.stored && !entry.offered) gone.push_back(key);
  }
  return gone;
}

Status RowDiff::Apply(const Context& ctx, store::Querier& tx, std::string_view upsert,
                      std::string_view remove) const {
  // The first statement that fails ends the run, with the earlier ones already executed on `tx`.
  for (const std::string& key : Gone()) {
    if (auto removed = tx.Exec(ctx, remove, key); !removed) return Fail(removed.error());
  }
  std::vector<store::Value> row;
  for (const std::string& encoded : changed_) {
    Decode(encoded, row);
    if (auto written = tx.Exec(ctx, upsert, std::span<const store::Value>(row)); !written) {
      return Fail(written.error());
    }
  }
  return Ok();
}

}  // namespace qb::checkout
