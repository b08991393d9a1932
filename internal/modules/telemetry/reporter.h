#pragma once

#include <chrono>
#include <memory>

#include "internal/modules/telemetry/event.h"
#include "internal/modules/telemetry/sentry_client.h"

// The process-wide crash reporter. The telemetry module installs its client
// here once crash reporting is set up; the forwarding log handler, SafeGo and
// the terminate handler report through it. With no client installed,
// reporting does nothing and flushing returns at once. The slot lives for
// the whole process (it is never destroyed, so that records logged during
// exit are safe), and it is safe to use from any thread.
namespace qb::telemetry {

// Replaces the installed client; nullptr removes it.
void InstallClient(std::shared_ptr<SentryClient> client);
std::shared_ptr<SentryClient> InstalledClient();

// Captures the event on the installed client.
void Report(Event event);

// Waits up to `timeout` for the installed client's queued reports; true when
// nothing is left to send.
bool FlushReports(std::chrono::milliseconds timeout);

}  // namespace qb::telemetry
