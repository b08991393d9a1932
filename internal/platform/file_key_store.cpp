#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include <fmt/format.h>

#include "internal/fsx/files.h"
#include "internal/platform/fs_util.h"
#include "internal/platform/key_store.h"
#include "internal/platform/random_key.h"

namespace qb::platform {
namespace {

namespace fs = std::filesystem;

// A key file that can never give a key: the wrong length, or a link or
// something else than a plain file in its place.
const Error ErrDamaged = Error::Sentinel("key file is damaged");

bool IsKeyName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
  }
  return true;
}

Error Damaged(const fs::path& path, std::string_view why) {
  return ErrDamaged.Retexted(fmt::format("key file {} is damaged: {}", path.string(), why));
}

// Writes the key to a private temporary file and links it in place, so that
// a reader never sees half a key and two writers cannot both win. The link
// never follows one already in place.
Status PublishKeyFile(const fs::path& path, const std::string& key) {
  std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) return Fail(PathError("create", temp, errno));
  bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  int write_error = errno;
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    return Fail(PathError("write", temp, write_error));
  }
  int linked = ::link(temp.c_str(), path.c_str());
  int link_error = errno;
  ::unlink(temp.c_str());
  if (linked != 0 && link_error != EEXIST) return Fail(PathError("link", path, link_error));
  return Ok();
}

// Moves a damaged key file (a link itself, not what it points to; whatever
// kind of thing it is) into a private folder of its own beside it, kept for a
// look.
Result<fs::path> SetAside(const fs::path& path) {
  std::string folder = path.string() + ".damaged-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return Fail(PathError("create", folder, errno));
  const fs::path aside = fs::path(folder) / path.filename();
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    int error = errno;
    ::rmdir(folder.c_str());
    return Fail(PathError("set aside", path, error));
  }
  return aside;
}

class FileKeyStore final : public KeyStore {
 public:
  FileKeyStore(fs::path dir, logging::Logger logger) : dir_(std::move(dir)), logger_(std::move(logger)) {}

  Result<std::string> Key(std::string_view name) override { return Obtain(name, OnDamage::kKeep); }
  Result<std::string> KeyForNewSecrets(std::string_view name) override { return Obtain(name, OnDamage::kReplace); }

 private:
  enum class OnDamage { kKeep, kReplace };

  Result<std::string> Obtain(std::string_view name, OnDamage on_damage) {
    auto path = KeyPath(name);
    if (!path) return Fail(path.error());
    std::lock_guard lock(mu_);
    if (auto folder = CheckFolder(); !folder) return Fail(folder.error());
    int open_error = 0;
    auto existing = ReadKeyFile(*path, open_error);
    if (existing) return existing;
    if (on_damage == OnDamage::kReplace && Is(existing.error(), ErrDamaged)) {
      auto aside = SetAside(*path);
      if (!aside) return Fail(aside.error());
      logger_.Warn("damaged key file set aside, a fresh key replaces it",
                   {{"path", path->string()}, {"set_aside_as", aside->string()}, {"error", existing.error()}});
    } else if (open_error != ENOENT) {
      return existing;
    }
    return MakeKey(*path);
  }

  Result<fs::path> KeyPath(std::string_view name) const {
    if (!IsKeyName(name)) return Fail(fmt::format("key name \"{}\" is not a plain name", name));
    if (dir_.empty()) return Fail("key folder is not known");
    return dir_ / (std::string(name) + ".key");
  }

  // The whole file, or the open's errno.
  Result<std::string> ReadKeyFile(const fs::path& path, int& open_error) const {
    open_error = 0;
    // Not blocking: a pipe in the key's place must not hold up the start.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
      open_error = errno;
      if (open_error == ELOOP) return Fail(Damaged(path, "it is a symbolic link"));
      return Fail(PathError("open", path, open_error));
    }
    auto content = ReadOpenKeyFile(fd, path);
    ::close(fd);
    return content;
  }

  Result<std::string> ReadOpenKeyFile(int fd, const fs::path& path) const {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return Fail(PathError("stat", path, errno));
    if (!S_ISREG(info.st_mode)) return Fail(Damaged(path, "it is not a plain file"));
    if (auto kept = KeepPrivate(fd, info, 0600, path, "file"); !kept) return Fail(kept.error());
    std::string content;
    char buffer[256];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Fail(PathError("read", path, errno));
      if (n == 0) break;
      content.append(buffer, static_cast<std::size_t>(n));
      if (content.size() > kSecretKeyBytes) break;
    }
    if (content.size() != kSecretKeyBytes) {
      return Fail(Damaged(path, fmt::format("it does not hold a key of {} bytes", kSecretKeyBytes)));
    }
    return content;
  }

  // The folder, when there is one yet, open to this user alone.
  Status CheckFolder() const {
    int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Ok() : Fail(PathError("open", dir_, errno));
    struct stat info {};
    Status kept = ::fstat(fd, &info) == 0 ? KeepPrivate(fd, info, 0700, dir_, "folder")
                                          : Fail(PathError("stat", dir_, errno));
    ::close(fd);
    return kept;
  }

  // A key file or folder that others may use is made private (`mode`) when it
  // is this user's, with a log line, and refused when it is someone else's.
  Status KeepPrivate(int fd, const struct stat& info, mode_t mode, const fs::path& path, std::string_view kind) const {
    if ((info.st_mode & 077) == 0) return Ok();
    const std::string was = fmt::format("{:04o}", info.st_mode & 07777);
    if (info.st_uid != ::geteuid()) {
      return Fail(fmt::format("key {} {} is open to other users (mode {}) and belongs to another user", kind,
                              path.string(), was));
    }
    if (::fchmod(fd, mode) != 0) return Fail(PathError("chmod", path, errno));
    logger_.Warn(fmt::format("key {} was open to other users, made private", kind),
                 {{"path", path.string()}, {"mode", was}});
    return Ok();
  }

  Result<std::string> MakeKey(const fs::path& path) const {
    if (auto made = fsx::MakeDirs(dir_.string(), 0700); !made) return Fail(made.error());
    auto key = NewRandomKey();
    if (!key) return key;
    if (auto published = PublishKeyFile(path, *key); !published) return Fail(published.error());
    // Another process may have published first; its key is the one.
    int open_error = 0;
    return ReadKeyFile(path, open_error);
  }

  fs::path dir_;
  logging::Logger logger_;
  std::mutex mu_;
};

}  // namespace

std::shared_ptr<KeyStore> NewFileKeyStore(fs::path dir, logging::Logger logger) {
  return std::make_shared<FileKeyStore>(std::move(dir), std::move(logger));
}

}  // namespace qb::platform
