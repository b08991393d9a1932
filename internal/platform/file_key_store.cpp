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

bool IsKeyName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
  }
  return true;
}

// The whole file, or the open's errno.
Result<std::string> ReadKeyFile(const fs::path& path, int& open_error) {
  open_error = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    open_error = errno;
    return Fail(PathError("open", path, open_error));
  }
  std::string content;
  char buffer[256];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      return Fail(PathError("read", path, error));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > kSecretKeyBytes) break;
  }
  ::close(fd);
  if (content.size() != kSecretKeyBytes) {
    return Fail(fmt::format("key file {} is damaged: it does not hold a key of {} bytes", path.string(), kSecretKeyBytes));
  }
  return content;
}

// Writes the key to a private temporary file and links it in place, so that
// a reader never sees half a key and two writers cannot both win.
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

class FileKeyStore final : public KeyStore {
 public:
  explicit FileKeyStore(fs::path dir) : dir_(std::move(dir)) {}

  Result<std::string> Key(std::string_view name) override {
    if (!IsKeyName(name)) return Fail(fmt::format("key name \"{}\" is not a plain name", name));
    if (dir_.empty()) return Fail("key folder is not known");
    std::lock_guard lock(mu_);
    const fs::path path = dir_ / (std::string(name) + ".key");
    int open_error = 0;
    auto existing = ReadKeyFile(path, open_error);
    if (existing || open_error != ENOENT) return existing;

    if (auto made = fsx::MakeDirs(dir_.string(), 0700); !made) return Fail(made.error());
    auto key = NewRandomKey();
    if (!key) return key;
    if (auto published = PublishKeyFile(path, *key); !published) return Fail(published.error());
    // Another process may have published first; its key is the one.
    return ReadKeyFile(path, open_error);
  }

 private:
  fs::path dir_;
  std::mutex mu_;
};

}  // namespace

std::shared_ptr<KeyStore> NewFileKeyStore(fs::path dir) { return std::make_shared<FileKeyStore>(std::move(dir)); }

}  // namespace qb::platform
