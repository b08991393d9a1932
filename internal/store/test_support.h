#pragma once

// Helpers shared by this package's tests.

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/logging/logger.h"

namespace qb::store::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "store-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, removes) an environment variable for a scope and
// restores it afterwards; TZ changes take effect at once.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = ::getenv(name_.c_str())) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
    ::tzset();
  }
  std::string name_;
  std::optional<std::string> old_;
};

// Keeps every record a logger writes.
class RecordingHandler : public logging::Handler {
 public:
  bool Enabled(logging::Level) const override { return true; }
  void Handle(const logging::Record& record) override {
    std::lock_guard guard(mu_);
    records_.push_back(record);
  }
  std::vector<logging::Record> Records() const {
    std::lock_guard guard(mu_);
    return records_;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const auto& record : Records()) messages.push_back(record.message);
    return messages;
  }
  // The first record with this message, or null.
  std::optional<logging::Record> Find(const std::string& message) const {
    for (const auto& record : Records()) {
      if (record.message == message) return record;
    }
    return std::nullopt;
  }
  void Clear() {
    std::lock_guard guard(mu_);
    records_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<logging::Record> records_;
};

// The text of a record's attribute, or "" when it has none by that key.
inline std::string AttrText(const logging::Record& record, const std::string& key) {
  for (const auto& attr : record.attrs) {
    if (attr.key != key) continue;
    if (auto* text = std::get_if<std::string>(&attr.value)) return *text;
    if (auto* number = std::get_if<std::int64_t>(&attr.value)) return std::to_string(*number);
  }
  return "";
}

}  // namespace qb::store::testing
