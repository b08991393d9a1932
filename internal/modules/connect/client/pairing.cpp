/*
 * Pairs this computer with a store: it checks the typed code, sends it with a description of the
 * machine, stores the tokens that come back and words failures for the screen. The calls go
 * PairingCode, NewPairRequest, Pair, SavePairing. Pair only returns the reply, so the device
 * requests have no new token until SavePairing has stored it. A failed Pair gives an error that
 * FriendlyPairError turns into text, looking through the "pair" wrapping for the backend's status.
 */
#include "internal/modules/connect/client/pairing.h"

#include <unistd.h>

#include <chrono>

#include "internal/base/build_platform.h"
#include "internal/base/text.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/api_error.h"

namespace qb::connect {
namespace {

constexpr std::size_t kCodeLength = 6;
// ReadPairResponse reads no lifetime from the reply, so the first token gets this fixed one; later
// refreshes use the expires_in they receive.
constexpr auto kFirstTokenLife = std::chrono::hours(1);

std::string EncodePairRequest(const PairRequest& request) {
  jsonx::Writer body;
  body.BeginObject();
  // The pairs hold pointers, so no string is copied, and the list's order is the order of the keys
  // in the body.
  for (auto [key, value] : {std::pair{"code", &request.Code}, std::pair{"hardware_fingerprint", &request.Fingerprint},
                            std::pair{"platform", &request.Platform}, std::pair{"arch", &request.Arch},
                            std::pair{"name", &request.Name}}) {
    body.Key(key);
    body.String(*value);
  }
  body.EndObject();
  return body.Take();
}

Status ReadPairResponse(const jsonx::Value& reply, PairResponse& out) {
  jsonx::ObjectReader reader(reply);
  reader.Text("access_token", out.AccessToken);
  reader.Text("refresh_token", out.RefreshToken);
  // Without a "device" member out.Device keeps its defaults, an empty ID and store 0.
  if (const jsonx::Value* device = reader.Member("device")) {
    jsonx::ObjectReader fields(*device, reader.Path("device"));
    fields.Text("id", out.Device.ID);
    fields.Int("store", out.Device.Store);
    fields.Text("name", out.Device.Name);
    // The nested reader keeps its own outcome; unless it is adopted, a bad "store" would go
    // unnoticed by the caller.
    reader.Adopt(fields.Outcome());
  }
  return reader.Outcome();
}

}  // namespace

std::string HostName() {
  char name[256] = {};
  // One byte less than the zeroed buffer is offered, so the last byte stays 0 and ends the string
  // even when a long name is cut without a terminator.
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

Result<std::string> PairingCode(std::string_view typed) {
  std::string code(TrimSpace(typed));
  if (code.empty()) return Fail("Code is required");
  // Counts bytes after trimming, so a letter that takes two bytes in UTF-8 counts twice.
  if (code.size() != kCodeLength) return Fail("Code must be 6 characters");
  return AsciiUpper(code);
}

PairRequest NewPairRequest(std::string code, std::string_view name, std::string device_id) {
  std::string trimmed(TrimSpace(name));
  return {.Code = std::move(code),
          .Fingerprint = std::move(device_id),
          .Platform = std::string(kBuildOS),
          .Arch = std::string(kBuildArch),
          .Name = trimmed.empty() ? HostName() : trimmed};
}

Result<PairResponse> APIClient::Pair(const Context& ctx, const PairRequest& request) {
  PairResponse response;
  auto sent = PostPublic(ctx, "/v1/public/brenk/pair/", EncodePairRequest(request),
                         [&](const jsonx::Value& reply) { return ReadPairResponse(reply, response); });
  if (!sent) return FailWrap(sent.error(), "pair");
  return response;
}

Status APIClient::SavePairing(const Context& ctx, const PairResponse& response) {
  const auto now = clock_->Now();
  AuthCredentials credentials{.DeviceID = response.Device.ID,
                              .StoreID = std::to_string(response.Device.Store),
                              .AccessToken = response.AccessToken,
                              .RefreshToken = response.RefreshToken,
                              .ExpiresAt = now + kFirstTokenLife,
                              .PairedAt = now};
  // A failed save returns before the flag is cleared, so the old pairing's revocation is not
  // reported a second time.
  if (auto saved = authStore_->Save(ctx, credentials); !saved) return saved;
  // A new pairing can be revoked, and must be reported, again.
  revokedReported_.store(false);
  return Ok();
}

std::string FriendlyPairError(const std::optional<Error>& error) {
  if (!error) return "";
  // No APIError in the chain means that no refusal from the backend was found, as with a dropped
  // connection.
  const APIError* reply = AsAPIError(*error);
  if (reply == nullptr) return "Couldn't reach Quarn. Check this device's internet connection and try again.";
  switch (reply->StatusCode) {
    case 400:
      return "That code didn't work. Pairing codes are single-use and expire after 10 minutes — generate a fresh "
             "one in Quarn Ostrel (Devices → Brenk Devices → Pair New Device) and try again.";
    case 409:
      return "This device is already paired to a store. Unpair it first, or revoke it from Quarn Ostrel, before "
             "pairing again.";
    case 429:
      return "Too many pairing attempts. Wait a minute, then try again with a fresh code from Quarn Ostrel.";
    default:
      // 503 gets the general text; 404 and 418 have no case of their own and show the error's own
      // message.
      if (reply->StatusCode >= 500) return "Quarn is temporarily unavailable. Please try again in a moment.";
      return "Pairing failed: " + reply->Error();
  }
}

}  // namespace qb::connect
