#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace qb::print {

// How a CUPS tool is run: in the inherited locale or in the C locale (so it
// answers in the English that the parsers read), and which output is kept.
enum class ToolLocale { kInherited, kC };
enum class ToolOutput { kCombined, kStdoutOnly };

struct ToolRun {
  std::string output;
  // The exit status when the tool ran to its end, else -1.
  int exit_code = -1;
  // Why it failed: it could not start, the context ended, or it exited
  // non-zero ("exit status N").
  std::optional<Error> error;
};

// Runs the program with an argument vector (never a shell); the context
// kills it when it ends.
ToolRun runTool(const Context& ctx, const std::string& program, std::vector<std::string> args, ToolLocale locale,
                ToolOutput output);

}  // namespace qb::print
