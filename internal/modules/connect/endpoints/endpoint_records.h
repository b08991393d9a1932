#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/modules/connect/endpoints/diagnostics.h"
#include "internal/modules/print/cloud/cloud_job.h"

// The wire records of the device-form calls of APIClient (the operations
// themselves are declared with the client).
namespace qb::connect {

// This till as the backend names it.
struct BrenkDeviceInfo {
  std::string ID;  // a number's literal text or a string's content
  std::string Name;
};

struct PrinterStatus {
  std::string PrinterID;  // the backend's printer ID
  std::string Status;
  std::string StatusText;  // left out when empty
};

struct HeartbeatRequest {
  std::string AppVersion;
  std::vector<PrinterStatus> PrinterStatuses;  // left out when empty
  std::optional<connect::Diagnostics> Diagnostics;  // left out when none
};

struct HeartbeatResponse {
  bool OK = false;
  std::optional<BrenkDeviceInfo> Device;
};

// A station ticket that another till is to print.
struct RelayPrintJobRequest {
  std::string IdempotencyKey;
  std::string Kind;
  std::string StationID;
  std::optional<std::string> OrderID;  // null on the wire when none
  std::string Payload;                 // the ticket document, JSON text
  std::string ReprintOf;               // always sent, "" for a first print
};

// The till that hosts the station.
struct RelayTargetDevice {
  std::string ID;
  std::string Name;
  bool Online = false;
};

struct RelayPrintJobResponse {
  std::string Route;  // "remote" comes with a job
  std::optional<print::CloudJob> Job;
  std::optional<RelayTargetDevice> TargetDevice;
};

struct PendingJob {
  std::string ID;
  std::string Kind;
  std::string Status;
  std::string Payload;  // raw JSON text
  std::string PrinterID;
  std::int64_t StationID = 0;
  std::string CreatedAt;
};

// A receipt printed while the backend could not be reached.
struct SyncReceiptJobRequest {
  std::string IdempotencyKey;
  std::string Kind;
  std::string Payload;    // the receipt document, JSON text
  std::string PrinterID;  // left out when empty
  std::string StationID;  // left out when empty
  std::string PrintedAt;
};

// A printer (or group of printers at one address) announced to the backend.
struct RegisterPrinterRequest {
  std::string Name;
  std::string Address;
  std::string Driver;
  std::string PrinterType;   // "a4" or "thermal"
  std::string Connection;    // "ipp", "tcp" or "usb"
  std::string Capabilities;  // raw JSON, left out when empty
};

struct RegisterPrinterResponse {
  std::string ID;  // the backend's printer ID
  bool Created = false;
};

// The label texts of a catalogue item; a field left unset is not sent.
struct LabelFields {
  std::optional<std::string> Title;
  std::optional<std::string> Description;
};

struct OperatingDay {
  std::int64_t Day = 0;
  bool IsClosed = false;
  std::string OpenTime;
  std::string CloseTime;
};

struct OperatingSpecial {
  std::string Date;
  bool IsClosed = false;
  std::string OpenTime;
  std::string CloseTime;
};

struct OperatingHours {
  bool IsActive = false;
  bool Is24Hours = false;
  bool IsByAppointment = false;
  std::vector<OperatingDay> DaySchedules;
  std::vector<OperatingSpecial> SpecialHours;
  std::string Timezone;
  bool IsOpenNow = false;
  std::int64_t GraceMinutes = 0;  // "alert_grace_minutes"
};

}  // namespace qb::connect
