/*
 * Hands station tickets to the backend as print jobs and supplies the rules around that call: the
 * idempotency key, the wait for a confirmation, and whether a failed call may still have taken
 * effect. connectRelay only forwards to the client and the reachability judgement. The free
 * functions keep no state, so the same ticket key gives the same relay key on a repeat.
 */
#include "internal/modules/checkout/stations/station_relay.h"

#include <span>
#include <utility>

#include "internal/digest/sha256.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/modules/connect/client/reachability.h"

namespace qb::checkout {

namespace {

constexpr std::size_t kMaxRelayKey = 200;
constexpr std::size_t kDigestBytes = 8;
constexpr std::size_t kKeptPrefix = kMaxRelayKey - 1 - 2 * kDigestBytes;

}  // namespace

connectRelay::connectRelay(std::shared_ptr<connect::APIClient> api,
                           std::shared_ptr<const connect::Reachability> reachability)
    : api_(std::move(api)), reachability_(std::move(reachability)) {}

bool connectRelay::Offline() { return reachability_ && reachability_->DefinitelyOffline(); }

Result<connect::RelayPrintJobResponse> connectRelay::Relay(const Context& ctx,
                                                           const connect::RelayPrintJobRequest& request) {
  return api_->RelayPrintJob(ctx, request);
}

std::string relayKey(std::string_view ticket_key) {
  if (ticket_key.size() <= kMaxRelayKey) return std::string(ticket_key);
  // The digest covers the whole key, so long keys that share their first 183 bytes still get
  // different endings. A 250-byte key becomes 183 + 1 + 16 = 200 bytes.
  const digest::Sha256Digest sum = digest::Sha256(ticket_key);
  return std::string(ticket_key.substr(0, kKeptPrefix)) + "-" +
         digest::HexLower(std::span<const std::uint8_t>(sum.data(), kDigestBytes));
}

std::chrono::seconds failoverTimeout(const std::optional<connect::StationPrintingConfig>& printing) {
  if (!printing || printing->FailoverTimeoutSeconds <= 0) return std::chrono::seconds(0);
  return std::chrono::seconds(printing->FailoverTimeoutSeconds);
}

bool relayOutcomeUnknown(const Error& error) {
  // A reply from the backend is judged by its status alone; the deadline matters only for errors
  // that carry no reply.
  if (const connect::APIError* reply = connect::AsAPIError(error)) return reply->StatusCode >= 500;
  // The client reports a network time-out as a passed deadline too.
  return error.Is(ErrDeadlineExceeded);
}

}  // namespace qb::checkout
