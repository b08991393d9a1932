/*
 * Serves the scale over HTTP: Mount ties paths to handlers, which copy the state they need, call
 * the driver or the module, and answer in JSON. handleRead differs in timing: it defers the answer
 * and queues the work, so the scale's delay falls on another thread. Failures become status codes
 * here, such as 409 without a driver, 400 for a bad body, 502 for a scale that failed and 503 for
 * a busy one.
 */
#include <chrono>

#include "internal/jsonx/writer.h"
#include "internal/localapi/responses.h"
#include "internal/scale/mock_driver.h"
#include "internal/scale/module.h"
#include "internal/scale/payloads.h"
#include "internal/timetext/timetext.h"

namespace qb::scale {
namespace {

using httpserver::Request;
using httpserver::ResponseWriter;

// Counted from the request's arrival.
constexpr auto kReadLimit = std::chrono::milliseconds(1500);

std::string EncodeStatus(const Config& scale, std::string_view mode, const DriverHealth& health) {
  jsonx::Writer out;
  out.BeginObject();
  out.Key("configured");
  // A mock without a port reports false here, although its mode is "mock" and it answers reads.
  out.Bool(scale.Enabled && !scale.Port.empty() && mode != kModeUnconfigured);
  out.Key("protocol");
  out.String(scale.Protocol);
  out.Key("port");
  out.String(scale.Port);
  out.Key("mode");
  out.String(mode);
  out.Key("enabled");
  out.Bool(scale.Enabled);
  // The scale may be unplugged or silent however well it is configured.
  out.Key("last_error");
  if (health.LastError) {
    out.String(health.LastError->Message());
  } else {
    out.Null();
  }
  out.Key("last_reading_at");
  if (health.LastReading) {
    out.String(timetext::FormatRFC3339Nano(*health.LastReading));
  } else {
    out.Null();
  }
  out.EndObject();
  return out.Take();
}

// Encode gives finished JSON, so it is joined in as text; writing it as a JSON string would quote
// it again.
std::string EncodeRead(const WeightReading& reading, bool stable) {
  return "{\"reading\":" + Encode(reading) + ",\"stable\":" + (stable ? "true" : "false") + "}";
}

void WriteRead(ResponseWriter& writer, const ReadResult& read) {
  if (!read.error) return localapi::writeJSON(writer, 200, EncodeRead(read.reading, true));
  // An unsettled weight is an answer, not a failure: the reading is sent along with
  // "stable":false.
  if (read.error->Is(ErrNotStable)) return localapi::writeJSON(writer, 200, EncodeRead(read.reading, false));
  // 502 stands for whatever the two tests below do not claim, such as a malformed frame.
  int status = 502;
  if (read.error->Is(ErrNotConfigured)) status = 409;
  if (read.error->Is(ErrScaleBusy)) status = 503;
  localapi::writeError(writer, status, read.error->Message());
}

void WriteDone(ResponseWriter& writer, const Status& done) {
  if (!done) return localapi::writeError(writer, 502, done.error().Message());
  localapi::writeJSON(writer, 200, jsonx::TextObject({{"status", "ok"}}));
}

}  // namespace

void Module::Mount(httpserver::Router& router) {
  auto route = [this](void (Module::*handler)(Request&, ResponseWriter&)) {
    // Holds `this`, so the module must outlive the router's use of the handler.
    return [this, handler](Request& request, ResponseWriter& writer) { (this->*handler)(request, writer); };
  };
  router.Handle("GET", "/status", route(&Module::handleStatus));
  router.Handle("GET", "/read", route(&Module::handleRead));
  router.Handle("GET", "/stream", route(&Module::handleStream));
  router.Handle("POST", "/tare", route(&Module::handleTare));
  router.Handle("POST", "/zero", route(&Module::handleZero));
  router.Handle("GET", "/config", route(&Module::handleGetConfig));
  router.Handle("POST", "/config", route(&Module::handleSetConfig));
  router.Handle("POST", "/manual-weight", route(&Module::handleManualWeight));
  router.Handle("GET", "/ports", route(&Module::handleListPorts));
}

void Module::handleStatus(Request&, ResponseWriter& writer) {
  scale::Config current;
  std::string mode;
  {
    // Settings and mode are copied under one lock, so they belong to the same moment; the lock is
    // released before Health() is asked.
    std::shared_lock lock(mu_);
    current = config_;
    mode = modeLocked();
  }
  localapi::writeJSON(writer, 200, EncodeStatus(current, mode, Health()));
}

void Module::handleRead(Request& request, ResponseWriter& writer) {
  // A share of its own: a reconfiguration may replace the module's driver while this request still
  // uses it.
  std::shared_ptr<scale::Driver> driver = Driver();
  if (!driver) return localapi::writeError(writer, 409, ErrNotConfigured.Message());
  // Time spent before the handler ran counts too: a request that arrived 400 ms ago has 1100 ms
  // left.
  auto [bounded, cancel] = WithTimeout(request.ctx, request.arrived + kReadLimit - clock_.SteadyNow());
  // The handler returns at once; the read answers from the module's thread.
  std::shared_ptr<ResponseWriter> answer = writer.Defer();
  if (!answer) return cancel();
  // The task owns what it uses, since it may run after the handler has returned. `cancel` is
  // copied because the refusal below needs it as well.
  Status queued = reads_.Submit([driver = std::move(driver), answer, ctx = bounded, cancel = cancel] {
    WriteRead(*answer, driver->Read(ctx));
    cancel();
  });
  if (!queued) {
    cancel();
    // The answer was deferred, so the refusal goes through `answer` and not `writer`.
    localapi::writeError(*answer, 503, ErrScaleBusy.Message());
  }
}

void Module::handleTare(Request&, ResponseWriter& writer) {
  std::shared_ptr<scale::Driver> driver = Driver();
  if (!driver) return localapi::writeError(writer, 409, ErrNotConfigured.Message());
  WriteDone(writer, driver->Tare());
}

void Module::handleZero(Request&, ResponseWriter& writer) {
  std::shared_ptr<scale::Driver> driver = Driver();
  if (!driver) return localapi::writeError(writer, 409, ErrNotConfigured.Message());
  WriteDone(writer, driver->Zero());
}

void Module::handleGetConfig(Request&, ResponseWriter& writer) { localapi::writeJSON(writer, 200, Encode(Config())); }

void Module::handleSetConfig(Request& request, ResponseWriter& writer) {
  auto payload = DecodeConfigPayload(request.body);
  if (!payload) return localapi::writeError(writer, 400, "invalid JSON: " + payload.error().Message());
  const scale::Config merged = Merged(Config(), *payload);
  // When the driver cannot be built the keys stay saved, and the previous driver runs on.
  if (Status done = SaveAndReconfigure(merged); !done) return localapi::writeError(writer, 500, done.error().Message());
  localapi::writeJSON(writer, 200, Encode(merged));
}

void Module::handleManualWeight(Request& request, ResponseWriter& writer) {
  std::shared_ptr<MockDriver> mock;
  {
    std::shared_lock lock(mu_);
    // The share keeps this mock alive to the end of the handler, even if the module drops it
    // meanwhile.
    mock = mock_;
  }
  if (!mock) {
    return localapi::writeError(writer, 404, "manual-weight is only available when the mock scale driver is active");
  }
  auto payload = DecodeManualWeightPayload(request.body);
  if (!payload) return localapi::writeError(writer, 400, "invalid JSON: " + payload.error().Message());
  // Motion is reported by "stable": false together with a "stable" query parameter.
  const bool stable = payload->Stable || !HasQueryParam(request.query, "stable");
  mock->SetWeight(payload->Value, payload->Unit.empty() ? "kg" : payload->Unit, stable);
  localapi::writeJSON(writer, 200, Encode(mock->Snapshot()));
}

void Module::handleListPorts(Request&, ResponseWriter& writer) { localapi::writeJSON(writer, 200, "{\"ports\":[]}"); }

}  // namespace qb::scale
