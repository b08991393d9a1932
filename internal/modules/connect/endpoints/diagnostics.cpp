/*
 * Writes a Diagnostics record as one JSON object on the caller's writer. Missing values are
 * treated in two ways: empty texts and unset counts lose their key, while unset peripherals keep
 * theirs with null.
 */
#include "internal/modules/connect/endpoints/diagnostics.h"

#include "internal/jsonx/writer.h"

namespace qb::connect {
namespace {

void OptionalText(jsonx::Writer& out, std::string_view key, const std::string& text) {
  if (text.empty()) return;
  out.Key(key);
  out.String(text);
}

void OptionalInt(jsonx::Writer& out, std::string_view key, const std::optional<std::int64_t>& number) {
  // Only an unset number is skipped; a known count of 0 is still written.
  if (!number) return;
  out.Key(key);
  out.Int(*number);
}

}  // namespace

void WriteDiagnostics(jsonx::Writer& out, const Diagnostics& diagnostics) {
  out.BeginObject();
  OptionalText(out, "os_version", diagnostics.OSVersion);
  OptionalText(out, "local_ip", diagnostics.LocalIP);
  out.Key("uptime_seconds");
  out.Int(diagnostics.UptimeSeconds);
  out.Key("peripherals");
  // A set but empty list gives [] and an unset one gives null, so the two cases stay distinct for
  // the receiver.
  if (diagnostics.Peripherals) {
    out.BeginArray();
    for (const Peripheral& peripheral : *diagnostics.Peripherals) {
      out.BeginObject();
      out.Key("kind");
      out.String(peripheral.Kind);
      out.Key("name");
      out.String(peripheral.Name);
      out.Key("connected");
      out.Bool(peripheral.Connected);
      out.EndObject();
    }
    out.EndArray();
  } else {
    out.Null();
  }
  OptionalInt(out, "pending_sync_count", diagnostics.PendingSyncCount);
  OptionalInt(out, "pending_print_count", diagnostics.PendingPrintCount);
  out.EndObject();
}

}  // namespace qb::connect
