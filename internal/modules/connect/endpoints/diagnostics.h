#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qb::jsonx {
class Writer;
}

// The small health record every heartbeat carries.
namespace qb::connect {

struct Peripheral {
  std::string Kind;  // "scale", "scanner", "card_reader", "cash_drawer", "customer_display", "other"
  std::string Name;
  bool Connected = false;
};

struct Diagnostics {
  std::string OSVersion;  // left out when empty
  std::string LocalIP;    // left out when empty
  std::int64_t UptimeSeconds = 0;
  // Null on the wire when the peripherals could not be asked in time.
  std::optional<std::vector<Peripheral>> Peripherals = std::vector<Peripheral>{};
  std::optional<std::int64_t> PendingSyncCount;   // left out when unknown
  std::optional<std::int64_t> PendingPrintCount;  // left out when unknown
};

// Writes the record as one JSON object.
void WriteDiagnostics(jsonx::Writer& out, const Diagnostics& diagnostics);

}  // namespace qb::connect
