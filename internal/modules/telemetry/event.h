#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/logging/logger.h"

// One crash report as it is built before it goes on the wire.
namespace qb::telemetry {

// Ordered key/value entries, as in the "log" context of a logged error.
using Fields = std::vector<std::pair<std::string, logging::Value>>;

// Sets `key` to `value`: an existing entry keeps its place and takes the new
// value, a new key goes to the end.
void SetField(Fields& fields, std::string key, logging::Value value);

struct StackFrame {
  std::string function{};  // demangled when the symbol is known
  std::string module{};    // the binary or shared library
  std::string filename{};
  int line = 0;
  std::uintptr_t address = 0;
  bool in_app = false;
};

// Frames innermost first, as the stack is walked.
using Stack = std::vector<StackFrame>;

struct ExceptionInfo {
  std::string type{};
  std::string value{};
  Stack stack{};
};

struct Event {
  std::string event_id{};  // 32 lower-case hex digits
  std::chrono::system_clock::time_point timestamp{};
  std::string level = "error";  // "error" or "fatal"
  std::string message{};
  std::string release{};
  std::string environment{};
  std::string server_name{};
  std::map<std::string, std::string> tags{};
  std::map<std::string, Fields> contexts{};
  std::vector<ExceptionInfo> exceptions{};
  Stack thread_stack{};  // the reporting thread's stack, for events without an exception
};

}  // namespace qb::telemetry
