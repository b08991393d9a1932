#pragma once

// Package-private: the copies of a damaged database kept beside it, so that
// what was found can still be looked at (and recovered from) after the till
// has gone on. A copy is named "<file>.damaged-<ULID>", its write-ahead log
// that name followed by "-wal", so that SQLite opens the two together.

#include <string>

namespace qb::store::detail {

// Moves the database and its "-wal" and "-shm" files to a fresh kept name;
// the kept database's name, or "" when they could not all be moved (then
// none is).
std::string MoveDamagedAside(const std::string& path);

// Copies the database and its "-wal" to a fresh kept name; the kept
// database's name, or "" when it could not be copied (nothing is left then).
// The caller keeps writers away meanwhile.
std::string CopyDamaged(const std::string& path);

// The newest copy kept beside the database; "" when there is none.
std::string NewestKeptCopy(const std::string& path);

}  // namespace qb::store::detail
