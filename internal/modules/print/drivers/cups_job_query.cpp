#include "internal/modules/print/drivers/cups_job_query.h"

#include <stdlib.h>

#include <algorithm>
#include <initializer_list>

#include <fmt/format.h>

#include "internal/modules/print/drivers/cups_command.h"
#include "internal/modules/print/drivers/cups_parse.h"
#include "internal/modules/print/drivers/temp_file.h"

namespace qb::print {
namespace {

bool AuthorityChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_' || c == ':' || c == '[' || c == ']';
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Runs one ipptool test file on the job or queue at `uri`, with a 3-second time-out per
// request, in the C locale; standard output only. Only a failure to write
// the request file fails here; ipptool's own failure is in the run.
[[nodiscard]] Result<ToolRun> RunJobRequest(const Context& ctx, const std::string& ipptool, std::string_view uri,
                              std::string_view file_prefix, std::string_view request_text) {
  auto request = TempFile::Create(file_prefix, ".test");
  if (!request) return Fail(request.error());
  if (auto written = request->Write(Bytes(request_text)); !written) return Fail(written.error());
  if (auto closed = request->Close(); !closed) return Fail(closed.error());
  return runTool(ctx, ipptool, {"-tv", "-T", "3", std::string(uri), request->Path()}, ToolLocale::kC,
                 ToolOutput::kStdoutOnly);
}

// The scheduler the CUPS tools talk to now.
std::string ToolsAuthority() {
  const char* server = ::getenv("CUPS_SERVER");
  return schedulerAuthority(server ? server : "");
}

// The operation attributes that name the job at $uri itself, and those that
// name job `number` of the queue at $uri.
constexpr std::string_view kJobAtURI = "ATTR uri job-uri $uri\n";
std::string JobOfQueueAtURI(std::int64_t number) {
  return fmt::format("ATTR uri printer-uri $uri\nATTR integer job-id {}\n", number);
}

// Get-Job-Attributes of the job that `job` names, asking for `attributes`
// and showing each; `expect` lines go between the status and the display.
std::string JobAttributesRequest(std::string_view job, std::initializer_list<std::string_view> attributes,
                                 std::string_view expect = "") {
  std::string names;
  std::string shown;
  for (std::string_view attribute : attributes) {
    names += names.empty() ? "" : ",";
    names += attribute;
    shown += fmt::format("DISPLAY {}\n", attribute);
  }
  return fmt::format(
      "{{\n"
      "OPERATION Get-Job-Attributes\n"
      "GROUP operation-attributes-tag\n"
      "ATTR charset attributes-charset utf-8\n"
      "ATTR language attributes-natural-language en\n"
      "{}"
      "ATTR name requesting-user-name $user\n"
      "ATTR keyword requested-attributes {}\n"
      "STATUS successful-ok\n"
      "{}{}"
      "}}\n",
      job, names, expect, shown);
}

}  // namespace

const Error ErrJobNotOurs = Error::Sentinel("print job ownership could not be verified");

std::string ippJobStatusRequest() {
  return JobAttributesRequest(kJobAtURI, {"job-state", "job-name"}, "EXPECT job-state OF-TYPE enum\n");
}

std::string ippQueueJobNameRequest(std::int64_t number) {
  return JobAttributesRequest(JobOfQueueAtURI(number), {"job-name"});
}

std::string ippCancelJobRequest() {
  return "{\n"
         "OPERATION Cancel-Job\n"
         "GROUP operation-attributes-tag\n"
         "ATTR charset attributes-charset utf-8\n"
         "ATTR language attributes-natural-language en\n"
         "ATTR uri job-uri $uri\n"
         "ATTR name requesting-user-name $user\n"
         "STATUS successful-ok\n"
         "STATUS successful-ok-ignored-or-substituted-attributes\n"
         "}\n";
}

std::string ippQueueJobsRequest() {
  return "{\n"
         "OPERATION Get-Jobs\n"
         "GROUP operation-attributes-tag\n"
         "ATTR charset attributes-charset utf-8\n"
         "ATTR language attributes-natural-language en\n"
         "ATTR uri printer-uri $uri\n"
         "ATTR name requesting-user-name $user\n"
         "ATTR keyword which-jobs all\n"
         "ATTR keyword requested-attributes job-id,job-name\n"
         "STATUS successful-ok\n"
         "DISPLAY job-id\n"
         "DISPLAY job-name\n"
         "}\n";
}

std::string schedulerAuthority(std::string_view cups_server) {
  // The tools accept "host[:port]/version=N"; the version is no part of the address.
  cups_server = cups_server.substr(0, cups_server.find("/version="));
  if (cups_server.empty() || !std::ranges::all_of(cups_server, AuthorityChar)) return "localhost";
  // A bare IPv6 address needs its brackets in a URI.
  if (cups_server.front() != '[' && std::ranges::count(cups_server, ':') > 1) {
    return fmt::format("[{}]", cups_server);
  }
  return std::string(cups_server);
}

std::string ippJobURI(std::string_view authority, std::int64_t number) {
  return fmt::format("ipp://{}/jobs/{}", authority, number);
}

std::string cupsJobURI(std::int64_t number) { return ippJobURI(ToolsAuthority(), number); }

std::string cupsQueueURI(std::string_view queue) { return fmt::format("ipp://{}/printers/{}", ToolsAuthority(), queue); }

[[nodiscard]] Result<std::optional<std::int64_t>> cupsIPPFindJob(const Context& ctx, const std::string& ipptool,
                                                   std::string_view queue_uri, std::string_view document) {
  auto ran = RunJobRequest(ctx, ipptool, queue_uri, "quarn-job-search-", ippQueueJobsRequest());
  if (!ran) return Fail(ran.error());
  if (ran->error) return Fail(*ran->error);
  // A job listed without a name is asked about alone, which makes the
  // scheduler read its name back.
  for (const IPPJobCandidate& job : parseIPPJobCandidates(ran->output, document)) {
    if (job.named) return job.number;
    auto asked = RunJobRequest(ctx, ipptool, queue_uri, "quarn-job-name-", ippQueueJobNameRequest(job.number));
    if (!asked) return Fail(asked.error());
    if (asked->error) {
      // Purged since the listing: not this one.
      const auto status = parseIPPStatusCode(asked->output);
      if (status && status->starts_with("client-error-not-found")) continue;
      return Fail(*asked->error);
    }
    if (cupsJobNameMatches(asked->output, document)) return job.number;
  }
  return std::optional<std::int64_t>();
}

[[nodiscard]] Result<std::string> cupsIPPJobStatus(const Context& ctx, const std::string& ipptool, std::string_view job_uri,
                                     std::string_view document) {
  auto ran = RunJobRequest(ctx, ipptool, job_uri, "quarn-job-status-", ippJobStatusRequest());
  if (!ran) return Fail(ran.error());
  if (ran->error) {
    // An answer that the job does not exist (any more) is an answer.
    const auto status = parseIPPStatusCode(ran->output);
    if (status && status->starts_with("client-error-not-found")) return Fail(ErrJobNotOurs);
    return Fail(*ran->error);
  }
  if (!cupsJobNameMatches(ran->output, document)) return Fail(ErrJobNotOurs);
  return parseIPPJobState(ran->output);
}

[[nodiscard]] Result<bool> cupsIPPJobIncoming(const Context& ctx, const std::string& ipptool, std::string_view job_uri) {
  auto ran = RunJobRequest(ctx, ipptool, job_uri, "quarn-job-reasons-", JobAttributesRequest(kJobAtURI, {"job-state-reasons"}));
  if (!ran) return Fail(ran.error());
  if (ran->error) return Fail(*ran->error);
  return parseIPPJobIncoming(ran->output);
}

[[nodiscard]] Status cupsIPPCancelJob(const Context& ctx, const std::string& ipptool, std::string_view job_uri) {
  auto ran = RunJobRequest(ctx, ipptool, job_uri, "quarn-job-cancel-", ippCancelJobRequest());
  if (!ran) return Fail(ran.error());
  if (!ran->error) return Ok();
  if (auto status = parseIPPStatusCode(ran->output)) return Fail(fmt::format("scheduler answered {}", *status));
  return Fail(*ran->error);
}

}  // namespace qb::print
