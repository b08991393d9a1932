#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/endpoints/endpoint_records.h"
#include "internal/modules/connect/endpoints/receipt_profile.h"
#include "internal/modules/connect/endpoints/tax_ruleset_wire.h"

// The store configuration as the backend sends it: stations and their
// printers, which till hosts each station, station printing and failover,
// tax rules, time zone and receipt profile.
namespace qb::connect {

// One printer serving a station; also an item of the `printers` list that the
// stations table keeps.
struct PrinterAssignment {
  std::string PrinterID;
  std::string Name;  // left out of the stored list when empty
  std::string Role;  // "ticket", "receipt", ...
  std::int64_t Priority = 0;  // lower is preferred
  std::string BrenkDeviceID;    // the till the printer is attached to; left out when empty
  std::string BrenkDeviceName;  // left out when empty

  bool operator==(const PrinterAssignment&) const = default;
};

struct StationConfig {
  std::string ID;  // a number's literal text or a string's content
  std::string Name;
  std::vector<PrinterAssignment> Printers;  // in the backend's order
  std::string HostDeviceID;  // the till that hosts the station's ticket printing
  std::string HostDeviceName;

  bool operator==(const StationConfig&) const = default;
};

struct StationPrintingConfig {
  std::string Mode;  // "distributed": tickets print at the station's host till
  std::string Trigger;  // kept and copied, not acted on
  std::string FailoverMode;  // "auto", anything else prompts
  std::int64_t FailoverTimeoutSeconds = 0;  // 0 or less: the checkout engine's default

  bool operator==(const StationPrintingConfig&) const = default;
};

// "auto" when the failover mode is exactly "auto", else "prompt" (also
// without a configuration).
std::string EffectiveFailoverMode(const std::optional<StationPrintingConfig>& printing);

struct MediaItem {
  std::string ID;
  std::string Title;
  std::string Description;
  std::string URL;
  // "urls" as it came: an object of variants ("mobile", "desktop"), each of
  // format → address; empty when absent.
  std::string URLs;

  bool operator==(const MediaItem&) const = default;
};

struct BrenkConfig {
  std::optional<connect::ReceiptProfile> ReceiptProfile;
  std::int64_t StoreID = 0;
  std::string StoreName;
  std::string Currency;
  std::string CountryCode;
  std::string Timezone;  // IANA name
  std::optional<MediaItem> Logo;
  std::vector<StationConfig> Stations;  // in the backend's order
  std::optional<TaxRulesetWire> Tax;
  std::optional<BrenkDeviceInfo> Device;
  std::optional<StationPrintingConfig> StationPrinting;
};

// Where a station's tickets go.
struct StationRoute {
  std::optional<StationConfig> Station;  // none for an unknown station
  std::string TicketPrinterID;
  std::string HostDeviceID;
  std::string HostDeviceName;
};

// A station whose tickets this till prints.
struct HostedStation {
  std::string StationName;
  std::string PrinterName;

  bool operator==(const HostedStation&) const = default;
};

// The reply of the configuration endpoint; every key may be missing. A
// station, or a printer of a station, that cannot be read is left out and
// logged.
[[nodiscard]] Status ReadBrenkConfig(const jsonx::Value& reply, BrenkConfig& config, const logging::Logger& logger);

// The `printers` column of the stations table: a JSON list, "null" for none.
std::string EncodePrinterAssignments(const std::vector<PrinterAssignment>& printers);
[[nodiscard]] Result<std::vector<PrinterAssignment>> DecodePrinterAssignments(std::string_view json);

// The "station_hosting" setting: {"device", "station_printing"}, each left out
// when absent.
struct StationHosting {
  std::optional<BrenkDeviceInfo> Device;
  std::optional<StationPrintingConfig> StationPrinting;
};
std::string EncodeStationHosting(const StationHosting& hosting);
[[nodiscard]] Result<StationHosting> DecodeStationHosting(std::string_view json);

// The "receipt_profile" setting: the profile's JSON, or "null" for none.
std::string EncodeReceiptProfile(const std::optional<ReceiptProfile>& profile);
[[nodiscard]] Result<std::optional<ReceiptProfile>> DecodeReceiptProfile(std::string_view json);

}  // namespace qb::connect
