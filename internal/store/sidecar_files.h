#pragma once

// Package-private: moving SQLite's "-wal" and "-shm" files out of the way
// without destroying them.

#include <cstddef>
#include <string>

namespace qb::store::detail {

// Renames `file` to a fresh backup name beside it and returns that name;
// "" when there is no such file or it could not be moved.
std::string MoveAside(const std::string& file);

// Deletes the oldest backups MoveAside made of `file` until `keep` are left.
void KeepNewestBackups(const std::string& file, std::size_t keep);

// Renames the backup back to `file`; false when that failed.
bool PutBack(const std::string& backup, const std::string& file);

}  // namespace qb::store::detail
