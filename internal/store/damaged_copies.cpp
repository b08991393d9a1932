/*
 * Puts a damaged database aside under a fresh name in the same directory, by rename or by copy,
 * and later finds the newest such name. Making and finding share one infix, so changing it hides
 * copies already kept. Failures come back as an empty string, after what was done so far is
 * undone.
 */
#include "internal/store/damaged_copies.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "internal/ids/ulid.h"

namespace qb::store::detail {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKeptInfix = ".damaged-";

// Only a definite "not found" counts as absent: a dangling link, or a status that cannot be read,
// counts as present.
bool Exists(const std::string& file) {
  std::error_code ec;
  return fs::symlink_status(file, ec).type() != fs::file_type::not_found;
}

std::string FreshKeptName(const std::string& path) { return path + kKeptInfix + ids::NewULID(); }

}  // namespace

std::string MoveDamagedAside(const std::string& path) {
  const std::string kept = FreshKeptName(path);
  std::vector<std::pair<std::string, std::string>> moved;
  auto move = [&](const std::string& from, const std::string& to) {
    if (!Exists(from)) return true;
    if (std::rename(from.c_str(), to.c_str()) != 0) return false;
    moved.emplace_back(from, to);
    return true;
  };
  // The companions first: a new database beside the old write-ahead log
  // would take its pages for its own.
  if (move(path + "-wal", kept + "-wal") && move(path + "-shm", kept + "-shm") && move(path, kept)) return kept;
  // The database is moved last, so only its companions can need moving back.
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) (void)std::rename(it->second.c_str(), it->first.c_str());
  return "";
}

std::string CopyDamaged(const std::string& path) {
  const std::string kept = FreshKeptName(path);
  std::error_code ec;
  bool copied = fs::copy_file(path, kept, ec);
  const std::string wal = path + "-wal";
  // The "-shm" file is left out, since SQLite rebuilds it from the log.
  if (copied && Exists(wal)) copied = fs::copy_file(wal, kept + "-wal", ec);
  if (copied) return kept;
  fs::remove(kept, ec);
  fs::remove(kept + "-wal", ec);
  return "";
}

std::string NewestKeptCopy(const std::string& path) {
  const fs::path target(path);
  // For "data/a.db" the prefix is "a.db.damaged-", looked for in "data"; a bare "a.db" is looked
  // for in ".".
  const std::string prefix = target.filename().string() + kKeptInfix;
  std::string newest;
  std::error_code ec;
  for (fs::directory_iterator it(target.parent_path().empty() ? "." : target.parent_path(), ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix) || name.ends_with("-wal") || name.ends_with("-shm")) continue;
    // The names end in ULIDs, which sort by the time they were made.
    if (name > fs::path(newest).filename().string()) newest = it->path().string();
  }
  return newest;
}

}  // namespace qb::store::detail
