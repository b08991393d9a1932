#pragma once

// Helpers shared by the packages' tests: a private folder, a scoped
// environment, file shortcuts and a logger that records its lines.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/logging/logger.h"

namespace qb::testsupport {

// A fresh folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets or clears environment variables and puts the old values back at the end.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void Set(const std::string& name, const std::string& value);
  void Unset(const std::string& name);
  // Clears every variable whose name starts with `prefix`.
  void UnsetPrefixed(std::string_view prefix);

 private:
  void Save(const std::string& name);
  std::map<std::string, std::optional<std::string>> saved_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view text);

// A JSON logger at debug level whose lines are kept for the test to read.
class CapturedLog {
 public:
  logging::Logger Logger();
  std::vector<std::string> Lines() const;
  // Lines whose "msg" is exactly `message`.
  std::vector<std::string> WithMessage(std::string_view message) const;
  bool Has(std::string_view message) const { return !WithMessage(message).empty(); }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

}  // namespace qb::testsupport
