/*
 * Holds the scripted routes and the log of requests and sockets behind one mutex. Answer and
 * Upgrade first log the request through Keep, then copy the matching responder out under the lock
 * and run it after unlocking. Opened gives the socket number that Received, Pinged and Closed
 * need. Each change to the log wakes WaitFor, which then tests its condition on the log again.
 */
#include "tests/fakes/recorder.h"

namespace qb::fakes::detail {

void Recorder::On(std::string method, std::string path, Responder responder) {
  std::lock_guard lock(mu_);
  // A second call for the same method and path replaces the earlier responder.
  routes_[{std::move(method), std::move(path)}] = std::move(responder);
}

void Recorder::OnWebSocket(std::string path, UpgradeResponder responder) {
  std::lock_guard lock(mu_);
  // A null responder becomes one that accepts; stored empty, it would make Upgrade answer 404 as
  // for an unknown path.
  upgrades_[std::move(path)] = responder ? std::move(responder)
                                         : [](const RecordedRequest&) { return std::optional<Reply>(); };
}

void Recorder::SetObserver(Observer observer) {
  std::lock_guard lock(mu_);
  observer_ = std::move(observer);
}

std::uint64_t Recorder::NextConnection() {
  std::lock_guard lock(mu_);
  return ++connections_;
}

void Recorder::Keep(const RecordedRequest& request) {
  {
    std::lock_guard lock(mu_);
    state_.requests.push_back(request);
  }
  changed_.notify_all();
  // Called without the lock, so an observer can read the log back through Requests without
  // deadlocking.
  if (observer_.request) observer_.request(request);
}

Reply Recorder::Answer(const RecordedRequest& request) {
  Keep(request);
  Responder responder;
  {
    std::lock_guard lock(mu_);
    if (auto route = routes_.find({request.method, request.path}); route != routes_.end()) responder = route->second;
  }
  return responder ? responder(request) : Reply{.status = 404, .body = "not found"};
}

std::optional<Reply> Recorder::Upgrade(const RecordedRequest& request) {
  Keep(request);
  UpgradeResponder responder;
  {
    std::lock_guard lock(mu_);
    if (auto route = upgrades_.find(request.path); route != upgrades_.end()) responder = route->second;
  }
  if (!responder) return Reply{.status = 404, .body = "not found"};
  return responder(request);
}

std::size_t Recorder::Opened(const RecordedRequest& handshake, std::weak_ptr<SocketPeer> peer) {
  std::size_t socket = 0;
  {
    std::lock_guard lock(mu_);
    // Records are never removed, so the index stays valid as the socket's number: with two logged,
    // the next is 2.
    socket = state_.sockets.size();
    state_.sockets.push_back({.handshake = handshake, .frames = {}, .pings = {}, .closed = false, .peer_close = std::nullopt, .peer = std::move(peer)});
  }
  changed_.notify_all();
  if (observer_.socket_opened) observer_.socket_opened(socket);
  return socket;
}

void Recorder::Received(std::size_t socket, std::string frame) {
  {
    std::lock_guard lock(mu_);
    state_.sockets[socket].frames.push_back(frame);
  }
  changed_.notify_all();
  if (observer_.frame) observer_.frame(socket, frame);
}

void Recorder::Pinged(std::size_t socket) {
  {
    std::lock_guard lock(mu_);
    state_.sockets[socket].pings.push_back(std::chrono::steady_clock::now());
  }
  changed_.notify_all();
}

void Recorder::Closed(std::size_t socket, std::optional<CloseFrame> peer_close) {
  {
    std::lock_guard lock(mu_);
    state_.sockets[socket].closed = true;
    // A socket can be reported closed twice, by Close's completion and by the read that ends; a
    // report without a frame must not erase one already kept.
    if (peer_close) state_.sockets[socket].peer_close = peer_close;
  }
  changed_.notify_all();
  if (observer_.socket_closed) observer_.socket_closed(socket, peer_close);
}

std::vector<RecordedRequest> Recorder::Requests() const {
  std::lock_guard lock(mu_);
  return state_.requests;
}

std::size_t Recorder::SocketCount() const {
  std::lock_guard lock(mu_);
  return state_.sockets.size();
}

Recorder::SocketRecord Recorder::Socket(std::size_t socket) const {
  std::lock_guard lock(mu_);
  return socket < state_.sockets.size() ? state_.sockets[socket] : SocketRecord{};
}

bool Recorder::WaitFor(std::chrono::milliseconds timeout, const std::function<bool(const State&)>& done) const {
  std::unique_lock lock(mu_);
  // The condition runs with the mutex held, so it must look only at the State it is given; calling
  // Requests from it would lock twice.
  return changed_.wait_for(lock, timeout, [&] { return done(state_); });
}

}  // namespace qb::fakes::detail
