/*
 * Turns store configuration JSON into records, and parts of it into text for storage and back.
 * ReadBrenkConfig fills a BrenkConfig from a reply by handing each nested object to a small
 * reader, and the Decode functions reuse several of those readers on stored text through
 * DecodeStored. The readers gather problems in an ObjectReader and report them once, through
 * Outcome. Since one reader serves both sources, a key changed there must also change in the
 * matching Encode function, or stored settings no longer read back.
 */
#include "internal/modules/connect/endpoints/brenk_config.h"

#include "internal/jsonx/document.h"
#include "internal/jsonx/json_list.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/value.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/connect/endpoints/endpoint_wire.h"
#include "internal/modules/connect/endpoints/flex_id.h"

namespace qb::connect {
namespace {

using jsonx::ObjectReader;
using jsonx::Value;

Status ReadPrinterAssignment(const Value& value, const std::string& path, PrinterAssignment& printer) {
  ObjectReader r(value, path);
  r.Text("printer_id", printer.PrinterID);
  r.Text("name", printer.Name);
  r.Text("role", printer.Role);
  r.Int("priority", printer.Priority);
  r.Text("brenk_device_id", printer.BrenkDeviceID);
  r.Text("brenk_device_name", printer.BrenkDeviceName);
  return r.Outcome();
}

// The printers log is a fourth parameter that the record readers do not pass, so ReadBrenkConfig
// wraps this function in a lambda that supplies it.
Status ReadStation(const Value& value, const std::string& path, StationConfig& station,
                   const jsonx::RecordListLog& printers) {
  ObjectReader r(value, path);
  ReadFlexMember(r, "id", station.ID);
  r.Text("name", station.Name);
  jsonx::ReadRecordsMember(r, "printers", station.Printers, printers, ReadPrinterAssignment);
  r.Text("host_device_id", station.HostDeviceID);
  r.Text("host_device_name", station.HostDeviceName);
  return r.Outcome();
}

Status ReadStationPrinting(const Value& value, const std::string& path, StationPrintingConfig& printing) {
  ObjectReader r(value, path);
  r.Text("mode", printing.Mode);
  r.Text("trigger", printing.Trigger);
  r.Text("failover_mode", printing.FailoverMode);
  r.Int("failover_timeout_seconds", printing.FailoverTimeoutSeconds);
  return r.Outcome();
}

Status ReadMedia(const Value& value, const std::string& path, MediaItem& media) {
  ObjectReader r(value, path);
  ReadFlexMember(r, "id", media.ID);
  r.Text("title", media.Title);
  r.Text("description", media.Description);
  r.Text("url", media.URL);
  // The variants stay JSON text instead of being read into fields, and the string copy lets that
  // text outlive the parsed reply.
  if (const Value* urls = r.Member("urls")) media.URLs = std::string(urls->Raw());
  return r.Outcome();
}

Status ReadTax(const Value& value, const std::string& path, TaxRulesetWire& ruleset) {
  auto read = ReadTaxRulesetWire(value);
  // ReadTaxRulesetWire is not given the path, so it is added to the error here; ruleset is
  // assigned only after a successful read.
  if (!read) return FailWrap(read.error(), path);
  ruleset = std::move(*read);
  return Ok();
}

void WriteStationPrinting(jsonx::Writer& out, const StationPrintingConfig& printing) {
  // No field is tested for being empty, so a default configuration still writes its four keys,
  // with a timeout of 0.
  out.BeginObject();
  WriteText(out, "mode", printing.Mode);
  WriteText(out, "trigger", printing.Trigger);
  WriteText(out, "failover_mode", printing.FailoverMode);
  out.Key("failover_timeout_seconds");
  out.Int(printing.FailoverTimeoutSeconds);
  out.EndObject();
}

// Parses a stored setting and reads its root with `read`.
template <typename Record, typename Read>
Result<Record> DecodeStored(std::string_view json, Read read) {
  // The document has to stay in scope until read returns, because the root handed to read belongs
  // to it.
  auto document = jsonx::Parse(json);
  if (!document) return Fail(document.error());
  Record record{};
  // On failure the partly filled record is dropped and the caller gets only the error.
  if (Status decoded = read(document->Root(), record); !decoded) return Fail(decoded.error());
  return record;
}

}  // namespace

std::string EffectiveFailoverMode(const std::optional<StationPrintingConfig>& printing) {
  // The presence test comes before the dereference, so no configuration gives "prompt"; the
  // comparison is case-sensitive, so "Auto" gives "prompt" too.
  return printing && printing->FailoverMode == "auto" ? "auto" : "prompt";
}

Status ReadBrenkConfig(const Value& reply, BrenkConfig& config, const logging::Logger& logger) {
  // One log serves the printers of all stations; the lambda below holds it by reference, so it
  // must live until the stations are read.
  const jsonx::RecordListLog printers{logger, "station printers", "printer_id"};
  ObjectReader r(reply);
  r.Optional("receipt_profile", config.ReceiptProfile, ReadReceiptProfile);
  r.Int("store_id", config.StoreID);
  r.Text("store_name", config.StoreName);
  r.Text("currency", config.Currency);
  r.Text("country_code", config.CountryCode);
  r.Text("timezone", config.Timezone);
  r.Optional("logo", config.Logo, ReadMedia);
  jsonx::ReadRecordsMember(r, "stations", config.Stations, {logger, "stations"},
                           [&](const Value& value, const std::string& path, StationConfig& station) {
                             return ReadStation(value, path, station, printers);
                           });
  r.Optional("tax", config.Tax, ReadTax);
  r.Optional("device", config.Device, ReadDeviceInfo);
  r.Optional("station_printing", config.StationPrinting, ReadStationPrinting);
  return r.Outcome();
}

std::string EncodePrinterAssignments(const std::vector<PrinterAssignment>& printers) {
  if (printers.empty()) return "null";
  jsonx::Writer out;
  out.BeginArray();
  // Role and priority are written even when empty or 0: a printer with only the id "p1" becomes
  // {"printer_id":"p1","role":"","priority":0}.
  for (const PrinterAssignment& printer : printers) {
    out.BeginObject();
    WriteText(out, "printer_id", printer.PrinterID);
    if (!printer.Name.empty()) WriteText(out, "name", printer.Name);
    WriteText(out, "role", printer.Role);
    out.Key("priority");
    out.Int(printer.Priority);
    if (!printer.BrenkDeviceID.empty()) WriteText(out, "brenk_device_id", printer.BrenkDeviceID);
    if (!printer.BrenkDeviceName.empty()) WriteText(out, "brenk_device_name", printer.BrenkDeviceName);
    out.EndObject();
  }
  out.EndArray();
  return out.Take();
}

Result<std::vector<PrinterAssignment>> DecodePrinterAssignments(std::string_view json) {
  return DecodeStored<std::vector<PrinterAssignment>>(json, [](const Value& root, auto& printers) -> Status {
    // This is the encoder's form for an empty list; the vector from DecodeStored is already empty,
    // so nothing needs to be set.
    if (root.IsNull()) return Ok();
    // No log is passed here, unlike for the printers in a reply, and an error from the list read
    // fails the whole decode.
    auto read = jsonx::ReadJSONList<PrinterAssignment>(root, ReadPrinterAssignment);
    if (!read) return Fail(read.error());
    printers = std::move(*read);
    return Ok();
  });
}

std::string EncodeStationHosting(const StationHosting& hosting) {
  jsonx::Writer out;
  out.BeginObject();
  // With neither part present the result is "{}", which is still an object that
  // DecodeStationHosting can read.
  if (hosting.Device) {
    out.Key("device");
    out.BeginObject();
    WriteText(out, "id", hosting.Device->ID);
    WriteText(out, "name", hosting.Device->Name);
    out.EndObject();
  }
  if (hosting.StationPrinting) {
    out.Key("station_printing");
    WriteStationPrinting(out, *hosting.StationPrinting);
  }
  out.EndObject();
  return out.Take();
}

Result<StationHosting> DecodeStationHosting(std::string_view json) {
  return DecodeStored<StationHosting>(json, [](const Value& root, StationHosting& hosting) {
    ObjectReader r(root);
    r.Optional("device", hosting.Device, ReadDeviceInfo);
    r.Optional("station_printing", hosting.StationPrinting, ReadStationPrinting);
    return r.Outcome();
  });
}

std::string EncodeReceiptProfile(const std::optional<ReceiptProfile>& profile) {
  if (!profile) return "null";
  jsonx::Writer out;
  WriteReceiptProfile(out, *profile);
  return out.Take();
}

Result<std::optional<ReceiptProfile>> DecodeReceiptProfile(std::string_view json) {
  return DecodeStored<std::optional<ReceiptProfile>>(
      json, [](const Value& root, std::optional<ReceiptProfile>& profile) -> Status {
        // Success with an empty optional means that no profile was stored, which callers can tell
        // apart from a decoding error.
        if (root.IsNull()) return Ok();
        // The reader fills an existing profile, so one is created first; if reading fails,
        // DecodeStored discards it.
        profile.emplace();
        return ReadReceiptProfile(root, "", *profile);
      });
}

}  // namespace qb::connect
