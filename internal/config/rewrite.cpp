/*
 * Merges the store's persisted keys into a configuration text and replaces the file with the
 * result. The starting text is the current file, or the template when that cannot be read; either
 * way it passes through writeConfigText, which parses it before the disk is touched.
 */
#include "internal/config/rewrite.h"

#include "internal/config/keys.h"
#include "internal/config/template.h"
#include "internal/config/toml_edit.h"
#include "internal/config/toml_read.h"
#include "internal/fsx/files.h"

namespace qb::config {
namespace {

[[nodiscard]] Status writePersistedKeys(const Store& store, const std::string& path, std::string_view text) {
  std::vector<TOMLAssignment> assignments;
  for (const KeySpec& spec : Keys()) {
    if (!spec.persisted) continue;
    auto value = store.find(spec.key);
    // A key absent from the store keeps whatever line the text already has.
    if (value == store.end()) continue;
    auto [section, key] = splitSectionKey(spec.key);
    assignments.push_back({std::move(section), std::move(key), value->second});
  }
  return writeConfigText(path, setTOMLValues(text, assignments));
}

}  // namespace

[[nodiscard]] Status writeConfigText(const std::string& path, std::string_view text) {
  // A bad edit stops here, leaving the old file in place.
  if (auto checked = CheckTOML(text, path); !checked) return FailWrap(checked.error(), "config not written");
  Status written = fsx::RewriteFileAtomic(path, text, kPrivateFileMode);
  if (!written && written.error().Is(fsx::ErrReadOnly)) {
    return Fail(written.error().Retexted("the configuration file is read-only"));
  }
  return written;
}

[[nodiscard]] Status writeToFile(const Store& store, const std::string& path) {
  // Without a path there is no file to keep, which counts as success.
  if (path.empty()) return Ok();
  auto text = fsx::ReadFile(path);
  if (!text) return writeFromTemplate(store, path);
  return writePersistedKeys(store, path, *text);
}

[[nodiscard]] Status writeFromTemplate(const Store& store, const std::string& path) {
  return writePersistedKeys(store, path, ConfigTemplate());
}

}  // namespace qb::config
