/*
 * Defines the errors that callers match with Is, the test for a weight that may be charged, and
 * the JSON form of a reading.
 */
#include "internal/scale/reading.h"

#include "internal/config/value.h"
#include "internal/jsonx/writer.h"
#include "internal/timetext/timetext.h"

namespace qb::scale {

const Error ErrNotConfigured = Error::Sentinel("scale: not configured");
const Error ErrNotStable = Error::Sentinel("scale: reading not stable");
const Error ErrUnknownProtocol = Error::Sentinel("scale: unknown protocol");
const Error ErrScaleBusy = Error::Sentinel("scale: busy");

// A settled -0.5 has the stable status but is still refused, so both parts are needed.
bool WeightReading::Stable() const { return Status == kStatusStable && Value > 0; }

std::string Encode(const WeightReading& reading) {
  jsonx::Writer out;
  out.BeginObject();
  out.Key("value");
  out.Number(config::ShortestFloat(reading.Value));
  out.Key("unit");
  out.String(reading.Unit);
  out.Key("status");
  out.String(reading.Status);
  out.Key("timestamp");
  out.String(timetext::FormatRFC3339Nano(reading.Timestamp));
  out.EndObject();
  return out.Take();
}

}  // namespace qb::scale
