/*
 * Captures the running thread's call stack and prints it as text. CurrentStack collects the
 * addresses and their symbol lines, and ParseFrame splits each line into module and function, with
 * Demangle making C++ names readable. FormatStack needs only the finished Stack.
 */
#include "internal/modules/telemetry/stack_trace.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace qb::telemetry {

namespace {

constexpr int kMaxFrames = 64;

std::string Demangle(const std::string& symbol) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                   &std::free);
  // A plain C name does not demangle, so a failed status gives back the symbol unchanged.
  return status == 0 && name ? std::string(name.get()) : symbol;
}

// backtrace_symbols gives "module(symbol+0x1f) [0x...]", the symbol empty
// when it is not exported.
StackFrame ParseFrame(std::string_view text, void* address) {
  StackFrame frame;
  frame.address = reinterpret_cast<std::uintptr_t>(address);
  auto open = text.find('(');
  frame.module = std::string(text.substr(0, open));
  if (open == std::string_view::npos) return frame;
  auto close = text.find(')', open);
  std::string_view inside =
      text.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
  // For "app(_Z3runv+0x1f)" this leaves "_Z3runv"; for "app(+0x1f)" it is empty and the function
  // stays unset.
  std::string_view symbol = inside.substr(0, inside.find('+'));
  if (!symbol.empty()) frame.function = Demangle(std::string(symbol));
  return frame;
}

}  // namespace

Stack CurrentStack(int skip) {
  void* addresses[kMaxFrames];
  int count = backtrace(addresses, kMaxFrames);
  // backtrace_symbols returns one allocated block that holds the strings too, so only the array is
  // freed.
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(addresses, count), &std::free);
  Stack stack;
  // Index 0 is CurrentStack itself, so with no skip at most 63 frames come back.
  for (int i = 1 + skip; i < count; ++i) {
    stack.push_back(ParseFrame(symbols ? symbols.get()[i] : "", addresses[i]));
  }
  return stack;
}

std::string FormatStack(const Stack& stack) {
  std::string text;
  for (std::size_t i = 0; i < stack.size(); ++i) {
    const StackFrame& frame = stack[i];
    text += fmt::format("#{} {} ({}) [{:#x}]\n", i, frame.function.empty() ? "??" : frame.function, frame.module,
                        frame.address);
  }
  return text;
}

}  // namespace qb::telemetry
