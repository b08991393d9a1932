#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/fakes/http_fake.h"

// What the fake server knows apart from the wire: the script it answers
// from and the log of what arrived. Safe for the server's thread and the
// test's threads at once.
namespace qb::fakes::detail {

// The live side of one accepted WebSocket, for the test to act on.
class SocketPeer {
 public:
  virtual ~SocketPeer() = default;
  virtual void Send(std::string text) = 0;
  virtual void Close(std::uint16_t code, std::string reason) = 0;
  virtual void Silence() = 0;
};

class Recorder {
 public:
  struct SocketRecord {
    RecordedRequest handshake;
    std::vector<std::string> frames;
    std::vector<std::chrono::steady_clock::time_point> pings;
    bool closed = false;
    std::optional<CloseFrame> peer_close;
    std::weak_ptr<SocketPeer> peer;
  };
  struct State {
    std::vector<RecordedRequest> requests;
    std::vector<SocketRecord> sockets;
  };

  void On(std::string method, std::string path, Responder responder);
  void OnWebSocket(std::string path, UpgradeResponder responder);
  void SetObserver(Observer observer);

  std::uint64_t NextConnection();
  // Keeps the request and gives the scripted reply (404 when unscripted).
  Reply Answer(const RecordedRequest& request);
  // Keeps the handshake; nothing means accept it.
  std::optional<Reply> Upgrade(const RecordedRequest& request);
  // An accepted socket; returns its number.
  std::size_t Opened(const RecordedRequest& handshake, std::weak_ptr<SocketPeer> peer);
  void Received(std::size_t socket, std::string frame);
  void Pinged(std::size_t socket);
  // `peer_close`: the close frame the peer sent, when it sent one.
  void Closed(std::size_t socket, std::optional<CloseFrame> peer_close = std::nullopt);

  std::vector<RecordedRequest> Requests() const;
  std::size_t SocketCount() const;
  // A copy of the socket's record; an empty one for an unknown number.
  SocketRecord Socket(std::size_t socket) const;
  bool WaitFor(std::chrono::milliseconds timeout, const std::function<bool(const State&)>& done) const;

 private:
  void Keep(const RecordedRequest& request);

  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  State state_;
  std::map<std::pair<std::string, std::string>, Responder> routes_;
  std::map<std::string, UpgradeResponder> upgrades_;
  Observer observer_;
  std::uint64_t connections_ = 0;
};

}  // namespace qb::fakes::detail
