#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/http_fake.h"
#include "tests/fakes/idempotent_route.h"

// The script file of the standalone fake backend, a JSON object:
//
//   {"routes": [{"method": "GET", "path": "/health", "idempotent": false, "cycle": false,
//                "replies": [{"status": 200, "headers": {"X-A": "1"}, "body": "ok",
//                             "json": {...}, "content_type": "text/plain",
//                             "delay_ms": 0, "drop": false, "taken": false}]}],
//    "spells": {"first_ms": 5000, "every_ms": 20000, "for_ms": 8000, "reply": {"status": 503}},
//    "websockets": [{"path": "/ws", "refuse": {"status": 401, "body": "no"},
//                    "push": ["{\"type\":\"hello\"}"], "close": {"code": 4000, "reason": "bye"},
//                    "on_frame": [{"contains": "\"heartbeat\"", "push": ["..."]}],
//                    "silence": false}],
//    "identity_provider": {"subject": "uid-1", "expires_in": 3600, "api_key": "k",
//                          "rotate_refresh_token": true}}
//
// A route answers with its replies in turn, repeating the last, or with
// "cycle" starting again after it; "json" is sent as the body with the type
// application/json; "drop" closes the connection instead, after the request
// was "taken" or before. An "idempotent" route answers a repeated
// "idempotency_key" with the key's first accepted answer
// (idempotent_route.h). With "spells", every route is down in spells counted
// from the start (spells.h), answering the spells' reply. A WebSocket entry without
// "refuse" is accepted; once open, the socket is sent its "push" frames and
// then closed when "close" is given, or falls silent (reads and answers
// nothing, pings included, yet stays open) with "silence". Each "on_frame"
// entry answers the first frame the socket receives that contains its text
// with its "push" frames.
// With "identity_provider", the same port also serves the identity
// provider's token routes (identity_provider.h).
namespace qb::fakes {

// Frames sent once the socket received a frame containing `contains`.
struct FrameReaction {
  std::string contains;
  std::vector<std::string> push;
};

struct SocketScript {
  std::vector<std::string> push;
  std::vector<FrameReaction> on_frame;
  std::optional<std::uint16_t> close_code;
  std::string close_reason;
  bool silence = false;
};

// What accepted sockets do, by path.
using SocketScripts = std::map<std::string, SocketScript>;

// Installs the routes and upgrades of `text` on `server`; the idempotent
// routes keep their keys in `keys`, which must outlive the server.
std::expected<SocketScripts, std::string> ApplyScript(const std::string& text, HttpFake& server,
                                                      IdempotencyLedger& keys);

}  // namespace qb::fakes
