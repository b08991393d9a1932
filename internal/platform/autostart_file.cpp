/*
 * Implements the login entry's check, writing and removal on top of the path and text a subclass
 * supplies. Each operation asks FilePath first and stops with its error, and the file's existence
 * is the only state, so nothing is remembered between calls.
 */
#include "internal/platform/autostart_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "internal/fsx/files.h"
#include "internal/platform/executable.h"
#include "internal/platform/fs_util.h"

namespace qb::platform {

Result<bool> AutoStartFile::IsEnabled() {
  auto path = FilePath();
  if (!path) return Fail(path.error());
  struct stat info;
  if (::stat(path->c_str(), &info) == 0) return true;
  // A missing parent folder also gives ENOENT and means not enabled; other errors, such as denied
  // access, are reported.
  if (errno == ENOENT) return false;
  return Fail(PathError("stat", *path, errno));
}

Status AutoStartFile::Enable() {
  auto path = FilePath();
  if (!path) return Fail(path.error());
  auto executable = ExecutablePath();
  if (!executable) return FailWrap(executable.error(), "get executable path");
  if (auto made = fsx::MakeDirs(path->parent_path().string(), 0755); !made) return FailWrap(made.error(), DirStep());
  // Replaced in one step: a login never finds half an entry.
  return fsx::WriteFileAtomic(path->string(), Content(*executable), 0644);
}

Status AutoStartFile::Disable() {
  auto path = FilePath();
  if (!path) return Fail(path.error());
  if (::unlink(path->c_str()) == 0 || errno == ENOENT) return Ok();
  return Fail(PathError("remove", *path, errno));
}

}  // namespace qb::platform
