/*
 * Turns the configuration into a sink and a facade writing to it, or leaves both unset when a
 * setting rules analytics out. Init makes that decision and also subscribes to the bus, Start sets
 * the sink's upload loop going, and Stop undoes the subscription before it stops the sink. Start
 * and HealthCheck go by the enabled_ flag that Init sets, whereas Stop looks at the members
 * themselves and so also works when Init built nothing.
 */
#include "internal/modules/analytics/module.h"

#include <filesystem>
#include <utility>

#include "internal/clock/real_clock.h"
#include "internal/config/load.h"
#include "internal/config/provider.h"
#include "internal/modules/analytics/ingest_url.h"
#include "internal/modules/analytics/quarn_sink.h"

namespace qb::analytics {
namespace {

constexpr std::string_view kQueueFileName = "analytics_queue.jsonl";

// The queue lies beside the configuration file, wherever that is.
std::string QueuePath(std::string config_path) {
  if (config_path.empty()) config_path = config::ConfigPath();
  return (std::filesystem::path(config_path).parent_path() / kQueueFileName).string();
}

}  // namespace

Module::Module(std::string version, std::string device_id, ModuleOptions options)
    : version_(std::move(version)), device_id_(std::move(device_id)), options_(std::move(options)) {}

std::shared_ptr<Module> NewModule(std::string version, std::string device_id, ModuleOptions options) {
  return std::make_shared<Module>(std::move(version), std::move(device_id), std::move(options));
}

core::HealthStatus Module::HealthCheck() {
  if (enabled_) return {core::kHealthOK, "analytics active"};
  return {core::kHealthDegraded, "analytics disabled"};
}

// The checks stop at the first failure, so one Init logs at most one reason. Being switched off is
// logged as information; a missing or refused setting is a warning, since analytics was asked for.
bool Module::Usable(const Settings& settings) const {
  if (!settings.Enabled) {
    logger_.Info("analytics disabled (analytics.enabled=false)");
    return false;
  }
  if (settings.IngestURL.empty()) {
    logger_.Warn("analytics enabled but analytics.ingest_url is empty; disabling");
    return false;
  }
  if (settings.WriteKey.empty()) {
    logger_.Warn("analytics enabled but no write key is configured; disabling");
    return false;
  }
  if (!IsSafeIngestURL(settings.IngestURL)) {
    logger_.Warn("analytics enabled but analytics.ingest_url is not https; disabling",
                 {{"ingest_url", settings.IngestURL}});
    return false;
  }
  return true;
}

Status Module::Init(const Context&, const core::ModuleDeps& deps) {
  logger_ = deps.Logger;
  // Without a configuration, default settings go through the same checks.
  Settings settings = deps.Config ? Settings::FromConfig(*deps.Config) : Settings{};
  if (!Usable(settings)) return Ok();
  const std::string ingest_url = settings.IngestURL;

  std::string queue = QueuePath(deps.ConfigFile);
  // Chosen here rather than left to NewQuarnSink, which would make a clock of its own: sink and
  // facade must share one.
  auto clock = options_.clock ? options_.clock : std::make_shared<clock::RealClock>();
  sink_ = NewQuarnSink(ingest_url, std::move(settings.WriteKey), queue, options_.transport, logger_, clock);
  facade_ = NewFacade(sink_, device_id_, version_, logger_, clock);
  enabled_ = true;

  // The handler holds copies of the facade and the logger, not `this`, so it does not depend on
  // the module's lifetime.
  if (deps.EventBus) {
    // Not the typed subscription: a payload of another type is only warned about.
    unsubscribe_ = deps.EventBus->Subscribe(
        kTrack.Key(), [facade = facade_, logger = logger_](const Context&, const events::Event& event) {
          const auto* payload = event.As<BusPayload>();
          if (!payload) {
            logger.Warn("analytics: bus event with non-BusPayload payload", {{"type", event.Type}});
            return Ok();
          }
          // User and store go in before Track so that this event already carries them; an empty ID
          // skips its call.
          if (!payload->UserID.empty()) facade.Identify(payload->UserID);
          if (!payload->StoreID.empty()) facade.SetContext(payload->StoreID, "");
          facade.Track(payload->Event, payload->Properties);
          return Ok();
        });
  }
  logger_.Info("analytics enabled", {{"ingest_url", ingest_url}, {"queue", queue}});
  return Ok();
}

Status Module::Start(const Context&) {
  // The sink has queued events since Init; this only adds the uploading.
  if (enabled_) sink_->Start();
  return Ok();
}

Status Module::Stop(const Context& ctx) {
  // The member is cleared before the call, so a second Stop does not unsubscribe twice.
  if (unsubscribe_) std::exchange(unsubscribe_, nullptr)();
  if (sink_) sink_->Stop(ctx);
  return Ok();
}

}  // namespace qb::analytics
