#pragma once

// Helpers shared by the packages' tests: a private folder, a scoped
// environment, file shortcuts and loggers that record what they are given.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/logging/logger.h"

namespace qb::testsupport {

// Asks `done` every few milliseconds until it holds or `limit` has passed on
// the real clock; its last answer. For what another thread brings about.
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));

// `limit` stretched by QB_TIME_SCALE, the factor CTest gives every test of a
// build that runs slower (the sanitizers'); `limit` itself without it.
std::chrono::milliseconds Stretched(std::chrono::milliseconds limit);

// Whether the tests that open windows are to be skipped: QB_SKIP_GUI=1, for a
// machine where no window can be made.
bool GuiSkipped();

// A fresh folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the folder, as text.
  std::string File(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Sets or clears environment variables and puts the old values back at the
// end. A change to TZ takes effect at once.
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
// The permission bits of what `path` names, or nullopt when it cannot be read.
std::optional<unsigned> ModeOf(const std::filesystem::path& path);

// A JSON logger at debug level whose lines are kept for the test to read.
// Its loggers share the lines, so a task that is left behind may still log
// after the test (and this) has ended.
class CapturedLog {
 public:
  CapturedLog() = default;
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  logging::Logger Logger();
  // The same sink for a logger that is built elsewhere.
  logging::Writer Writer();
  std::vector<std::string> Lines() const;
  // Lines whose "msg" is exactly `message`.
  std::vector<std::string> WithMessage(std::string_view message) const;
  bool Has(std::string_view message) const { return !WithMessage(message).empty(); }

 private:
  struct Kept {
    std::mutex mu;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Kept> kept_ = std::make_shared<Kept>();
};

// Keeps every record whole, for tests that read levels and attributes back.
class RecordingHandler : public logging::Handler {
 public:
  bool Enabled(logging::Level) const override { return true; }
  void Handle(const logging::Record& record) override;
  std::vector<logging::Record> Records() const;
  std::vector<std::string> Messages() const;
  // Records whose message is exactly `message`.
  std::vector<logging::Record> WithMessage(std::string_view message) const;
  void Clear();

 private:
  mutable std::mutex mu_;
  std::vector<logging::Record> records_;
};

// The value of the record's attribute `key`, or an empty value when it has none.
logging::Value AttrOf(const logging::Record& record, std::string_view key);

}  // namespace qb::testsupport
