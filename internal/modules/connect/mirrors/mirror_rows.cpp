/*
 * Gives ColumnReader its typed reads, each taking the next column through Read and differing only
 * in how NULL or an earlier failure comes out.
 */
#include "internal/modules/connect/mirrors/mirror_rows.h"

namespace qb::connect {

std::string ColumnReader::Text() { return Read<std::optional<std::string>>({}).value_or(""); }

std::optional<std::string> ColumnReader::OptionalText() { return Read<std::optional<std::string>>({}); }

store::Value ColumnReader::Value() { return Read<store::Value>({}); }

std::int64_t ColumnReader::Int() { return Read<std::int64_t>(0); }

std::optional<std::int64_t> ColumnReader::OptionalInt() { return Read<std::optional<std::int64_t>>({}); }

// NULL becomes an empty optional, which never equals 1.
bool ColumnReader::Flag() { return Read<std::optional<std::int64_t>>({}) == 1; }

}  // namespace qb::connect
