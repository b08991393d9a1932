/*
 * Routes each decoded WebSocket message by its type to a bus event or to one of the reaction
 * callbacks. The helpers at the top settle where a value sits, since a job or its id can arrive
 * under its own key or through "payload", and they work on raw JSON text that is parsed
 * afterwards. Handle picks the branch; the private handlers parse, log and publish. Newly pushed
 * jobs wait for room on the bus, while other events go through PublishOn, which logs a failed
 * publish and carries on. Handle returns nothing, so unusable input ends in a log line or in
 * silence.
 */
#include "internal/modules/connect/ws/ws_dispatch.h"

#include <vector>

#include "internal/events/topic.h"
#include "internal/jsonx/document.h"
#include "internal/modules/connect/ws/device_name.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/print/cloud/cloud_job.h"

namespace qb::connect {
namespace {

// The result views the caller's text and must not outlive it. Blank text is answered early because
// substr would throw on a start of npos.
std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// A missing key is kept as "" and an explicit null as the text null, and both must lead to the
// fall-back. The JSON string "null" keeps its quotes here, so it counts as present.
bool Absent(std::string_view raw) {
  raw = Trimmed(raw);
  return raw.empty() || raw == "null";
}

// The job of a message: "job", else "payload".
std::string_view MessageJob(const WSMessage& message) {
  // Both outcomes view strings of the message, so the result is good only while the message lives.
  // The payload is handed back even when it is absent too, which leaves the verdict to the job
  // parser.
  std::string_view job = Trimmed(message.Job);
  return Absent(job) ? std::string_view(message.Payload) : job;
}

// The raw jobs of "jobs.pending": "jobs", else "payload" or its "jobs".
std::vector<std::string> MessageJobs(const WSMessage& message) {
  std::string chosen = message.Jobs;
  if (Absent(chosen) && !Absent(message.Payload)) {
    chosen = message.Payload;
    // An object such as {"jobs":[...]} is unwrapped, while a bare array in "payload" stays as
    // chosen. An object without usable "jobs" also stays, and the array check below then turns it
    // into an empty list.
    if (auto payload = jsonx::Parse(message.Payload); payload && payload->Root().GetKind() == jsonx::Kind::kObject) {
      if (const jsonx::Value* jobs = payload->Root().Find("jobs"); jobs && !Absent(jobs->Raw())) {
        chosen = std::string(jobs->Raw());
      }
    }
  }
  std::vector<std::string> jobs;
  if (Absent(chosen)) return jobs;
  auto list = jsonx::Parse(chosen);
  if (!list || list->Root().GetKind() != jsonx::Kind::kArray) return jobs;
  // The elements are copied out as text because the parsed list ends with this function.
  for (const jsonx::Value& item : list->Root().Items()) jobs.emplace_back(item.Raw());
  return jobs;
}

// A string's text or a number's digits as written; nothing otherwise.
std::optional<std::string> RawID(std::string_view raw) {
  // The raw text 42 gives "42" and "k9" loses its quotes; true, an object or broken JSON gives
  // nothing.
  if (Absent(raw)) return std::nullopt;
  auto value = jsonx::Parse(raw);
  if (!value) return std::nullopt;
  if (auto text = value->Root().AsText()) return std::string(*text);
  if (auto number = value->Root().AsLiteralNumber()) return std::string(*number);
  return std::nullopt;
}

// "job_id", else the "job_id" of the "payload" object.
std::optional<std::string> MessageJobID(const WSMessage& message) {
  // An id of an unusable type, such as true, falls through to the payload just as a missing one
  // does.
  if (auto id = RawID(message.JobID)) return id;
  auto payload = jsonx::Parse(message.Payload);
  if (!payload || payload->Root().GetKind() != jsonx::Kind::kObject) return std::nullopt;
  const jsonx::Value* id = payload->Root().Find("job_id");
  return id ? RawID(id->Raw()) : std::nullopt;
}

// Publishes with the background context, so the event is not tied to the connection's own context.
// A refusal is only logged, and the payload has been given up by then.
template <typename Payload>
void PublishOn(events::Bus& bus, const logging::Logger& logger, const events::Topic<Payload>& topic,
               Payload payload) {
  if (auto published = events::Publish(bus, Context::Background(), topic, std::move(payload)); !published) {
    logger.Warn("publish failed", {{"topic", topic.Key()}, {"error", published.error()}});
  }
}

void PublishOn(events::Bus& bus, const logging::Logger& logger, const events::Topic<events::NoPayload>& topic) {
  if (auto published = events::Publish(bus, Context::Background(), topic); !published) {
    logger.Warn("publish failed", {{"topic", topic.Key()}, {"error", published.error()}});
  }
}

}  // namespace

MessageDispatch::MessageDispatch(std::shared_ptr<events::Bus> bus, logging::Logger logger,
                                 DispatchReactions reactions)
    : bus_(std::move(bus)), logger_(std::move(logger)), reactions_(std::move(reactions)) {}

void MessageDispatch::Handle(const Context& ctx, const WSMessage& message) {
  const std::string& type = message.Type;
  if (type == "job.new") {
    handleJobNew(ctx, MessageJob(message));
  } else if (type == "jobs.pending") {
    // Jobs go out one by one in list order, and one that fails to parse or publish does not stop
    // those after it.
    for (const std::string& job : MessageJobs(message)) handleJobNew(ctx, job);
  } else if (type == "job.cancel") {
    handleJobCancel(message);
  } else if (type == "job.update") {
    handleJobUpdate(message);
  } else if (type == "job.failover") {
    handleJobFailover(message);
  } else if (type == "void.updated") {
    if (message.Void.empty()) {
      logger_.Warn("void.updated without a void");
      return;
    }
    PublishOn(*bus_, logger_, kVoidUpdated, message.Void);
  } else if (type == "voids.changed") {
    PublishOn(*bus_, logger_, kVoidsChanged);
  } else if (type == "heartbeat.ack") {
    handleHeartbeatAck(message);
  } else if (type == "config.updated") {
    // A reaction may be left unset, and calling an empty std::function would throw.
    if (reactions_.ConfigUpdated) reactions_.ConfigUpdated();
  } else if (type == "device.revoked") {
    if (reactions_.DeviceRevoked) reactions_.DeviceRevoked();
  } else if (type == "pay_session.updated") {
    handlePaySession(message);
  }
}

void MessageDispatch::handleJobNew(const Context& ctx, std::string_view raw) {
  auto job = print::ParseCloudJob(raw);
  if (!job) {
    logger_.Error("parse job.new", {{"error", job.error()}});
    return;
  }
  // Copied first because the publish below moves the job away, and both log lines still need these
  // values.
  const std::string id = job->ID, kind = job->Kind;
  // Unlike other events, a job must not be dropped on a full queue.
  if (auto taken = events::PublishWaiting(*bus_, Context::Background(), kJobReceived, std::move(*job), ctx);
      !taken) {
    logger_.Error("cloud print job not taken", {{"job_id", id}, {"error", taken.error()}});
    return;
  }
  logger_.Info("cloud print job received", {{"job_id", id}, {"kind", kind}});
}

void MessageDispatch::handleJobCancel(const WSMessage& message) {
  auto id = MessageJobID(message);
  if (!id) return;
  // Logged before the publish, which moves the id out.
  logger_.Info("cloud print job cancelled (rerouted)", {{"job_id", *id}, {"reason", message.Reason}});
  PublishOn(*bus_, logger_, kJobCancel, std::move(*id));
}

void MessageDispatch::handleJobUpdate(const WSMessage& message) {
  auto job = print::ParseCloudJob(MessageJob(message));
  if (!job) {
    logger_.Warn("parse job.update", {{"error", job.error()}});
    return;
  }
  PublishOn(*bus_, logger_, kJobUpdate, std::move(*job));
}

void MessageDispatch::handleJobFailover(const WSMessage& message) {
  auto job = print::ParseCloudJob(MessageJob(message));
  if (!job) {
    logger_.Error("parse job.failover", {{"error", job.error()}});
    return;
  }
  print::CloudFailover failover{.Job = std::move(*job), .Mode = message.Mode, .Reason = message.Reason};
  // The message's own reason wins; the job's is used only when that one is empty. The job is read
  // through failover because it has already been moved there.
  if (failover.Reason.empty()) failover.Reason = failover.Job.FailoverReason;
  logger_.Warn("cloud print job failed over to this device",
               {{"job_id", failover.Job.ID}, {"mode", failover.Mode}, {"reason", failover.Reason}});
  PublishOn(*bus_, logger_, kJobFailover, std::move(failover));
}

void MessageDispatch::handleHeartbeatAck(const WSMessage& message) {
  auto device = DecodeDeviceInfo(message.Device);
  if (device && reactions_.SetDeviceName) reactions_.SetDeviceName(device->Name);
}

void MessageDispatch::handlePaySession(const WSMessage& message) {
  // Revision 0 passes, since that is also the value when the key is missing; -1 is dropped without
  // a log line.
  if (message.SessionID.empty() || message.Revision < 0) return;
  PublishOn(*bus_, logger_, kPosPayUpdated, message);
}

}  // namespace qb::connect
