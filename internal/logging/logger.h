#pragma once

#include <atomic>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "internal/base/error.h"

namespace qb::logging {

// Severity with the numeric values of the structured log format.
enum class Level : int { kDebug = -4, kInfo = 0, kWarn = 4, kError = 8 };

// "DEBUG", "INFO", "WARN", "ERROR"; other values as "INFO+2" and the like.
std::string LevelName(Level level);
// "debug", "info", "warn" and "error", in any case; nothing else (also not
// "warning" or "") names a level.
std::optional<Level> ParseLevel(std::string_view text);

// A level that can be changed while loggers read it (atomic).
class LevelVar {
 public:
  explicit LevelVar(Level level = Level::kInfo) : level_(static_cast<int>(level)) {}
  Level Get() const { return static_cast<Level>(level_.load(std::memory_order_relaxed)); }
  void Set(Level level) { level_.store(static_cast<int>(level), std::memory_order_relaxed); }

 private:
  std::atomic<int> level_;
};

using Value = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string>;

// One key/value attribute of a record.
struct Attr {
  std::string key;
  Value value;

  Attr(std::string k, Value v) : key(std::move(k)), value(std::move(v)) {}
  Attr(std::string k, const char* v) : key(std::move(k)), value(std::string(v)) {}
  Attr(std::string k, std::string_view v) : key(std::move(k)), value(std::string(v)) {}
  Attr(std::string k, std::string v) : key(std::move(k)), value(std::move(v)) {}
  Attr(std::string k, bool v) : key(std::move(k)), value(v) {}
  template <std::signed_integral T>
    requires(!std::same_as<T, bool>)
  Attr(std::string k, T v) : key(std::move(k)), value(static_cast<std::int64_t>(v)) {}
  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>)
  Attr(std::string k, T v) : key(std::move(k)), value(static_cast<std::uint64_t>(v)) {}
  template <std::floating_point T>
  Attr(std::string k, T v) : key(std::move(k)), value(static_cast<double>(v)) {}
  Attr(std::string k, const Error& e) : key(std::move(k)), value(e.Message()) {}
};

struct Record {
  std::chrono::system_clock::time_point time;
  Level level;
  std::string message;
  std::vector<Attr> attrs;  // the logger's own attributes first, then the call's
};

// Where records go. Implementations are safe for concurrent use.
class Handler {
 public:
  virtual ~Handler() = default;
  virtual bool Enabled(Level level) const = 0;
  virtual void Handle(const Record& record) = 0;
};

// Receives one formatted line, newline included.
using Writer = std::function<void(std::string_view line)>;
Writer StderrWriter();

// One JSON object per line: "time", "level", "msg", then the attributes.
std::shared_ptr<Handler> NewJsonHandler(Writer writer, std::shared_ptr<const LevelVar> level);
// "2006/01/02 15:04:05 INFO message key=value", the form used before the
// configuration is loaded.
std::shared_ptr<Handler> NewTextHandler(Writer writer, std::shared_ptr<const LevelVar> level);

class Logger {
 public:
  explicit Logger(std::shared_ptr<Handler> handler);

  // A logger that adds these attributes to every record.
  Logger With(std::vector<Attr> attrs) const;
  Logger With(std::string key, Value value) const { return With({Attr(std::move(key), std::move(value))}); }

  bool Enabled(Level level) const { return handler_->Enabled(level); }
  void Log(Level level, std::string_view message, std::initializer_list<Attr> attrs = {}) const;
  void Debug(std::string_view message, std::initializer_list<Attr> attrs = {}) const {
    Log(Level::kDebug, message, attrs);
  }
  void Info(std::string_view message, std::initializer_list<Attr> attrs = {}) const {
    Log(Level::kInfo, message, attrs);
  }
  void Warn(std::string_view message, std::initializer_list<Attr> attrs = {}) const {
    Log(Level::kWarn, message, attrs);
  }
  void Error(std::string_view message, std::initializer_list<Attr> attrs = {}) const {
    Log(Level::kError, message, attrs);
  }

  const std::shared_ptr<Handler>& handler() const { return handler_; }

 private:
  std::shared_ptr<Handler> handler_;
  std::shared_ptr<const std::vector<Attr>> attrs_;
};

// A logger that writes nothing.
Logger Discard();

// The process-wide default logger: plain text on standard error at info level
// until the entry point installs another.
Logger Default();
void SetDefault(Logger logger);

}  // namespace qb::logging
