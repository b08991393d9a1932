#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A scripted HTTP(S) and WebSocket server on 127.0.0.1 with an ephemeral
// port that records every request and frame: the fake backend, and every
// other loopback web service the tests talk to. REST routes and WebSocket
// upgrades share the one port, as they do on the backend.
namespace qb::fakes {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // the raw query, without "?"
  HeaderList headers;
  std::string body;
  // Which connection carried it, counted from 1 in order of acceptance.
  std::uint64_t connection = 0;

  // The first header of that name (case-insensitive), or nothing.
  std::optional<std::string> Header(std::string_view name) const;
};

struct Reply {
  int status = 200;
  HeaderList headers{};
  std::string body{};
  std::string content_type = "text/plain";
  // Waited before answering; cut short when the server stops.
  std::chrono::milliseconds delay{0};
  // Close the connection instead of answering (after the delay).
  bool drop = false;
  // With drop: the request was taken and only its answer is lost, so an
  // idempotent route keeps the answer for the key.
  bool taken = false;
};

using Responder = std::function<Reply(const RecordedRequest&)>;
// Answers with the replies in turn, repeating the last one; 404 without any.
Responder InTurn(std::vector<Reply> replies);
// Answers with the replies in turn, starting again after the last one.
Responder InCycle(std::vector<Reply> replies);
// Decides on a WebSocket upgrade: nothing accepts it, a reply refuses it.
using UpgradeResponder = std::function<std::optional<Reply>(const RecordedRequest&)>;

// The status and reason of a close frame.
struct CloseFrame {
  std::uint16_t code = 0;
  std::string reason;
};

struct TlsFiles {
  std::string cert_file;  // PEM
  std::string key_file;   // PEM
};

// Callbacks for a live log of what arrives (the standalone program writes
// them out). They run on the server's thread and must not block.
struct Observer {
  std::function<void(const RecordedRequest&)> request{};
  std::function<void(std::size_t socket)> socket_opened{};
  std::function<void(std::size_t socket, const std::string& frame)> frame{};
  // With the close frame the peer sent, when it sent one.
  std::function<void(std::size_t socket, const std::optional<CloseFrame>& peer_close)> socket_closed{};
};

class HttpFake {
 public:
  // Listens on 127.0.0.1 (HTTPS and WSS when `tls` is given) on `port`, 0
  // for an ephemeral one; aborts the test binary when it cannot, since no
  // test can go on without it.
  static std::unique_ptr<HttpFake> Start(std::optional<TlsFiles> tls = std::nullopt, std::uint16_t port = 0);
  ~HttpFake();
  HttpFake(const HttpFake&) = delete;
  HttpFake& operator=(const HttpFake&) = delete;

  int Port() const;
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
  std::string BaseUrl() const;

  // Answers requests for method and path; a later call for the same pair
  // replaces the earlier one. Requests nobody answers get 404.
  void On(std::string method, std::string path, Responder responder);
  // Answers with the replies in turn, repeating the last one.
  void Script(std::string method, std::string path, std::vector<Reply> replies);
  // Takes WebSocket upgrades at `path`; an empty responder accepts every one.
  // Upgrades elsewhere are refused with 404.
  void OnWebSocket(std::string path, UpgradeResponder responder = {});
  // Installed before traffic arrives.
  void SetObserver(Observer observer);

  // Every request so far, WebSocket handshakes included, in order of arrival
  // (recorded before any delay).
  std::vector<RecordedRequest> Requests() const;
  // Blocks until at least `count` requests have arrived; false at the timeout.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

  // Accepted WebSockets, numbered from 0 in order of acceptance.
  std::size_t Sockets() const;
  bool WaitForSockets(std::size_t count, std::chrono::milliseconds timeout) const;
  RecordedRequest Handshake(std::size_t socket) const;
  // The frames the peer sent on that socket, in order (text or binary data).
  std::vector<std::string> Frames(std::size_t socket) const;
  bool WaitForFrames(std::size_t socket, std::size_t count, std::chrono::milliseconds timeout) const;
  // When each ping from the peer arrived on that socket, in order.
  std::vector<std::chrono::steady_clock::time_point> Pings(std::size_t socket) const;
  bool WaitForPings(std::size_t socket, std::size_t count, std::chrono::milliseconds timeout) const;
  // Sends a text frame; nothing happens when the socket has closed or is not
  // open yet (WaitForSockets first: a peer's handshake may end before the
  // server has counted the socket).
  void Push(std::size_t socket, std::string text);
  // Closes the socket with that code and reason.
  void Close(std::size_t socket, std::uint16_t code, std::string reason);
  // From now on the socket neither reads nor writes, not even the answer to
  // a ping, yet stays open: a peer that has gone silent.
  void Silence(std::size_t socket);
  // Blocks until the socket has closed (either side); false at the timeout.
  bool WaitForClosed(std::size_t socket, std::chrono::milliseconds timeout) const;
  // The close frame the peer sent on that socket; nothing while it has sent
  // none (or when the server closed it).
  std::optional<CloseFrame> PeerClose(std::size_t socket) const;

 private:
  class Impl;
  explicit HttpFake(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qb::fakes
