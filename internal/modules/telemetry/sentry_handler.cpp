/*
 * Passes log records on to another handler, then turns those at error level or above into events
 * for the installed client to capture.
 */
#include "internal/modules/telemetry/sentry_handler.h"

#include "internal/modules/telemetry/reporter.h"

namespace qb::telemetry {

void SentryHandler::Handle(const logging::Record& record) {
  // The log gets the record first, whether or not a client is installed to report it.
  primary_->Handle(record);
  if (static_cast<int>(record.level) < static_cast<int>(logging::Level::kError)) return;
  if (auto client = InstalledClient()) client->Capture(EventFromRecord(record));
}

std::shared_ptr<logging::Handler> NewSentryHandler(std::shared_ptr<logging::Handler> primary) {
  return std::make_shared<SentryHandler>(std::move(primary));
}

Event EventFromRecord(const logging::Record& record) {
  Event event;
  event.level = "error";
  event.message = record.message;
  event.timestamp = record.time;
  if (!record.attrs.empty()) {
    Fields& log = event.contexts["log"];
    for (const logging::Attr& attr : record.attrs) SetField(log, attr.key, attr.value);
  }
  return event;
}

}  // namespace qb::telemetry
