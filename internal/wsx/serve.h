#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/logging/logger.h"
#include "internal/wsx/reconnect_backoff.h"

// The life of a push channel that the till keeps open: attempts one after
// another with back-off, and the loops that serve each open connection.
namespace qb::wsx {

// One of the loops that serve an open connection; returns what ended it.
struct ConnectionLoop {
  std::string name;  // "readLoop": names its panic
  std::function<Error(const Context& conn_ctx)> run;
};

// Runs the loops of one connection, each on a task of its own with a context
// derived from `ctx`, until the first one ends; then cancels that context,
// calls `teardown` (which must end the loops that do not watch the context,
// e.g. by closing the connection), waits for the others and returns the
// first one's error. A loop that throws ends with "<name> panic: <value>"
// once the panic has been logged at error level as `panic_prefix` followed by
// the name, and reported under the name.
Error ServeConnection(const Context& ctx, const logging::Logger& logger, std::string_view panic_prefix,
                      std::vector<ConnectionLoop> loops, const std::function<void()>& teardown);

// Runs `attempt` again and again until the context ends. After an attempt
// that ended while the context lives, `ended` is told its error and the wait
// the back-off gives for the attempt's length, and then that wait is slept on
// the clock.
void KeepReconnecting(const Context& ctx, clock::Clock& clock, ReconnectBackoff backoff,
                      const std::function<Error()>& attempt,
                      const std::function<void(const Error& error, clock::Duration wait)>& ended);

}  // namespace qb::wsx
