#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "internal/base/error.h"

// Whole-file reads and writes, and folders made with a mode.
namespace qb::fsx {

// What WriteFileAtomic and WriteFileAtomicUnderUmask fail with when the
// temporary file cannot be made, so that a caller can tell "could not create"
// from a later failure.
extern const Error ErrCreateTemporary;  // "create temporary file"

// What RewriteFileAtomic fails with when the file may not be written.
extern const Error ErrReadOnly;  // "file is read-only"

[[nodiscard]] Result<std::string> ReadFile(const std::string& path);

// Writes `data` into the file, created or emptied, with `mode`, and syncs it
// to disk before returning. On failure the file is removed. For a caller that
// renames the file into place itself; WriteFileAtomic does both.
[[nodiscard]] Status WriteFileSynced(const std::string& path, std::string_view data, mode_t mode);

// Replaces the file as one step: the data goes into a temporary file in the
// same folder, which gets `mode`, is synced and renamed over the target, and
// the rename is synced too. On failure the old file is untouched. The folder
// must exist.
[[nodiscard]] Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode);

// The same, with `mode` less the process's file-creation mask, as a file that
// open() creates gets it: for files made on the user's behalf.
[[nodiscard]] Status WriteFileAtomicUnderUmask(const std::string& path, std::string_view data, mode_t mode);

// Replaces the file's content as one step, as an edit of the file would:
// a symbolic link is followed and the file it ends at is replaced in its
// own folder, so the link stays; a file the process may not write (by its
// permissions or a read-only file system) is refused with ErrReadOnly and
// left as it is; a file that exists keeps its mode less the bits `mode`
// lacks, and one that does not is made with `mode`.
[[nodiscard]] Status RewriteFileAtomic(const std::string& path, std::string_view data, mode_t mode);

// Makes the folder and its missing parents with `mode` (less the umask);
// folders that exist are fine. "" is the working folder.
[[nodiscard]] Status MakeDirs(const std::string& dir, mode_t mode);

}  // namespace qb::fsx
