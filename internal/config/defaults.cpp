#include "internal/config/defaults.h"

#include <cstdint>

namespace qb::config {
namespace {

DefaultEntry Persisted(std::string key, Value value) { return {std::move(key), std::move(value), true}; }
DefaultEntry MemoryOnly(std::string key, Value value) { return {std::move(key), std::move(value), false}; }

std::vector<DefaultEntry> BuildDefaults() {
  using std::int64_t;
  using std::string;
  return {
      Persisted("app.device_id", string()),
      Persisted("app.log_level", string("info")),
      Persisted("app.data_dir", string()),
      Persisted("ui.theme", string("light")),
      Persisted("events.workers", int64_t{8}),
      Persisted("events.buffer_size", int64_t{100}),
      Persisted("print.spooler_workers", int64_t{2}),
      Persisted("print.max_retries", int64_t{20}),
      Persisted("print.retry_base_seconds", int64_t{2}),
      Persisted("print.default_currency", string("NGN")),
      Persisted("print.default_logo", string()),
      Persisted("print.default_layout", string("column")),
      Persisted("telemetry.dsn", string()),
      Persisted("telemetry.environment", string("production")),
      Persisted("telemetry.sample_rate", 1.0),
      // Service keys stay out of every rewrite: only the installation writes them.
      MemoryOnly("auth.firebase_api_key", string()),
      MemoryOnly("auth.firebase_auth_domain", string()),
      MemoryOnly("auth.firebase_project_id", string()),
      Persisted("incoming_orders.enabled", true),
      Persisted("incoming_orders.sound_enabled", true),
      Persisted("incoming_orders.sound_file_path", string()),
      Persisted("incoming_orders.notification_enabled", true),
      Persisted("incoming_orders.poll_interval_seconds", int64_t{10}),
      Persisted("incoming_orders.sound_volume", 0.9),
      Persisted("incoming_orders.repeat_alert_seconds", int64_t{20}),
      Persisted("incoming_orders.raise_window_on_alert", true),
      Persisted("incoming_orders.sound_quarn_menu", string()),
      Persisted("incoming_orders.sound_marketplace", string()),
      Persisted("incoming_orders.sound_chowdeck", string()),
      Persisted("incoming_orders.sound_chat", string()),
      Persisted("incoming_orders.sound_custom_channel", string()),
      Persisted("checkout.service_type_enabled", true),
      Persisted("scale.enabled", false),
      Persisted("scale.protocol", string("mock")),
      Persisted("scale.port", string()),
      Persisted("scale.baud", int64_t{9600}),
      Persisted("scale.tare_offset_grams", 0.0),
      Persisted("scale.unit_override", string()),
      Persisted("analytics.enabled", true),
      Persisted("analytics.ingest_url", string()),
      Persisted("analytics.write_key", string()),
      Persisted("stripe_terminal.reader_id", string()),
      Persisted("stripe_terminal.reader_label", string()),
      Persisted("stripe_terminal.location_id", string()),
      Persisted("stripe_terminal.store_id", string()),
  };
}

}  // namespace

const std::vector<DefaultEntry>& Defaults() {
  static const std::vector<DefaultEntry> table = BuildDefaults();
  return table;
}

void LoadDefaults(Store& store) {
  for (const DefaultEntry& entry : Defaults()) store.insert_or_assign(entry.key, entry.value);
}

}  // namespace qb::config
