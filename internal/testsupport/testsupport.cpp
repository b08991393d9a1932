#include "internal/testsupport/testsupport.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace qb::testsupport {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qb-test-XXXXXX").string();
  path_ = ::mkdtemp(pattern.data());
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

void ScopedEnv::Save(const std::string& name) {
  if (saved_.contains(name)) return;
  const char* value = ::getenv(name.c_str());
  saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

void ScopedEnv::Set(const std::string& name, const std::string& value) {
  Save(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::Unset(const std::string& name) {
  Save(name);
  ::unsetenv(name.c_str());
}

void ScopedEnv::UnsetPrefixed(std::string_view prefix) {
  std::vector<std::string> names;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view pair(*entry);
    std::string_view name = pair.substr(0, pair.find('='));
    if (name.starts_with(prefix)) names.emplace_back(name);
  }
  for (const auto& name : names) Unset(name);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

logging::Logger CapturedLog::Logger() {
  return logging::Logger(logging::NewJsonHandler(
      [this](std::string_view line) {
        std::lock_guard lock(mu_);
        lines_.emplace_back(line);
      },
      std::make_shared<logging::LevelVar>(logging::Level::kDebug)));
}

std::vector<std::string> CapturedLog::Lines() const {
  std::lock_guard lock(mu_);
  return lines_;
}

std::vector<std::string> CapturedLog::WithMessage(std::string_view message) const {
  std::string needle = "\"msg\":\"" + std::string(message) + "\"";
  std::vector<std::string> found;
  std::lock_guard lock(mu_);
  for (const auto& line : lines_) {
    if (line.find(needle) != std::string::npos) found.push_back(line);
  }
  return found;
}

}  // namespace qb::testsupport
