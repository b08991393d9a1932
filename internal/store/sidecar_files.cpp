#include "internal/store/sidecar_files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "internal/ids/ulid.h"

namespace qb::store::detail {

std::string MoveAside(const std::string& file) {
  std::error_code ec;
  // A symbolic link or a FIFO in that place is moved like a file.
  if (std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::not_found) return "";
  std::string backup = file + ".bak-" + ids::NewULID();
  if (std::rename(file.c_str(), backup.c_str()) != 0) return "";
  return backup;
}

bool PutBack(const std::string& backup, const std::string& file) {
  return std::rename(backup.c_str(), file.c_str()) == 0;
}

}  // namespace qb::store::detail
