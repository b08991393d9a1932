#include "internal/logging/logger.h"

#include <cstdio>
#include <mutex>

#include "internal/base/text.h"
#include "internal/logging/format.h"
#include "internal/urlx/credentials.h"

namespace qb::logging {

std::string LevelName(Level level) {
  auto name_with_offset = [](const char* base, int offset) {
    return offset == 0 ? std::string(base) : std::string(base) + (offset > 0 ? "+" : "") + std::to_string(offset);
  };
  int value = static_cast<int>(level);
  if (value < 0) return name_with_offset("DEBUG", value + 4);
  if (value < 4) return name_with_offset("INFO", value);
  if (value < 8) return name_with_offset("WARN", value - 4);
  return name_with_offset("ERROR", value - 8);
}

std::optional<Level> ParseLevel(std::string_view text) {
  const std::string lower = AsciiLower(text);
  if (lower == "debug") return Level::kDebug;
  if (lower == "info") return Level::kInfo;
  if (lower == "warn") return Level::kWarn;
  if (lower == "error") return Level::kError;
  return std::nullopt;
}

Writer StderrWriter() {
  return [](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  };
}

namespace {

class LineHandler : public Handler {
 public:
  LineHandler(Writer writer, std::shared_ptr<const LevelVar> level, bool json)
      : writer_(std::move(writer)), level_(std::move(level)), json_(json) {}

  bool Enabled(Level level) const override { return static_cast<int>(level) >= static_cast<int>(level_->Get()); }

  void Handle(const Record& record) override {
    if (!Enabled(record.level)) return;
    std::string line = json_ ? JsonLine(record) : TextLine(record);
    std::lock_guard lock(mu_);
    writer_(line);
  }

 private:
  static std::string JsonLine(const Record& record) {
    std::string line = "{\"time\":\"" + format::JsonTime(record.time) + "\",\"level\":";
    format::AppendJsonString(line, LevelName(record.level));
    line += ",\"msg\":";
    format::AppendJsonString(line, record.message);
    for (const Attr& attr : record.attrs) {
      line.push_back(',');
      format::AppendJsonString(line, attr.key);
      line.push_back(':');
      format::AppendJsonValue(line, attr.value);
    }
    line += "}\n";
    return line;
  }

  static std::string TextLine(const Record& record) {
    std::string line = format::TextTime(record.time) + " " + LevelName(record.level) + " " + record.message;
    for (const Attr& attr : record.attrs) {
      line += " " + attr.key + "=";
      format::AppendTextValue(line, attr.value);
    }
    line.push_back('\n');
    return line;
  }

  Writer writer_;
  std::shared_ptr<const LevelVar> level_;
  bool json_;
  std::mutex mu_;
};

class DiscardHandler : public Handler {
 public:
  bool Enabled(Level) const override { return false; }
  void Handle(const Record&) override {}
};

struct DefaultLogger {
  std::mutex mu;
  Logger logger{NewTextHandler(StderrWriter(), std::make_shared<LevelVar>(Level::kInfo))};
};

DefaultLogger& DefaultSlot() {
  static DefaultLogger slot;
  return slot;
}

}  // namespace

std::shared_ptr<Handler> NewJsonHandler(Writer writer, std::shared_ptr<const LevelVar> level) {
  return std::make_shared<LineHandler>(std::move(writer), std::move(level), true);
}

std::shared_ptr<Handler> NewTextHandler(Writer writer, std::shared_ptr<const LevelVar> level) {
  return std::make_shared<LineHandler>(std::move(writer), std::move(level), false);
}

Logger::Logger(std::shared_ptr<Handler> handler)
    : handler_(std::move(handler)), attrs_(std::make_shared<const std::vector<Attr>>()) {}

Logger Logger::With(std::vector<Attr> attrs) const {
  Logger child = *this;
  auto merged = std::make_shared<std::vector<Attr>>(*attrs_);
  merged->insert(merged->end(), std::make_move_iterator(attrs.begin()), std::make_move_iterator(attrs.end()));
  child.attrs_ = std::move(merged);
  return child;
}

void Logger::Log(Level level, std::string_view message, std::initializer_list<Attr> attrs) const {
  if (!handler_->Enabled(level)) return;
  // No record carries a URL's credentials, whichever handler it reaches.
  Record record{std::chrono::system_clock::now(), level, urlx::WithoutCredentials(message), *attrs_};
  record.attrs.insert(record.attrs.end(), attrs.begin(), attrs.end());
  for (Attr& attr : record.attrs) {
    if (auto* text = std::get_if<std::string>(&attr.value)) *text = urlx::WithoutCredentials(*text);
  }
  handler_->Handle(record);
}

Logger Discard() { return Logger(std::make_shared<DiscardHandler>()); }

Logger Default() {
  auto& slot = DefaultSlot();
  std::lock_guard lock(slot.mu);
  return slot.logger;
}

void SetDefault(Logger logger) {
  auto& slot = DefaultSlot();
  std::lock_guard lock(slot.mu);
  slot.logger = std::move(logger);
}

}  // namespace qb::logging
