/*
 * Serves configuration values from a shared in-memory map and saves each change to the file. The
 * typed getters go through Get, which copies the value out under the lock. Set goes through
 * SetMany, which, like the reset, builds a complete next store and hands it to replaceStore. That
 * writes the file first and replaces the memory only on success.
 */
#include "internal/config/file_provider.h"

#include <fmt/format.h>

#include "internal/config/defaults.h"
#include "internal/config/keys.h"
#include "internal/config/rewrite.h"

namespace qb::config {

FileProvider::FileProvider(std::shared_ptr<Store> k, std::string prefix, std::string configPath,
                           std::shared_ptr<std::mutex> mu)
    : k_(std::move(k)), prefix_(std::move(prefix)), configPath_(std::move(configPath)), mu_(std::move(mu)) {}

std::string FileProvider::fullKey(std::string_view key) const {
  // A view with the prefix `print` turns `default_logo` into `print.default_logo`; the root's
  // empty prefix leaves the key as it is.
  return prefix_.empty() ? std::string(key) : fmt::format("{}.{}", prefix_, key);
}

std::optional<Value> FileProvider::Get(std::string_view key) const {
  std::lock_guard lock(*mu_);
  auto found = k_->find(fullKey(key));
  if (found == k_->end()) return std::nullopt;
  return found->second;
}

bool FileProvider::GetBool(std::string_view key) const {
  auto value = Get(key);
  return value ? ToBool(*value) : false;
}

double FileProvider::GetFloat(std::string_view key) const {
  auto value = Get(key);
  return value ? ToFloat(*value) : 0;
}

std::int64_t FileProvider::GetInt(std::string_view key) const {
  auto value = Get(key);
  return value ? ToInt(*value) : 0;
}

std::string FileProvider::GetString(std::string_view key) const {
  auto value = Get(key);
  return value ? TextOf(*value) : "";
}

std::shared_ptr<Provider> FileProvider::Sub(std::string_view section) const {
  // The new prefix is the section's full key, so a view made from a view nests.
  return std::make_shared<FileProvider>(k_, fullKey(section), configPath_, mu_);
}

std::string FileProvider::ConfigFilePath() const { return configPath_; }

Status FileProvider::ResetToDefaults() {
  // Held to the end of the save; nothing called from here may use Get or Set, which lock the same
  // non-recursive mutex.
  std::lock_guard lock(*mu_);
  Store next;
  LoadDefaults(next);
  for (const auto& [key, value] : *k_) {
    // A key that is neither a default nor kept by the reset drops out of the next store.
    if (KeptByReset(key)) next.insert_or_assign(key, value);
  }
  return replaceStore(std::move(next));
}

Status FileProvider::Set(std::string_view key, Value value) {
  std::vector<std::pair<std::string, Value>> values;
  values.emplace_back(std::string(key), std::move(value));
  return SetMany(std::move(values));
}

Status FileProvider::SetMany(std::vector<std::pair<std::string, Value>> values) {
  std::lock_guard lock(*mu_);
  Store next = *k_;
  // A key given twice ends with its later value.
  for (auto& [key, value] : values) next.insert_or_assign(fullKey(key), std::move(value));
  return replaceStore(std::move(next));
}

Status FileProvider::replaceStore(Store next) {
  if (auto written = writeToFile(next, configPath_); !written) return written;
  *k_ = std::move(next);
  return Ok();
}

std::shared_ptr<FileProvider> NewProvider(Store store, std::string configPath) {
  return std::make_shared<FileProvider>(std::make_shared<Store>(std::move(store)), "", std::move(configPath),
                                        std::make_shared<std::mutex>());
}

}  // namespace qb::config

