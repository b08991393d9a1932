#pragma once

// The scheduler query behind every tracked operation: an IPP
// Get-Job-Attributes request through ipptool.

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace qb::print {

// The ipptool test file: one Get-Job-Attributes asking for job-state and
// job-name of the job at $uri, as the current user.
std::string ippJobStatusRequest();

// The host (and port) of the scheduler the CUPS tools talk to: the
// CUPS_SERVER value when it names a network host, else "localhost" (unset,
// a local socket path, or anything that is not a plain host[:port]).
std::string schedulerAuthority(std::string_view cups_server);

// "ipp://<authority>/jobs/<number>".
std::string ippJobURI(std::string_view authority, std::int64_t number);

// The driver's state word for the job, after proving that the scheduler
// shows it under `document`: "print job ownership could not be verified",
// "job state unavailable", or ipptool's own failure.
Result<std::string> cupsIPPJobStatus(const Context& ctx, const std::string& ipptool, std::int64_t number,
                                     std::string_view document);

}  // namespace qb::print
