/*
 * Decides at Init whether crash reporting runs and, if so, connects it to the process. The
 * settings and the version and device ID from the constructor go into a SentryClient; only if that
 * can be built are the client, the terminate handler and the wrapped default logger put in place.
 * enabled_ is set after all of them, and HealthCheck and Stop go by it.
 */
#include "internal/modules/telemetry/module.h"

#include <algorithm>
#include <chrono>

#include "internal/base/build_platform.h"
#include "internal/config/provider.h"
#include "internal/modules/telemetry/reporter.h"
#include "internal/modules/telemetry/sentry_client.h"
#include "internal/modules/telemetry/sentry_handler.h"
#include "internal/modules/telemetry/settings.h"
#include "internal/modules/telemetry/terminate_handler.h"

namespace qb::telemetry {

namespace {

constexpr auto kStopFlush = std::chrono::seconds(5);

#if defined(__clang__)
constexpr const char* kRuntime = "clang " __clang_version__;
#else
constexpr const char* kRuntime = "gcc " __VERSION__;
#endif

// Makes the default logger report its error records, once: a second Init
// must not report every record twice. The default logger is a bare handler
// (the entry point gives it no attributes), so rebuilding it from its
// handler loses nothing.
void ForwardDefaultLoggerErrors() {
  auto handler = logging::Default().handler();
  // Only the outermost handler is looked at, so the wrapper is recognised as long as nothing else
  // has been put around it.
  if (std::dynamic_pointer_cast<SentryHandler>(handler)) return;
  logging::SetDefault(logging::Logger(NewSentryHandler(std::move(handler))));
}

}  // namespace

Module::Module(std::string version, std::string device_id)
    : version_(std::move(version)), device_id_(std::move(device_id)) {}

std::shared_ptr<Module> NewModule(std::string version, std::string device_id) {
  return std::make_shared<Module>(std::move(version), std::move(device_id));
}

core::HealthStatus Module::HealthCheck() {
  // The flag is atomic, so it can be read while another thread is in Init.
  if (enabled_) return {core::kHealthOK, "sentry active"};
  return {core::kHealthDegraded, "telemetry disabled"};
}

Status Module::Init(const Context&, const core::ModuleDeps& deps) {
  logger_ = deps.Logger;
  Settings settings = deps.Config ? Settings::FromConfig(*deps.Config) : Settings{};
  if (settings.DSN.empty()) {
    logger_.Info("telemetry disabled (no DSN configured)");
    return Ok();
  }
  std::string environment = settings.Environment;

  auto client = SentryClient::New({
      .dsn = std::move(settings.DSN),
      .environment = environment,
      .release = version_,
      .server_name = device_id_,
      .sample_rate = settings.SampleRate,
      .attach_stacktrace = true,
      .logger = logger_,
  });
  if (!client) {
    // This goes to the module's own logger; at this point the default logger has not been touched
    // by this call.
    logger_.Error("sentry init failed", {{"error", client.error()}});
    return Ok();
  }
  (*client)->SetTag("os", std::string(kBuildOS));
  (*client)->SetTag("arch", std::string(kBuildArch));
  (*client)->SetTag("runtime", kRuntime);
  (*client)->SetContext("brenk", {{"device_id", device_id_}});
  // The client is moved away here, so its tags and context have to be set before. It is installed
  // ahead of the two hooks, which gives them a reporter from their first use.
  InstallClient(std::move(*client));
  InstallTerminateHandler();
  ForwardDefaultLoggerErrors();

  enabled_ = true;
  logger_.Info("telemetry enabled", {{"environment", environment}, {"release", version_}, {"server_name", device_id_}});
  return Ok();
}

Status Module::Start(const Context&) { return Ok(); }

Status Module::Stop(const Context& ctx) {
  // A module that was never enabled has installed no client, so there is nothing to flush.
  if (!enabled_) return Ok();
  auto budget = std::chrono::duration_cast<std::chrono::milliseconds>(kStopFlush);
  if (auto deadline = ctx.Deadline()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Context::Clock::now());
    // With 2 s left the flush gets 2 s, with 30 s left it gets 5 s, and a deadline already past
    // gives a negative rest that becomes 0.
    budget = std::clamp(left, std::chrono::milliseconds(0), budget);
  }
  FlushReports(budget);
  logger_.Info("telemetry flushed");
  return Ok();
}

}  // namespace qb::telemetry
