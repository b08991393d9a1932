#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace qb::process {

// A program and its arguments, started directly (never through a shell).
struct Command {
  std::string program;  // looked up in PATH when it has no "/"
  std::vector<std::string> args{};
  std::vector<std::string> extra_env{};  // "NAME=value" entries added to (or replacing in) the environment
  std::optional<std::string> stdin_data{};  // standard input; /dev/null when absent
};

struct Output {
  int exit_code = 0;     // the exit status, or -1 when ended by a signal
  int signal = 0;        // the signal that ended it, 0 otherwise
  std::string combined;  // standard output and standard error as they interleaved

  bool Success() const { return exit_code == 0 && signal == 0; }
};

// Runs the command to its end and collects its combined output. When the
// context ends first the process group is killed and the context's error is
// returned, wrapped with the program name. A non-zero exit is not an error
// here; callers read Output::exit_code.
[[nodiscard]] Result<Output> Run(const Context& ctx, const Command& command);

// Runs the command like Run but keeps standard error out of the result
// (callers that parse standard output).
[[nodiscard]] Result<Output> RunStdout(const Context& ctx, const Command& command);

// Starts the command and returns at once; the child is reaped in the background.
[[nodiscard]] Status Start(const Command& command);

}  // namespace qb::process
