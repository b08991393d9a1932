/*
 * Runs a connection's loops on threads of their own and redials with a growing wait.
 * ServeConnection returns the first error a loop ends with, after cancelling, tearing down and
 * joining the rest; KeepReconnecting repeats an attempt until its context ends.
 */
#include "internal/wsx/serve.h"

#include <cxxabi.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "internal/modules/telemetry/panic.h"

namespace qb::wsx {

namespace {

// The first of the errors a connection's loops end with.
class FirstError {
 public:
  void Put(Error error) {
    {
      std::lock_guard lock(mu_);
      if (first_) return;
      first_.emplace(std::move(error));
    }
    cv_.notify_all();
  }
  Error Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return first_.has_value(); });
    return *first_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<Error> first_;
};

Error Guarded(const logging::Logger& logger, std::string_view panic_prefix, const ConnectionLoop& loop,
              const Context& conn_ctx) {
  try {
    return loop.run(conn_ctx);
  } catch (abi::__forced_unwind&) {
    // glibc cancels a thread through this unwind and aborts the process if it is swallowed, so it
    // must pass on.
    throw;
  } catch (...) {
    const auto panic = telemetry::LogAndReportPanic(logger, std::string(panic_prefix) + loop.name, loop.name,
                                                    std::chrono::milliseconds(0));
    return Error(loop.name + " panic: " + panic.value);
  }
}

}  // namespace

Error ServeConnection(const Context& ctx, const logging::Logger& logger, std::string_view panic_prefix,
                      std::vector<ConnectionLoop> loops, const std::function<void()>& teardown) {
  auto [conn_ctx, cancel] = WithCancel(ctx);
  FirstError first;
  std::vector<std::jthread> tasks;
  tasks.reserve(loops.size());
  for (const ConnectionLoop& loop : loops) {
    tasks.emplace_back([&, conn_ctx = conn_ctx] { first.Put(Guarded(logger, panic_prefix, loop, conn_ctx)); });
  }
  // At least one loop is needed, or this would wait forever.
  Error ended = first.Wait();
  cancel();
  // Comes before the join, which waits until every loop has returned, so a loop that the cancel
  // does not reach has to be ended by this call.
  teardown();
  tasks.clear();  // joins
  return ended;
}

void KeepReconnecting(const Context& ctx, clock::Clock& clock, ReconnectBackoff backoff,
                      const std::function<Error()>& attempt,
                      const std::function<void(const Error& error, clock::Duration wait)>& ended) {
  while (!ctx.Done()) {
    const auto started = clock.SteadyNow();
    const Error error = attempt();
    // An end that comes with the context's own is neither reported nor counted as a failure.
    if (ctx.Done()) return;
    const auto wait = backoff.AfterAttempt(clock.SteadyNow() - started);
    ended(error, wait);
    if (!clock.Sleep(ctx, wait)) return;
  }
}

}  // namespace qb::wsx
