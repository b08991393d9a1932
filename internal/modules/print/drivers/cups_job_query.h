#pragma once

// The scheduler requests behind every tracked operation, through ipptool:
// the Get-Job-Attributes query that proves a job is ours, and Cancel-Job.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace qb::print {

// The ipptool test file: one Get-Job-Attributes asking for job-state and
// job-name of the job at $uri, as the current user.
std::string ippJobStatusRequest();
// The ipptool test file: one Cancel-Job of the job at $uri, as the current
// user, passing only on a successful status.
std::string ippCancelJobRequest();

// The ipptool test file: one Get-Jobs of every job of the queue at $uri,
// finished ones included, asking for job-id and job-name, as the current user.
std::string ippQueueJobsRequest();

// The ipptool test file: one Get-Job-Attributes asking for the job-name of
// job `number` of the queue at $uri, as the current user.
std::string ippQueueJobNameRequest(std::int64_t number);

// The host (and port) of the scheduler the CUPS tools talk to: the
// CUPS_SERVER value when it names a network host, else "localhost" (unset,
// a local socket path, or anything that is not a plain host[:port]).
std::string schedulerAuthority(std::string_view cups_server);

// "ipp://<authority>/jobs/<number>".
std::string ippJobURI(std::string_view authority, std::int64_t number);

// The URI of job `number` at the scheduler of the tools (CUPS_SERVER now).
std::string cupsJobURI(std::int64_t number);

// The URI of the queue `queue` at the scheduler of the tools (CUPS_SERVER now):
// "ipp://<authority>/printers/<queue>".
std::string cupsQueueURI(std::string_view queue);

// The scheduler shows the job number under another name, or knows no job of
// that number: the job asked about is not (or no longer) there.
extern const Error ErrJobNotOurs;  // "print job ownership could not be verified"

// The driver's state word for the job at `job_uri`, after proving that the
// scheduler shows it under `document`: ErrJobNotOurs, "job state
// unavailable", or ipptool's own failure.
Result<std::string> cupsIPPJobStatus(const Context& ctx, const std::string& ipptool, std::string_view job_uri,
                                     std::string_view document);

// The number of the job that the queue at `queue_uri` shows under
// `document` (the newest when there are several), asking finished jobs the
// listing shows without a name one by one; nothing when it shows none.
// A request that got no answer, or a refusal, gives ipptool's own failure.
Result<std::optional<std::int64_t>> cupsIPPFindJob(const Context& ctx, const std::string& ipptool,
                                                   std::string_view queue_uri, std::string_view document);

// Whether the job at `job_uri` still waits for its document
// (job-state-reasons "job-incoming"): a submission cut before its document
// was whole. A request that got no answer gives ipptool's own failure.
Result<bool> cupsIPPJobIncoming(const Context& ctx, const std::string& ipptool, std::string_view job_uri);

// Cancels exactly the job at `job_uri` (never a queue of a similar name).
// A refusal gives "scheduler answered <status-code> (<message>)"; a request
// that got no answer gives ipptool's own failure.
Status cupsIPPCancelJob(const Context& ctx, const std::string& ipptool, std::string_view job_uri);

}  // namespace qb::print
