/*
 * Runs the server on a thread of its own behind HttpFake, whose methods mostly forward to one
 * shared Recorder. Tests install responders there, the listener is given the same recorder, and
 * queries and waits read its state back. Push, Close and Silence go through the recorder too, to
 * reach the live peer of a socket. The reply sequences behind InTurn and InCycle are also built
 * here.
 */
#include "tests/fakes/http_fake.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "internal/base/text.h"
#include "tests/fakes/recorder.h"
#include "tests/fakes/sessions.h"

namespace qb::fakes {

std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // The first match in list order wins, so "content-type" finds "Content-Type"; a header present
    // with an empty value still returns a string, unlike a missing one.
    if (AsciiEqualFold(key, name)) return value;
  }
  return std::nullopt;
}

class HttpFake::Impl {
 public:
  Impl(const std::optional<TlsFiles>& tls, std::uint16_t port) {
    auto listener = detail::Listen(ioc_, tls, port, recorder_);
    if (!listener) Die(listener.error().c_str());
    listener_ = std::move(*listener);
    // Started last, once listener_ holds its final value: Port() and Tls() read it without a lock,
    // and nothing writes it afterwards.
    thread_ = std::thread([this] { ioc_.run(); });
  }

  ~Impl() {
    // Ends every pending read, write and delay; the sessions go with their
    // handlers when the context is destroyed.
    ioc_.stop();
    // Waits for a handler that is still running, so no callback runs once this returns; destroying
    // the thread unjoined would terminate the program.
    thread_.join();
  }

  int Port() const { return listener_.port; }
  bool Tls() const { return listener_.tls; }
  detail::Recorder& Recorder() { return recorder_; }
  const detail::Recorder& Recorder() const { return recorder_; }

 private:
  [[noreturn]] static void Die(const char* why) {
    std::fprintf(stderr, "http fake: %s\n", why);
    std::abort();
  }

  // Declared first so that it is destroyed last: handlers still held by the context can refer to
  // it until ioc_ is gone.
  detail::Recorder recorder_;
  detail::IoContext ioc_;
  detail::Listener listener_;
  std::thread thread_;
};

HttpFake::HttpFake(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
HttpFake::~HttpFake() = default;

std::unique_ptr<HttpFake> HttpFake::Start(std::optional<TlsFiles> tls, std::uint16_t port) {
  // The constructor is private, which make_unique could not call.
  return std::unique_ptr<HttpFake>(new HttpFake(std::make_unique<Impl>(tls, port)));
}

int HttpFake::Port() const { return impl_->Port(); }

std::string HttpFake::BaseUrl() const {
  return fmt::format("{}://127.0.0.1:{}", impl_->Tls() ? "https" : "http", impl_->Port());
}

void HttpFake::On(std::string method, std::string path, Responder responder) {
  impl_->Recorder().On(std::move(method), std::move(path), std::move(responder));
}

namespace {

// The position lives behind a shared_ptr because a std::function must be copyable and a mutex is
// not; copies of the responder therefore advance one common sequence.
Responder Turns(std::vector<Reply> replies, bool cycle) {
  struct State {
    std::mutex mu;
    std::vector<Reply> replies;
    std::size_t next = 0;
  };
  auto turns = std::make_shared<State>();
  turns->replies = std::move(replies);
  return [turns, cycle](const RecordedRequest&) {
    std::lock_guard lock(turns->mu);
    const std::size_t count = turns->replies.size();
    // Without this, an empty list would divide by zero in the cycle and wrap count - 1 around
    // otherwise.
    if (count == 0) return Reply{.status = 404};
    const std::size_t turn = turns->next++;
    // The counter runs on past the end. With three replies, requests 0 to 4 get replies 0, 1, 2,
    // 0, 1 in a cycle and 0, 1, 2, 2, 2 otherwise.
    return turns->replies[cycle ? turn % count : std::min(turn, count - 1)];
  };
}

}  // namespace

Responder InTurn(std::vector<Reply> replies) { return Turns(std::move(replies), false); }

Responder InCycle(std::vector<Reply> replies) { return Turns(std::move(replies), true); }

void HttpFake::Script(std::string method, std::string path, std::vector<Reply> replies) {
  On(std::move(method), std::move(path), InTurn(std::move(replies)));
}

void HttpFake::OnWebSocket(std::string path, UpgradeResponder responder) {
  impl_->Recorder().OnWebSocket(std::move(path), std::move(responder));
}

void HttpFake::SetObserver(Observer observer) { impl_->Recorder().SetObserver(std::move(observer)); }

std::vector<RecordedRequest> HttpFake::Requests() const { return impl_->Recorder().Requests(); }

bool HttpFake::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  // Counts from the server's start, not from this call: to wait for one more request, pass the
  // current size plus one.
  return impl_->Recorder().WaitFor(timeout, [&](const detail::Recorder::State& s) { return s.requests.size() >= count; });
}

std::size_t HttpFake::Sockets() const { return impl_->Recorder().SocketCount(); }

bool HttpFake::WaitForSockets(std::size_t count, std::chrono::milliseconds timeout) const {
  return impl_->Recorder().WaitFor(timeout, [&](const detail::Recorder::State& s) { return s.sockets.size() >= count; });
}

RecordedRequest HttpFake::Handshake(std::size_t socket) const { return impl_->Recorder().Socket(socket).handshake; }

std::vector<std::string> HttpFake::Frames(std::size_t socket) const { return impl_->Recorder().Socket(socket).frames; }

bool HttpFake::WaitForFrames(std::size_t socket, std::size_t count, std::chrono::milliseconds timeout) const {
  return impl_->Recorder().WaitFor(timeout, [&](const detail::Recorder::State& s) {
    // The index is checked first because a wait may begin before the socket exists; until then the
    // condition is just false.
    return socket < s.sockets.size() && s.sockets[socket].frames.size() >= count;
  });
}

std::vector<std::chrono::steady_clock::time_point> HttpFake::Pings(std::size_t socket) const {
  return impl_->Recorder().Socket(socket).pings;
}

bool HttpFake::WaitForPings(std::size_t socket, std::size_t count, std::chrono::milliseconds timeout) const {
  return impl_->Recorder().WaitFor(timeout, [&](const detail::Recorder::State& s) {
    return socket < s.sockets.size() && s.sockets[socket].pings.size() >= count;
  });
}

void HttpFake::Push(std::size_t socket, std::string text) {
  // Locking keeps the peer alive for the length of the call; when its session is already gone the
  // text is dropped without an error.
  if (auto peer = impl_->Recorder().Socket(socket).peer.lock()) peer->Send(std::move(text));
}

void HttpFake::Close(std::size_t socket, std::uint16_t code, std::string reason) {
  if (auto peer = impl_->Recorder().Socket(socket).peer.lock()) peer->Close(code, std::move(reason));
}

void HttpFake::Silence(std::size_t socket) {
  if (auto peer = impl_->Recorder().Socket(socket).peer.lock()) peer->Silence();
}

bool HttpFake::WaitForClosed(std::size_t socket, std::chrono::milliseconds timeout) const {
  return impl_->Recorder().WaitFor(timeout, [&](const detail::Recorder::State& s) {
    // A socket that has not been opened yet counts as not closed, so the wait goes on instead of
    // ending early.
    return socket < s.sockets.size() && s.sockets[socket].closed;
  });
}

// An empty result does not tell an open socket from a closed one; WaitForClosed looks at the
// separate closed flag.
std::optional<CloseFrame> HttpFake::PeerClose(std::size_t socket) const {
  return impl_->Recorder().Socket(socket).peer_close;
}

}  // namespace qb::fakes
