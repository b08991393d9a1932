/*
 * Gives tests an isolated process state and small file and log probes. The fixture saves an
 * environment variable before changing it and puts the saved values back in TearDown, with its
 * temporary folder serving as HOME in between. The environment belongs to the whole process, so
 * tests that use the fixture can't run side by side in threads. A derived fixture that overrides
 * SetUp or TearDown must call the one here too.
 */
#pragma once

// Helpers for the configuration tests: a private HOME and environment, and
// a logger that records what it is given.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "internal/logging/logger.h"

extern char** environ;

namespace qb::config::testing {

// A fresh folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name over the six X's, so it needs a writable string of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "qb-config-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets HOME to a temporary folder and clears every QUARN_BRENK_ variable;
// the environment as it was comes back at the end.
class ConfigEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (char** entry = environ; *entry; ++entry) {
      std::string pair(*entry);
      std::string name = pair.substr(0, pair.find('='));
      if (name.starts_with("QUARN_BRENK_")) Remember(name);
    }
    // The names are gathered before this loop because unsetenv alters the environ array, and
    // removing entries during the walk could skip some. HOME is saved afterwards, by SetEnv.
    for (const auto& [name, value] : saved_) ::unsetenv(name.c_str());
    SetEnv("HOME", home_.path().string());
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  void SetEnv(const std::string& name, const std::string& value) {
    Remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  const std::filesystem::path& home() const { return home_.path(); }

 private:
  void Remember(const std::string& name) {
    // The first value seen is the one to restore; a second SetEnv of the same name must not save
    // the test's own value.
    if (saved_.contains(name)) return;
    const char* value = std::getenv(name.c_str());
    // No value means the variable was unset, which TearDown restores by unsetenv; an empty string
    // is a value and is set again.
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }

  TempDir home_;
  std::map<std::string, std::optional<std::string>> saved_;
};

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline unsigned ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

// The text with the first occurrence of `from` replaced (a failed lookup
// fails the test).
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct LoggedRecord {
  logging::Level level;
  std::string message;
  std::vector<logging::Attr> attrs;

  std::string AttrText(const std::string& key) const {
    for (const auto& attr : attrs) {
      if (attr.key == key) {
        // An attribute of that key holding another type is passed over, so it reads as empty text
        // just like a missing one.
        if (const auto* text = std::get_if<std::string>(&attr.value)) return *text;
      }
    }
    return "";
  }
};

class RecordingHandler : public logging::Handler {
 public:
  bool Enabled(logging::Level) const override { return true; }
  void Handle(const logging::Record& record) override {
    std::lock_guard lock(mu_);
    records_.push_back({record.level, record.message, record.attrs});
  }
  std::vector<LoggedRecord> records() const {
    std::lock_guard lock(mu_);
    return records_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<LoggedRecord> records_;
};

}  // namespace qb::config::testing
