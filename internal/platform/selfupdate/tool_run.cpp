/*
 * Runs an external command to completion and folds its outcome into one Status, so a caller sees
 * only success or a single error text.
 */
#include "internal/platform/selfupdate/tool_run.h"

#include <fmt/format.h>

#include <string>

namespace qb::selfupdate {

[[nodiscard]] Status RunTool(const process::Command& command, std::string_view step) {
  auto output = process::Run(Context::Background(), command);
  if (!output) return FailWrap(output.error(), fmt::format("{}: ", step));
  if (output->Success()) return Ok();
  std::string text = output->combined;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  // A nonzero signal takes precedence, because a process killed by a signal did not exit with a
  // status.
  std::string cause = output->signal != 0 ? fmt::format("signal: {}", output->signal)
                                          : fmt::format("exit status {}", output->exit_code);
  return Fail(fmt::format("{}: {}: {}", step, text, cause));
}

}  // namespace qb::selfupdate
