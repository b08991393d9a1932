#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "internal/logging/logger.h"

// Line formats shared by the handlers.
namespace qb::logging::format {

// Appends `text` as a JSON string literal; invalid UTF-8 becomes U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);
void AppendJsonValue(std::string& out, const Value& value);
// A value as the text form writes it, quoted when it holds blanks, quotes or "=".
void AppendTextValue(std::string& out, const Value& value);
// Local time, "2006-01-02T15:04:05.000-07:00".
std::string JsonTime(std::chrono::system_clock::time_point time);
// Local time, "2006/01/02 15:04:05".
std::string TextTime(std::chrono::system_clock::time_point time);

}  // namespace qb::logging::format
