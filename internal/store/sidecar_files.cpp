#include "internal/store/sidecar_files.h"

#include <algorithm>
#include <cstdio>
#include <vector>
#include <filesystem>
#include <system_error>

#include "internal/ids/ulid.h"

namespace qb::store::detail {
namespace {

constexpr const char* kBackupInfix = ".bak-";

}  // namespace

std::string MoveAside(const std::string& file) {
  std::error_code ec;
  // A symbolic link or a FIFO in that place is moved like a file.
  if (std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::not_found) return "";
  std::string backup = file + kBackupInfix + ids::NewULID();
  if (std::rename(file.c_str(), backup.c_str()) != 0) return "";
  return backup;
}

void KeepNewestBackups(const std::string& file, std::size_t keep) {
  namespace fs = std::filesystem;
  const fs::path target(file);
  const std::string prefix = target.filename().string() + kBackupInfix;
  std::vector<fs::path> backups;
  std::error_code ec;
  for (fs::directory_iterator it(target.parent_path().empty() ? "." : target.parent_path(), ec), end;
       !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(prefix)) backups.push_back(it->path());
  }
  if (backups.size() <= keep) return;
  // The names end in ULIDs, which sort by the time they were made.
  std::sort(backups.begin(), backups.end());
  for (std::size_t i = 0; i + keep < backups.size(); ++i) fs::remove(backups[i], ec);
}

bool PutBack(const std::string& backup, const std::string& file) {
  return std::rename(backup.c_str(), file.c_str()) == 0;
}

}  // namespace qb::store::detail
