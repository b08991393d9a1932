#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "internal/base/error.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/value.h"
#include "internal/logging/logger.h"

// Lists of records from the backend, read so that one record the program
// cannot read costs only that record: each record is decoded alone, one that
// fails is left out and logged once with its ID, and the rest load. Only a
// list that is no array at all fails.
//
//   auto customers = ReadRecordList<Customer>(reply, {logger, "customers"}, ReadCustomer);
//
// A record reader (value, path, record) → Status may take a fourth argument,
// UnknownFields&, to keep a record whose field it could not read with that
// field unknown (ReadOrLeaveUnknown); the list logs such a record once too.
namespace qb::jsonx {

// How a list's unreadable records are logged.
struct RecordListLog {
  logging::Logger logger;
  std::string list;           // names the list in the log: "customers"
  std::string id_key = "id";  // the member that names a record in the log
};

// What a record was kept without.
using UnknownFields = std::vector<Error>;

// Reads some members of `record` with `read` (ObjectReader&) on a reader of
// their own: when one fails, the fields keep what they held (their unknown
// form) and the failure goes to `unknown` rather than failing the record.
template <typename Read>
void ReadOrLeaveUnknown(const Value& record, const std::string& path, UnknownFields& unknown, Read read) {
  ObjectReader fields(record, path);
  read(fields);
  if (Status outcome = fields.Outcome(); !outcome) unknown.push_back(outcome.error());
}

// A record reader for records that a parser of their own text reads (text →
// Result<Item>), such as messages that other paths receive alone.
template <typename Parse>
auto ReadRawWith(Parse parse) {
  return [parse](const Value& value, const std::string&, auto& item) -> Status {
    auto parsed = parse(value.Raw());
    if (!parsed) return Fail(parsed.error());
    item = std::move(*parsed);
    return Ok();
  };
}

// The record's name in the log: the text or number at `id_key`, as written;
// empty when there is none.
std::string RecordID(const Value& record, std::string_view id_key);

// The tally of a list's reading: each record left out is logged, and a list
// none of whose records could be read fails with the first one's error, since
// it is a reply the program cannot read, never an empty list that would stand
// in for what the program keeps. Readers that meet a list's records one by one
// as they arrive keep one too.
class RecordTally {
 public:
  explicit RecordTally(const RecordListLog& log) : log_(log) {}

  void Kept() { ++kept_; }
  // The record named `id`, at `index` of the list, left out for `error`.
  void LeftOut(std::string_view id, std::size_t index, const Error& error);
  [[nodiscard]] Status Outcome() const;

 private:
  const RecordListLog& log_;
  std::size_t kept_ = 0;
  std::optional<Error> first_failure_;
};

namespace detail {
void LogKeptWithUnknown(const RecordListLog& log, const Value& record, std::size_t index,
                        const UnknownFields& unknown);
}  // namespace detail

// The records of `list`, an array; `path` names it in failures ("results").
// A list none of whose records can be read fails (RecordTally).
template <typename Item, typename Read>
[[nodiscard]] Result<std::vector<Item>> ReadRecordList(const Value& list, const RecordListLog& log, Read read,
                                                       const std::string& path = "") {
  if (list.GetKind() != Kind::kArray) return Fail(KindError(list, "an array"));
  std::vector<Item> items;
  items.reserve(list.Items().size());
  RecordTally tally(log);
  for (std::size_t i = 0; i < list.Items().size(); ++i) {
    const Value& record = list.Items()[i];
    const std::string at = path + "[" + std::to_string(i) + "]";
    Item item{};
    Status outcome = Ok();
    UnknownFields unknown;
    if constexpr (std::is_invocable_r_v<Status, Read&, const Value&, const std::string&, Item&, UnknownFields&>) {
      outcome = read(record, at, item, unknown);
    } else {
      outcome = read(record, at, item);
    }
    if (!outcome) {
      tally.LeftOut(RecordID(record, log.id_key), i, outcome.error());
      continue;
    }
    if (!unknown.empty()) detail::LogKeptWithUnknown(log, record, i, unknown);
    tally.Kept();
    items.push_back(std::move(item));
  }
  if (Status read_any = tally.Outcome(); !read_any) return Fail(read_any.error());
  return items;
}

// The same into `items`, for a reply reader that gives a Status.
template <typename Item, typename Read>
[[nodiscard]] Status ReadRecordListInto(const Value& list, std::vector<Item>& items, const RecordListLog& log,
                                        Read read) {
  auto read_items = ReadRecordList<Item>(list, log, read);
  if (!read_items) return Fail(read_items.error());
  items = std::move(*read_items);
  return Ok();
}

// The records of the member `key` of the object `reader` reads (a page's
// "results"); a member that is no array fails the object, a missing or null
// one leaves the field as it is.
template <typename Item, typename Read>
void ReadRecordsMember(ObjectReader& reader, std::string_view key, std::vector<Item>& field,
                       const RecordListLog& log, Read read) {
  const Value* value = reader.Member(key);
  if (value == nullptr) return;
  if (value->GetKind() != Kind::kArray) return reader.Fail(key, KindError(*value, "an array"));
  auto items = ReadRecordList<Item>(*value, log, read, reader.Path(key));
  // A record's failure already names its place in the object.
  if (!items) return reader.Adopt(Fail(items.error()));
  field = std::move(*items);
}

}  // namespace qb::jsonx
