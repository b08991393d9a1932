/*
 * Implements the helpers that tests use to wait, to work in a private folder, to change the
 * environment and to read back what was logged. ScopedEnv notes a variable's old value before its
 * first change, and its destructor replays those notes through the same function that made the
 * changes. The environment belongs to the whole process, so no other thread should be reading it
 * meanwhile. The log recorders take a mutex for each write and hand out copies, so a test can read
 * while other threads log.
 */
#include "internal/testsupport/testsupport.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace qb::testsupport {
namespace {

// The C library keeps what it read from TZ until told to look again.
void Apply(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
  if (name == "TZ") ::tzset();
}

}  // namespace

std::chrono::milliseconds Stretched(std::chrono::milliseconds limit) {
  const char* scale = ::getenv("QB_TIME_SCALE");
  // atoi gives 0 for text that is not a number, so such a value, like zero or a negative one,
  // leaves the limit as it is.
  const int factor = scale != nullptr ? std::atoi(scale) : 1;
  return factor > 1 ? limit * factor : limit;
}

bool GuiSkipped() {
  const char* skip = ::getenv("QB_SKIP_GUI");
  return skip != nullptr && std::string_view(skip) == "1";
}

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last question after the time is up, so a change during the final sleep still counts and a
  // zero limit still asks once.
  return done();
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qb-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, which is why the pattern is a writable string and not a
  // literal.
  path_ = ::mkdtemp(pattern.data());
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor,
  // which would end the program.
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) Apply(name, value);
}

void ScopedEnv::Save(const std::string& name) {
  // Only the first change of a name is noted. Setting a variable twice must still bring back the
  // value from before both.
  if (saved_.contains(name)) return;
  const char* value = ::getenv(name.c_str());
  saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

void ScopedEnv::Set(const std::string& name, const std::string& value) {
  // Has to come before Apply, or the new value would be noted as the old one.
  Save(name);
  Apply(name, value);
}

void ScopedEnv::Unset(const std::string& name) {
  Save(name);
  Apply(name, std::nullopt);
}

void ScopedEnv::UnsetPrefixed(std::string_view prefix) {
  // The names are copied out first, because unsetting a variable alters the very array this loop
  // walks.
  std::vector<std::string> names;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view pair(*entry);
    std::string_view name = pair.substr(0, pair.find('='));
    if (name.starts_with(prefix)) names.emplace_back(name);
  }
  for (const auto& name : names) Unset(name);
}

std::string ReadFile(const std::filesystem::path& path) {
  // A file that cannot be opened reads as empty text, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::optional<unsigned> ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  // Drops the file type and the set-id and sticky bits. As stat follows symbolic links, the mode
  // is that of the target.
  return info.st_mode & 0777;
}

logging::Logger CapturedLog::Logger() {
  return logging::Logger(
      logging::NewJsonHandler(Writer(), std::make_shared<logging::LevelVar>(logging::Level::kDebug)));
}

logging::Writer CapturedLog::Writer() {
  // Captures the shared pointer and not `this`, which is what keeps the lines alive for a logger
  // that outlasts the object.
  return [kept = kept_](std::string_view line) {
    std::lock_guard lock(kept->mu);
    kept->lines.emplace_back(line);
  };
}

std::vector<std::string> CapturedLog::Lines() const {
  std::lock_guard lock(kept_->mu);
  return kept_->lines;
}

std::vector<std::string> CapturedLog::WithMessage(std::string_view message) const {
  // The closing quote makes the match exact: "kept" does not find "kept alive". The message is not
  // escaped here, so one with quotes must be given as JSON writes it.
  std::string needle = "\"msg\":\"" + std::string(message) + "\"";
  std::vector<std::string> found;
  std::lock_guard lock(kept_->mu);
  for (const auto& line : kept_->lines) {
    if (line.find(needle) != std::string::npos) found.push_back(line);
  }
  return found;
}

void RecordingHandler::Handle(const logging::Record& record) {
  std::lock_guard lock(mu_);
  records_.push_back(record);
}

std::vector<logging::Record> RecordingHandler::Records() const {
  std::lock_guard lock(mu_);
  return records_;
}

std::vector<std::string> RecordingHandler::Messages() const {
  std::vector<std::string> messages;
  // Records() locks and returns a copy. Taking mu_ here as well would deadlock, since the mutex is
  // not recursive.
  for (const auto& record : Records()) messages.push_back(record.message);
  return messages;
}

std::vector<logging::Record> RecordingHandler::WithMessage(std::string_view message) const {
  std::vector<logging::Record> found;
  for (const auto& record : Records()) {
    if (record.message == message) found.push_back(record);
  }
  return found;
}

void RecordingHandler::Clear() {
  std::lock_guard lock(mu_);
  records_.clear();
}

logging::Value AttrOf(const logging::Record& record, std::string_view key) {
  for (const auto& attr : record.attrs) {
    // With duplicate keys the first attribute wins.
    if (attr.key == key) return attr.value;
  }
  return {};
}

}  // namespace qb::testsupport
