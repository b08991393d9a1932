/*
 * Implements the device-form calls of APIClient: the heartbeat, reading and renaming the device,
 * and fetching the config. Each call builds a JSON body if it needs one and passes DoAuth a
 * callback that reads the reply into a local result captured by reference. That local is returned
 * only when DoAuth reports success, so a half-read record does not reach the caller. Failures
 * carry the operation's name as a prefix, except the heartbeat's, which pass on as they are.
 */
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/value.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/endpoints/brenk_config.h"
#include "internal/modules/connect/endpoints/endpoint_records.h"
#include "internal/modules/connect/endpoints/endpoint_wire.h"

namespace qb::connect {
namespace {

constexpr std::string_view kDevicePath = "/v1/api/brenk/device/";

std::string EncodeHeartbeat(const HeartbeatRequest& request) {
  jsonx::Writer body;
  body.BeginObject();
  body.Key("app_version");
  body.String(request.AppVersion);
  // An empty list drops the key altogether instead of sending []; with version "1.2" and no
  // diagnostics the body is just {"app_version":"1.2"}.
  if (!request.PrinterStatuses.empty()) {
    body.Key("printer_statuses");
    WritePrinterStatuses(body, request.PrinterStatuses);
  }
  if (request.Diagnostics) {
    body.Key("diagnostics");
    WriteDiagnostics(body, *request.Diagnostics);
  }
  body.EndObject();
  return body.Take();
}

}  // namespace

Result<HeartbeatResponse> APIClient::PostHeartbeat(const Context& ctx, const HeartbeatRequest& request) {
  HeartbeatResponse response;
  auto sent = DoAuth(ctx, "POST", "/v1/api/brenk/heartbeat/", EncodeHeartbeat(request), [&](const jsonx::Value& reply) {
    jsonx::ObjectReader reader(reply);
    reader.Bool("ok", response.OK);
    reader.Optional("device", response.Device, ReadDeviceInfo);
    return reader.Outcome();
  });
  if (!sent) return Fail(sent.error());
  return response;
}

Result<BrenkDeviceInfo> APIClient::GetDevice(const Context& ctx) {
  BrenkDeviceInfo device;
  auto sent = DoAuth(ctx, "GET", kDevicePath, std::nullopt,
                     [&](const jsonx::Value& reply) { return ReadDeviceInfo(reply, "", device); });
  if (!sent) return FailWrap(sent.error(), "get device");
  return device;
}

Result<BrenkDeviceInfo> APIClient::RenameDevice(const Context& ctx, std::string_view name) {
  jsonx::Writer body;
  body.BeginObject();
  body.Key("name");
  body.String(name);
  body.EndObject();
  BrenkDeviceInfo device;
  // The result is filled from the reply and not from `name`, so the caller gets the device as the
  // backend reports it after the change.
  auto sent = DoAuth(ctx, "PATCH", kDevicePath, body.Take(),
                     [&](const jsonx::Value& reply) { return ReadDeviceInfo(reply, "", device); });
  if (!sent) return FailWrap(sent.error(), "rename device");
  return device;
}

Result<BrenkConfig> APIClient::GetConfig(const Context& ctx) {
  BrenkConfig config;
  auto sent = DoAuth(ctx, "GET", "/v1/api/brenk/config/", std::nullopt,
                     [&](const jsonx::Value& reply) { return ReadBrenkConfig(reply, config, logger_); });
  if (!sent) return FailWrap(sent.error(), "get config");
  return config;
}

}  // namespace qb::connect
