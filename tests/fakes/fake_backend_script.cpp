/*
 * Turns the JSON text into responders installed on a running HttpFake and hands back, by path,
 * what its accepted sockets should do. ReadReply and ReadSpells translate single entries, and
 * ApplyScript walks the script and does the installing. Nothing here sends a frame: the caller has
 * to play the returned pushes, reactions, closes and silences. A JSON error ends the walk and
 * becomes the error string, while whatever was installed before it stays on the server.
 */
#include "tests/fakes/fake_backend_script.h"

#include <chrono>
#include <optional>

#include <nlohmann/json.hpp>

#include "tests/fakes/identity_provider.h"
#include "tests/fakes/spells.h"

namespace qb::fakes {
namespace {

using nlohmann::json;

Reply ReadReply(const json& entry) {
  Reply reply;
  reply.status = entry.value("status", 200);
  // With both keys present "json" wins and "body" is not read.
  if (entry.contains("json")) {
    reply.body = entry.at("json").dump();
    reply.content_type = "application/json";
  } else {
    reply.body = entry.value("body", "");
  }
  // The default is the type set so far, so an explicit "content_type" wins over application/json
  // as well as over text/plain.
  reply.content_type = entry.value("content_type", reply.content_type);
  // Named: items() only refers to the object it iterates.
  const json headers = entry.value("headers", json::object());
  for (const auto& [name, value] : headers.items()) {
    reply.headers.emplace_back(name, value.get<std::string>());
  }
  reply.delay = std::chrono::milliseconds(entry.value("delay_ms", 0));
  reply.drop = entry.value("drop", false);
  reply.taken = entry.value("taken", false);
  return reply;
}

Spells ReadSpells(const json& entry) {
  using std::chrono::milliseconds;
  return {.first = milliseconds(entry.value("first_ms", 0)),
          .every = milliseconds(entry.value("every_ms", 0)),
          .length = milliseconds(entry.value("for_ms", 0)),
          .reply = ReadReply(entry.value("reply", json{{"status", 503}}))};
}

}  // namespace

std::expected<SocketScripts, std::string> ApplyScript(const std::string& text, HttpFake& server,
                                                      IdempotencyLedger& keys) {
  try {
    const json script = json::parse(text);
    std::optional<Spells> spells;
    if (script.contains("spells")) spells = ReadSpells(script.at("spells"));
    // Taken once for all routes, so that they go down and come back together.
    const auto start = std::chrono::steady_clock::now();
    for (const auto& route : script.value("routes", json::array())) {
      std::vector<Reply> replies;
      for (const auto& entry : route.at("replies")) replies.push_back(ReadReply(entry));
      const auto path = route.at("path").get<std::string>();
      Responder responder = route.value("cycle", false) ? InCycle(std::move(replies)) : InTurn(std::move(replies));
      // The wrapping order matters: the spells go on last, outermost, so a request answered by a
      // spell never reaches the key ledger.
      if (route.value("idempotent", false)) responder = keys.Route(path, std::move(responder));
      if (spells) responder = DownInSpells(std::move(responder), *spells, start);
      server.On(route.at("method").get<std::string>(), path, std::move(responder));
    }
    if (script.contains("identity_provider")) {
      const json& identity = script.at("identity_provider");
      IdentityProviderOptions options;
      options.subject = identity.value("subject", options.subject);
      options.expires_in_seconds = identity.value("expires_in", options.expires_in_seconds);
      options.api_key = identity.value("api_key", "");
      options.rotate_refresh_token = identity.value("rotate_refresh_token", true);
      FakeIdentityProvider::Serve(server, std::move(options));
    }
    SocketScripts sockets;
    for (const auto& entry : script.value("websockets", json::array())) {
      const auto path = entry.at("path").get<std::string>();
      // A refused path gets no SocketScript, so "push", "close" and the rest of such an entry are
      // not read.
      if (entry.contains("refuse")) {
        Reply refusal = ReadReply(entry.at("refuse"));
        server.OnWebSocket(path, [refusal](const RecordedRequest&) { return std::optional<Reply>(refusal); });
        continue;
      }
      server.OnWebSocket(path);
      // A second entry for the same path lands in the same SocketScript: its "push" and "silence"
      // replace the earlier ones, its reactions are appended, and an earlier close stays unless it
      // gives its own.
      SocketScript& socket = sockets[path];
      socket.push = entry.value("push", std::vector<std::string>{});
      for (const auto& reaction : entry.value("on_frame", json::array())) {
        socket.on_frame.push_back({.contains = reaction.at("contains").get<std::string>(),
                                   .push = reaction.value("push", std::vector<std::string>{})});
      }
      if (entry.contains("close")) {
        socket.close_code = entry.at("close").value("code", 1000);
        socket.close_reason = entry.at("close").value("reason", "");
      }
      socket.silence = entry.value("silence", false);
    }
    return sockets;
  } catch (const json::exception& e) {
    return std::unexpected(std::string("read script: ") + e.what());
  }
}

}  // namespace qb::fakes
