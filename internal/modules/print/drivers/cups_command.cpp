/*
 * Turns a finished, failed or killed process into one ToolRun, so that callers test a single
 * optional error and still get the output and exit code when there are any.
 */
#include "internal/modules/print/drivers/cups_command.h"

#include <fmt/format.h>

#include "internal/process/runner.h"

namespace qb::print {

ToolRun runTool(const Context& ctx, const std::string& program, std::vector<std::string> args, ToolLocale locale,
                ToolOutput output) {
  process::Command command{program, std::move(args)};
  if (locale == ToolLocale::kC) command.extra_env.push_back("LC_ALL=C");
  auto ran = output == ToolOutput::kCombined ? process::Run(ctx, command) : process::RunStdout(ctx, command);
  // The process gave no result, so there is neither output nor a real exit status to pass on.
  if (!ran) return {"", -1, ran.error()};
  ToolRun result{std::move(ran->combined), ran->exit_code, std::nullopt};
  if (ran->signal != 0) {
    result.error = Error(fmt::format("terminated by signal {}", ran->signal));
  } else if (ran->exit_code != 0) {
    result.error = Error(fmt::format("exit status {}", ran->exit_code));
  }
  return result;
}

}  // namespace qb::print
