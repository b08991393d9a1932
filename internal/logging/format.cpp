#include "internal/logging/format.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>

#include "internal/utf8/utf8.h"

namespace qb::logging::format {
namespace {

std::string DoubleText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  return fmt::format("{}", value);
}

std::string PlainText(const Value& value) {
  struct Visitor {
    std::string operator()(std::monostate) const { return "<nil>"; }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(std::uint64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const { return DoubleText(v); }
    std::string operator()(const std::string& v) const { return v; }
  };
  return std::visit(Visitor{}, value);
}

std::tm LocalTime(std::chrono::system_clock::time_point time) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const utf8::Rune rune = utf8::DecodeRune(text, i);
      if (rune.Invalid()) {
        utf8::AppendRune(out, utf8::kReplacement);
      } else {
        out.append(text.substr(i, rune.width));
      }
      i += rune.width;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{:04x}", c);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

void AppendJsonValue(std::string& out, const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    AppendJsonString(out, *text);
  } else if (std::holds_alternative<std::monostate>(value)) {
    out += "null";
  } else if (const auto* number = std::get_if<double>(&value); number && !std::isfinite(*number)) {
    AppendJsonString(out, DoubleText(*number));
  } else {
    out += PlainText(value);
  }
}

void AppendTextValue(std::string& out, const Value& value) {
  std::string text = PlainText(value);
  bool needs_quotes = text.empty() && std::holds_alternative<std::string>(value);
  for (unsigned char c : text) {
    if (c <= ' ' || c == '"' || c == '=' || c == 0x7F) needs_quotes = true;
  }
  if (needs_quotes) {
    AppendJsonString(out, text);
  } else {
    out += text;
  }
}

std::string JsonTime(std::chrono::system_clock::time_point time) {
  std::tm local = LocalTime(time);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
  if (millis < 0) millis += 1000;
  long offset_minutes = local.tm_gmtoff / 60;
  std::string zone = offset_minutes == 0
                         ? "Z"
                         : fmt::format("{}{:02}:{:02}", offset_minutes < 0 ? '-' : '+',
                                       std::labs(offset_minutes) / 60, std::labs(offset_minutes) % 60);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}{}", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis, zone);
}

std::string TextTime(std::chrono::system_clock::time_point time) {
  std::tm local = LocalTime(time);
  return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace qb::logging::format
