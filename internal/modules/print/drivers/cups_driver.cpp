/*
 * Prints, looks up and controls jobs by running lp, lpstat and ipptool, and turns their answers
 * into results and errors. A submission goes from a checked address through a temporary file to
 * lp; for a tracked print, the job named in lp's answer and the document name become the
 * reference. Later job calls decode that reference and query the scheduler, and hold, resume and
 * cancel go on only if the query proves the job. The address is checked before any tool runs,
 * because it ends up in tool arguments and in the queue URI.
 */
#include "internal/modules/print/drivers/cups_driver.h"

#include <fmt/format.h>

#include "internal/modules/print/drivers/cups_command.h"
#include "internal/modules/print/drivers/cups_job_query.h"
#include "internal/modules/print/drivers/cups_parse.h"
#include "internal/modules/print/drivers/cups_ref.h"
#include "internal/modules/print/drivers/lp_args.h"
#include "internal/modules/print/drivers/temp_file.h"

namespace qb::print {
namespace {

// The document in a new temporary file, closed and ready for a command.
[[nodiscard]] Result<TempFile> WriteSubmission(std::string_view prefix, std::string_view suffix,
                                 std::span<const std::uint8_t> data) {
  auto file = TempFile::Create(prefix, suffix);
  if (!file) return FailWrap(file.error(), "create temp file");
  if (auto written = file->Write(data); !written) return FailWrap(written.error(), "write temp file");
  // A late write error can surface only at close: the file may be short.
  if (auto closed = file->Close(); !closed) return FailWrap(closed.error(), "close temp file");
  // The returned TempFile owns the file on disk, so the caller must keep it alive until its
  // command has returned.
  return file;
}

// Call it only when ran.error is set, since it is dereferenced unchecked.
Error CommandFailure(std::string_view what, const ToolRun& ran) {
  return Error(fmt::format("{}: {}, output: {}", what, ran.error->Message(), ran.output));
}

// The first four words of lp's answer: "request id is <job>".
std::string JobFromLpOutput(std::string_view output) {
  // For "request id is Front_Desk-42 (1 file(s))" the loop stops after four words, and the fourth,
  // Front_Desk-42, is the job.
  std::vector<std::string_view> words;
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  while (words.size() < 4) {
    auto start = output.find_first_not_of(kSpace);
    if (start == std::string_view::npos) break;
    output.remove_prefix(start);
    auto end = output.find_first_of(kSpace);
    words.push_back(output.substr(0, end));
    // A word that runs to the end has no space after it, and npos would be an invalid length for
    // remove_prefix.
    output.remove_prefix(end == std::string_view::npos ? output.size() : end);
  }
  // Any other wording counts as an answer without a job, not as a failure: lp has already taken
  // the document.
  if (words.size() < 4 || words[0] != "request" || words[1] != "id" || words[2] != "is") return "";
  return std::string(words[3]);
}

}  // namespace

CUPSDriver::CUPSDriver(logging::Logger logger, clock::Clock& clock, CUPSTools tools)
    : logger_(std::move(logger)), clock_(clock), tools_(std::move(tools)) {}

std::string CUPSDriver::ID() const { return std::string(kOSDriverID); }

Result<std::vector<PrinterInfo>> CUPSDriver::Discover(const Context& ctx) {
  // The C locale too: translated lpstat output would hide every queue.
  auto ran = runTool(ctx, tools_.lpstat, {"-p", "-d"}, ToolLocale::kC, ToolOutput::kCombined);
  if (ran.error) {
    if (isNotFound(*ran.error)) return FailWrap(*ran.error, "CUPS not found — install cups-client");
    // A scheduler without queues is a normal state, though lpstat exits 1.
    if (ran.exit_code == 1 && lpstatHasNoDestinations(ran.output)) return std::vector<PrinterInfo>{};
    return Fail(CommandFailure("lpstat failed", ran));
  }
  return parseLpstat(ran.output);
}

// Returns the reference of the new job, or an empty string when lp succeeded without naming one.
// Callers must read the empty string as submitted but not traceable, not as an error.
Result<std::string> CUPSDriver::PrintTracked(const Context& ctx, std::string_view address,
                                             std::span<const std::uint8_t> data, const PrintOpts& opts) {
  if (auto valid = checkPrinterAddress(address); !valid) return Fail(valid.error());
  auto file = WriteSubmission("quarn-print-", ".png", data);
  if (!file) return Fail(file.error());
  // Both texts matched below, the refusal and the job line, are English, hence the C locale.
  auto ran = runTool(ctx, tools_.lp, imagePrintLPArgs(address, opts, file->Path()), ToolLocale::kC,
                     ToolOutput::kCombined);
  if (ran.error) {
    // A rejecting queue makes no job, so sending the document again later is safe.
    if (ran.output.find("not accepting jobs") != std::string::npos) {
      return Fail(Wrap(ErrNotAccepting, CommandFailure("lp failed", ran).Message()));
    }
    return Fail(CommandFailure("lp failed", ran));
  }
  std::string job = JobFromLpOutput(ran.output);
  if (job.empty()) return std::string();
  // The document name is stored with the job id because later calls compare it with the name the
  // scheduler shows, so a number that now belongs to another job is noticed.
  return encodeCUPSRef(job, opts.DocumentName);
}

::qb::Status CUPSDriver::Print(const Context& ctx, std::string_view address, std::span<const std::uint8_t> data,
                               const PrintOpts& opts) {
  auto ref = PrintTracked(ctx, address, data, opts);
  if (!ref) return Fail(ref.error());
  return Ok();
}

::qb::Status CUPSDriver::PrintRaw(const Context& ctx, std::string_view address, std::span<const std::uint8_t> data,
                                  const PrintOpts& opts) {
  if (auto valid = checkPrinterAddress(address); !valid) return valid;
  auto file = WriteSubmission("quarn-zpl-", ".zpl", data);
  if (!file) return Fail(file.error());
  // The output is only quoted in an error and not parsed, so the inherited locale may stay. Of the
  // options, only the number of copies is handed on.
  auto ran = runTool(ctx, tools_.lp, rawPrintLPArgs(address, opts.Copies, file->Path()), ToolLocale::kInherited,
                     ToolOutput::kCombined);
  if (ran.error) return Fail(CommandFailure("lp -o raw failed", ran));
  return Ok();
}

::qb::Status CUPSDriver::PrintPDF(const Context& ctx, std::string_view address, std::span<const std::uint8_t> data,
                                  const PrintOpts& opts) {
  if (auto valid = checkPrinterAddress(address); !valid) return valid;
  auto file = WriteSubmission("quarn-label-", ".pdf", data);
  if (!file) return Fail(file.error());
  auto ran = runTool(ctx, tools_.lp, pdfPrintLPArgs(address, opts.Copies, file->Path()), ToolLocale::kInherited,
                     ToolOutput::kCombined);
  if (ran.error) return Fail(CommandFailure("lp (pdf) failed", ran));
  return Ok();
}

// A bad address and a failed lpstat both end up in the Error field, so the Result itself holds a
// value on each path.
Result<PrinterStatus> CUPSDriver::Status(const Context& ctx, std::string_view address) {
  PrinterStatus status;
  if (auto valid = checkPrinterAddress(address); !valid) {
    status.Error = valid.error().Message();
  } else if (auto ran = runTool(ctx, tools_.lpstat, {"-p", std::string(address)}, ToolLocale::kC,
                                ToolOutput::kCombined);
             ran.error) {
    status.Error = fmt::format("lpstat failed: {}", ran.error->Message());
  } else {
    status = parseLpstatStatus(ran.output, address);
  }
  // Set last, because parseLpstatStatus replaces the whole struct; failed reads are stamped as
  // well.
  status.LastSeen = clock_.Now();
  return status;
}

// Has three outcomes: a state, "unconfirmed" when the scheduler's answer does not prove our job,
// and an error when the address or reference is bad or the query got no answer.
Result<std::string> CUPSDriver::JobStatus(const Context& ctx, std::string_view address, std::string_view ref) {
  if (auto valid = checkPrinterAddress(address); !valid) return Fail(valid.error());
  // A reference made for another queue is refused here, before any query: B-42 does not decode for
  // address A.
  auto job = decodeCUPSRef(address, ref);
  if (!job) return Fail(job.error());
  auto state = cupsIPPJobStatus(ctx, tools_.ipptool, cupsJobURI(job->number), job->document);
  if (state) return state;
  // The scheduler answered, but not with a state of our job.
  if (Is(state.error(), ErrJobNotOurs) || Is(state.error(), ErrJobStateUnavailable)) {
    return std::string("unconfirmed");
  }
  // A query that got no answer says nothing of the job: the caller decides
  // how long its last known state holds.
  return FailWrap(state.error(), "job status query");
}

// Finds a job by its document name and makes a reference for it. This takes two requests: one for
// the job's number in the queue, one for its incoming flag.
Result<FoundJob> CUPSDriver::FindJob(const Context& ctx, std::string_view address, std::string_view document) {
  if (auto valid = checkPrinterAddress(address); !valid) return Fail(valid.error());
  auto number = cupsIPPFindJob(ctx, tools_.ipptool, cupsQueueURI(address), document);
  if (!number) return FailWrap(number.error(), "job search");
  // The search worked but no job has this name, which is an empty FoundJob and not an error.
  if (!*number) return FoundJob{};
  auto incoming = cupsIPPJobIncoming(ctx, tools_.ipptool, cupsJobURI(**number));
  if (!incoming) return FailWrap(incoming.error(), "job search");
  // Rebuilds the form that lp prints, queue and number: address A with job 42 gives A-42, so the
  // reference decodes like one from PrintTracked.
  return FoundJob{.ref = encodeCUPSRef(fmt::format("{}-{}", address, **number), document), .incoming = *incoming};
}

::qb::Status CUPSDriver::controlJob(const Context& ctx, std::string_view address, std::string_view ref,
                                    std::string_view action) {
  if (auto valid = checkPrinterAddress(address); !valid) return valid;
  auto job = decodeCUPSRef(address, ref);
  if (!job) return Fail(job.error());
  const std::string uri = cupsJobURI(job->number);
  // The state itself is not looked at; the query serves as proof that the number still carries our
  // document name. Without it, the action could hit a job that is not ours.
  if (auto state = cupsIPPJobStatus(ctx, tools_.ipptool, uri, job->document); !state) {
    return FailWrap(state.error(), "cannot verify this Brenk job; use the OS print queue");
  }
  if (action == "cancel") {
    // By the URI just checked: the cancel tool would take "A-3" for a queue
    // of that name, when there is one, and cancel that queue's jobs.
    if (auto cancelled = cupsIPPCancelJob(ctx, tools_.ipptool, uri); !cancelled) {
      return FailWrap(cancelled.error(), fmt::format("cancel job {} failed", job->id));
    }
    return Ok();
  }
  // Here action is "hold" or "resume", which lp takes as the value of -H for the job given with
  // -i.
  auto ran = runTool(ctx, tools_.lp, {"-i", job->id, "-H", std::string(action)}, ToolLocale::kInherited,
                     ToolOutput::kCombined);
  if (ran.error) return Fail(*ran.error);
  return Ok();
}

::qb::Status CUPSDriver::HoldJob(const Context& ctx, std::string_view address, std::string_view ref) {
  return controlJob(ctx, address, ref, "hold");
}

::qb::Status CUPSDriver::ResumeJob(const Context& ctx, std::string_view address, std::string_view ref) {
  return controlJob(ctx, address, ref, "resume");
}

::qb::Status CUPSDriver::CancelJob(const Context& ctx, std::string_view address, std::string_view ref) {
  return controlJob(ctx, address, ref, "cancel");
}

std::shared_ptr<CUPSDriver> NewCUPSDriver(logging::Logger logger, clock::Clock& clock) {
  return std::make_shared<CUPSDriver>(std::move(logger), clock);
}

std::shared_ptr<PrinterDriver> NewDefaultDriver(logging::Logger logger, clock::Clock& clock) {
  return NewCUPSDriver(std::move(logger), clock);
}

}  // namespace qb::print
