#include "internal/config/load.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "internal/base/text.h"
#include "internal/config/defaults.h"
#include "internal/config/device_id.h"
#include "internal/config/file_provider.h"
#include "internal/config/rewrite.h"
#include "internal/config/template.h"
#include "internal/config/toml_edit.h"
#include "internal/config/toml_read.h"
#include "internal/fsx/files.h"
#include "internal/ids/ulid.h"
#include "internal/platform/appid/appid.h"

extern char** environ;

namespace qb::config {
namespace {

constexpr std::string_view kEnvPrefix = "QUARN_BRENK_";
constexpr std::string_view kDeviceIDKey = "app.device_id";

bool FileMissing(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) != 0 && errno == ENOENT;
}

[[nodiscard]] Status createDefaultConfig(const std::string& path) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  if (auto made = fsx::MakeDirs(dir, kPrivateDirMode); !made) return FailWrap(made.error(), "create config dir");
  return fsx::RewriteFileAtomic(path, ConfigTemplate(), kPrivateFileMode);
}

// QUARN_BRENK_UI_THEME -> ui.theme. Keys with an underscore in their name
// cannot be reached this way; that is the documented mapping.
void applyEnvironment(Store& store) {
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view pair(*entry);
    auto equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view name = pair.substr(0, equals);
    if (!name.starts_with(kEnvPrefix) || name.size() == kEnvPrefix.size()) continue;
    std::string key;
    for (char c : name.substr(kEnvPrefix.size())) {
      key.push_back(c == '_' ? '.' : AsciiLower(c));
    }
    store.insert_or_assign(std::move(key), std::string(pair.substr(equals + 1)));
  }
}

// Sets the ID in the file wherever and however it writes the key; a file
// edited by hand may lack the key, which is then added to its [app] table, so
// that the next start does not make a new ID.
void persistDeviceID(const std::string& path, const std::string& id, const logging::Logger& logger) {
  auto text = fsx::ReadFile(path);
  Status persisted = text ? Ok() : Status(Fail(text.error()));
  if (text) {
    if (!findTOMLValue(*text, "app", "device_id")) {
      logger.Warn("config file has no empty device_id line, setting device_id by rewrite", {{"path", path}});
    }
    persisted = writeConfigText(path, setTOMLValue(*text, "app", "device_id", id));
  }
  if (!persisted) {
    logger.Warn("device id not written to config file", {{"path", path}, {"error", persisted.error()}});
  }
}

// A file that cannot be read or parsed is kept as "<path>.bak" and replaced
// by the template, carrying over its device ID.
[[nodiscard]] Status recoverCorruptConfig(const std::string& path, const Error& cause, Store& store,
                            const logging::Logger& logger) {
  logger.Warn("config file is corrupt, regenerating from defaults", {{"path", path}, {"error", cause}});
  std::string old_id = extractDeviceID(path);
  std::string backup = path + ".bak";
  // The backup is best effort; the service keys in it stay private.
  if (::rename(path.c_str(), backup.c_str()) == 0) ::chmod(backup.c_str(), 0600);
  if (auto created = createDefaultConfig(path); !created) {
    return FailWrap(created.error(), "regenerate config after corruption");
  }
  if (!old_id.empty()) persistDeviceID(path, old_id, logger);
  if (auto merged = MergeTOMLFile(path, store); !merged) return FailWrap(merged.error(), "load regenerated config");
  logger.Info("config regenerated successfully", {{"backup", backup}});
  return Ok();
}

}  // namespace

std::string ConfigPath() {
  if (const char* file = std::getenv("QUARN_BRENK_CONFIG_FILE"); file && *file) return file;
  return (std::filesystem::path(appid::DataDir()) / (appid::Slug() + ".toml")).string();
}

[[nodiscard]] Result<std::shared_ptr<WritableProvider>> Load(const logging::Logger& logger) {
  Store store;
  LoadDefaults(store);

  std::string path = ConfigPath();
  if (FileMissing(path)) {
    if (auto created = createDefaultConfig(path); !created) return FailWrap(created.error(), "create default config");
  }
  if (auto merged = MergeTOMLFile(path, store); !merged) {
    if (auto recovered = recoverCorruptConfig(path, merged.error(), store, logger); !recovered) {
      return Fail(recovered.error());
    }
  }

  applyEnvironment(store);

  if (TextOf(store.at(std::string(kDeviceIDKey))).empty()) {
    std::string id = ids::NewULID();
    store.insert_or_assign(std::string(kDeviceIDKey), id);
    persistDeviceID(path, id, logger);
  }
  return std::shared_ptr<WritableProvider>(NewProvider(std::move(store), std::move(path)));
}

}  // namespace qb::config
