#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "internal/fsx/files.h"
#include "internal/ids/ulid.h"
#include "internal/platform/appid/appid.h"
#include "internal/store/connection.h"
#include "internal/store/damaged_copies.h"
#include "internal/store/sidecar_files.h"
#include "internal/store/sqlite_store.h"

namespace qb::store {
namespace {

namespace fs = std::filesystem;

std::string ErrnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

// What lies at the database's path before it is opened.
enum class Found { kNothing, kEmpty, kDatabase };

[[nodiscard]] Result<Found> Look(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Found::kNothing;
    return Fail(fmt::format("stat {}: {}", path, ErrnoText(errno)));
  }
  return S_ISREG(st.st_mode) && st.st_size == 0 ? Found::kEmpty : Found::kDatabase;
}

// A new database, made under another name and put in place once SQLite has
// written its header, so that a file at `path` never was empty. Only
// its owner may read and write it; SQLite gives its "-wal" and "-shm" files
// the same mode.
[[nodiscard]] Status CreateDatabase(const std::string& path) {
  const std::string making = path + ".new-" + ids::NewULID();
  int fd = ::open(making.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(fmt::format("create {}: {}", making, ErrnoText(errno)));
  ::close(fd);
  auto made = [&]() -> Status {
    auto connection = detail::OpenConnection(making);
    if (!connection) return Fail(connection.error());
    // The switch to write-ahead logging writes the header, and closing
    // leaves no log behind.
    if (auto configured = detail::Configure(**connection); !configured) return Fail(configured.error().error);
    connection->reset();
    if (std::rename(making.c_str(), path.c_str()) != 0) {
      return Fail(fmt::format("rename {}: {}", making, ErrnoText(errno)));
    }
    return Ok();
  }();
  if (!made) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(making + suffix, ec);
  }
  return made;
}

constexpr std::size_t kSharedMemoryBackupsKept = 3;

struct Recovered {
  std::shared_ptr<detail::Connection> connection;
  std::string wal_backup;  // the write-ahead log moved aside; "" when it stayed
};

// One more attempt after the first access failed. Only the rebuildable
// shared-memory index is moved as a rule; the write-ahead log holds
// committed changes and is moved only when SQLite calls the database
// corrupt, and put back should that not help.
[[nodiscard]] Result<Recovered> Recover(const std::string& path, const detail::ConfigureFailure& failure,
                                        const logging::Logger& logger) {
  if (failure.kind == detail::FailureKind::kEnvironment) return FailWrap(failure.error, "ping sqlite");
  logger.Warn("sqlite ping failed, attempting WAL recovery", {{"error", failure.error}, {"path", path}});
  const std::string wal = path + "-wal";
  // The index is rebuilt from the database; its old copies are only kept
  // for a look at what went wrong, so they must not pile up.
  if (!detail::MoveAside(path + "-shm").empty()) detail::KeepNewestBackups(path + "-shm", kSharedMemoryBackupsKept);
  std::string wal_backup;
  if (failure.kind == detail::FailureKind::kCorrupt) {
    wal_backup = detail::MoveAside(wal);
    if (!wal_backup.empty()) {
      logger.Error("sqlite reports a corrupt database; write-ahead log moved aside, recent changes may be missing",
                   {{"path", path}, {"backup", wal_backup}});
    }
  }
  auto give_up = [&](const Error& error, std::string_view step) {
    if (!wal_backup.empty() && !detail::PutBack(wal_backup, wal)) {
      logger.Error("could not put the write-ahead log back", {{"path", path}, {"backup", wal_backup}});
    }
    return FailWrap(error, step);
  };
  auto connection = detail::OpenConnection(path);
  if (!connection) return give_up(connection.error(), "open sqlite after WAL recovery");
  if (auto configured = detail::Configure(**connection); !configured) {
    connection->reset();
    return give_up(configured.error().error, "ping sqlite after WAL recovery");
  }
  logger.Info("sqlite WAL recovery succeeded", {{"path", path}});
  return Recovered{std::move(*connection), std::move(wal_backup)};
}

}  // namespace

[[nodiscard]] Result<std::unique_ptr<SQLiteStore>> Open(const std::string& path, logging::Logger logger) {
  if (auto made = fsx::MakeDirs(fs::path(path).parent_path().string(), 0755); !made) return FailWrap(made.error(), "create db directory");
  auto found = Look(path);
  if (!found) return FailWrap(found.error(), "open sqlite");
  std::string emptied;  // where an empty file found in its place was kept
  if (*found == Found::kEmpty) {
    emptied = detail::MoveDamagedAside(path);
    if (emptied.empty()) return Fail(fmt::format("open sqlite: {} is empty and cannot be moved aside", path));
  }
  if (*found != Found::kDatabase) {
    if (auto created = CreateDatabase(path); !created) return FailWrap(created.error(), "open sqlite");
  }
  auto connection = detail::OpenConnection(path);
  if (!connection) return FailWrap(connection.error(), "open sqlite");
  std::string wal_backup;  // a log SQLite called corrupt, moved aside
  if (auto configured = detail::Configure(**connection); !configured) {
    connection->reset();  // closes the file before its companions move
    auto recovered = Recover(path, configured.error(), logger);
    if (!recovered) return Fail(recovered.error());
    *connection = std::move(recovered->connection);
    wal_backup = std::move(recovered->wal_backup);
  }
  auto store = std::make_unique<SQLiteStore>(Database(std::move(*connection)), path, std::move(logger));
  if (!emptied.empty()) store->DamageChecks().Found("the database file was empty", emptied);
  if (!wal_backup.empty()) {
    store->DamageChecks().Found("the write-ahead log was unreadable and was moved aside: recent changes may be missing",
                                wal_backup);
  }
  return store;
}

[[nodiscard]] Result<std::unique_ptr<SQLiteStore>> Open(const std::string& path) { return Open(path, logging::Default()); }

std::string DefaultDBPath() { return (fs::path(appid::DataDir()) / "brenk.db").string(); }

std::string ResolveDBPath(const std::string& dir) {
  if (dir.empty()) return DefaultDBPath();
  return (fs::path(dir) / "brenk.db").lexically_normal().string();
}

}  // namespace qb::store
