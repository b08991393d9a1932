/*
 * Hands over from the running program to its successor, exiting only once the start has succeeded.
 */
#include "internal/platform/selfupdate/relaunch.h"

namespace qb::selfupdate {

[[nodiscard]] Status RelaunchAndExit(const std::string& program, const Relaunch& relaunch, const ProcessControl& control) {
  if (relaunch.before) relaunch.before();
  if (auto s = control.start(process::Command{.program = program, .args = relaunch.args}); !s) {
    if (relaunch.after_failure) relaunch.after_failure();
    return FailWrap(s.error(), "relaunch");
  }
  control.exit(0);
  // Reached only when `exit` returns, as a recording one does.
  return Ok();
}

}  // namespace qb::selfupdate
