#pragma once

#include <functional>
#include <string>

#include "internal/base/error.h"

// Taking and deleting the lock file. A holder deletes its file while it still
// holds the lock, and a stale file is deleted by whoever could lock it; so a
// file opened a moment ago may no longer be the one at the path when its lock
// is taken. Its lock then guards nothing: whoever opens the path next gets a
// new file and a lock of its own. Every lock taken here is therefore checked
// against the file the path names after it was taken.
namespace qb::singleinstance::lockfile {

enum class Attempt { kAcquired, kHeld };

// An exclusive, non-blocking flock on `fd`.
[[nodiscard]] Result<Attempt> TryLock(int fd);

// Whether `fd` is the file `path` names now (same device and inode); a path
// that names nothing is not.
[[nodiscard]] Result<bool> IsAt(int fd, const std::string& path);

// Runs between opening the file and trying its lock; tests replace the file
// in that gap.
using Gap = std::function<void()>;

// Opens the file at `path` for reading and writing (created with mode 0600
// when missing) and takes its lock: the locked descriptor, or -1 when another
// process holds the lock. A file that was deleted or replaced before its lock
// was taken is let go and the path opened again, a few times at most. Errors
// read "open lock file: <cause>" or "lock file: <cause>".
[[nodiscard]] Result<int> OpenLocked(const std::string& path, const Gap& gap = {});

enum class Removal { kRemoved, kHeld, kReplaced };

// Deletes the file at `path` only while holding its lock, and only when the
// path still names the file locked, so that a file a live process holds (or
// has just created) is never removed under it.
[[nodiscard]] Result<Removal> UnlinkIfUnlocked(const std::string& path, const Gap& gap = {});

}  // namespace qb::singleinstance::lockfile
