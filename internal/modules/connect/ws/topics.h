#pragma once

// What the cloud link announces. A light header: the print jobs' payload
// records are the print pipeline's own, which subscribes to them.

#include <string>

#include "internal/events/topic.h"

namespace qb::print {
struct CloudJob;
struct CloudFailover;
}  // namespace qb::print

namespace qb::connect {

struct WSMessage;

// The device WebSocket's state: "disconnected", "connecting" or "connected".
inline constexpr events::Topic<std::string> kConnectionChanged{"connect.connection.changed"};
// The device was revoked or unpaired: its credentials are gone.
inline constexpr events::Topic<events::NoPayload> kDeviceRevoked{"connect.device.revoked"};
// The backend ended the staff session; nothing in this program publishes it yet.
inline constexpr events::Topic<events::NoPayload> kWSSessionRevoked{"connect.ws.session_revoked"};
// The store configuration may have changed on the backend (and was synced).
inline constexpr events::Topic<events::NoPayload> kConfigUpdated{"connect.config.updated"};
// A void record changed on the backend: its raw JSON.
inline constexpr events::Topic<std::string> kVoidUpdated{"connect.void.updated"};
// The list of voids waiting for this till changed.
inline constexpr events::Topic<events::NoPayload> kVoidsChanged{"connect.voids.changed"};
// An app/QR payment session moved on: the whole message.
inline constexpr events::Topic<WSMessage> kPosPayUpdated{"connect.pos_pay.updated"};

// The till's new name, after every change the cloud link adopts.
inline constexpr events::Topic<std::string> kDeviceNameChanged{"connect.device.name_changed"};

// A print job pushed by the backend (the raw JSON of one is taken too).
inline constexpr events::Topic<print::CloudJob> kJobReceived{"connect.job.received"};
// The backend cancelled the print job with this ID.
inline constexpr events::Topic<std::string> kJobCancel{"connect.job.cancel"};
// The backend's word on a job of another till (station tickets).
inline constexpr events::Topic<print::CloudJob> kJobUpdate{"connect.job.update"};
// The backend asks this till to take over another till's station tickets.
inline constexpr events::Topic<print::CloudFailover> kJobFailover{"connect.job.failover"};

}  // namespace qb::connect
