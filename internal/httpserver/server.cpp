#include "internal/httpserver/server.h"

#include <fmt/format.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "internal/base/text.h"
#include "internal/clock/task_pool.h"
#include "internal/httpserver/router.h"

namespace qb::httpserver {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

// Sent as is to a connection beyond the limit, before anything is read.
constexpr std::string_view kTooManyConnections =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: 33\r\n"
    "Connection: close\r\n\r\n{\"error\":\"too many connections\"}\n";
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// How long a client still sending a request that will not be read may take
// to see the answer and close.
constexpr clock::Duration kLingerLimit = std::chrono::seconds(5);

std::string Chunk(std::string_view piece) { return fmt::format("{:x}\r\n{}\r\n", piece.size(), piece); }
constexpr std::string_view kLastChunk = "0\r\n\r\n";

std::string_view View(beast::string_view text) { return {text.data(), text.size()}; }

bool HasToken(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (AsciiEqualFold(TrimSpace(list.substr(0, comma)), token)) return true;
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return false;
}

class Session;

// The way to a connection from any thread but the I/O thread: only through
// here, and only until the server has stopped its loop. So no other thread
// holds a connection, or posts to it, once the I/O context may go; a stream
// or a timer that outlives the server reaches nothing.
class Reach {
 public:
  // Calls `use` with the connection while it and the loop are there; false
  // otherwise. `use` must not wait for the I/O thread.
  template <typename Use>
  bool With(const std::weak_ptr<Session>& weak, Use&& use) {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    const std::shared_ptr<Session> live = weak.lock();
    if (!live) return false;
    use(*live);
    return true;
  }
  // Waits for the calls under way; later ones reach nothing.
  void Close() {
    std::lock_guard lock(mu_);
    closed_ = true;
  }

 private:
  std::mutex mu_;
  bool closed_ = false;
};

// The time limit of one request: when it passes, the request's context ends
// and the answer, if none was written yet, is 504.
struct RequestLimit {
  std::atomic<bool> timedOut = false;
  CancelFunc cancel;
};

}  // namespace

class Server::Impl {
 public:
  Impl(const ServerOptions& options, Handler handler, clock::Clock& clock, logging::Logger logger)
      : options_(options),
        handler_(std::move(handler)),
        clock_(clock),
        logger_(std::move(logger)),
        workers_(options.workers, options.queuedRequests) {
    std::tie(stopCtx_, stopCancel_) = WithCancel(Context::Background());
  }

  Status Bind();
  void Run() {
    accept();
    ioThread_ = std::jthread([this] { ioc_.run(); });
  }
  Status Shutdown(const Context& ctx);

  const ServerOptions& Options() const { return options_; }
  clock::Clock& Clock() { return clock_; }
  const logging::Logger& Logger() const { return logger_; }
  const Context& StopContext() const { return stopCtx_; }
  const std::shared_ptr<Reach>& Reacher() const { return reach_; }
  bool Stopping() const { return stopCtx_.Done(); }
  std::uint16_t Port() const { return port_; }

  // Runs the handler on a worker; false when none will take it.
  bool Submit(clock::Task task) { return workers_.Submit(std::move(task)).has_value(); }
  void Handle(Request& request, ResponseWriter& writer) const { handler_(request, writer); }

  void Register(Session* session, std::weak_ptr<Session> weak) {
    std::lock_guard lock(mu_);
    sessions_.emplace(session, std::move(weak));
  }
  void Unregister(Session* session) {
    std::lock_guard lock(mu_);
    sessions_.erase(session);
    cv_.notify_all();
  }

 private:
  void accept();
  // At the limit: whether the connection idle the longest was found and
  // told to close for the newcomer.
  bool makeRoom();
  void refuse(tcp::socket socket);
  std::vector<std::shared_ptr<Session>> liveSessions();

  const ServerOptions options_;
  const Handler handler_;
  clock::Clock& clock_;
  const logging::Logger logger_;
  Context stopCtx_ = Context::Background();
  CancelFunc stopCancel_;
  std::uint16_t port_ = 0;
  const std::shared_ptr<Reach> reach_ = std::make_shared<Reach>();

  // Declared before the I/O context: sessions left in it unregister while
  // it is destroyed.
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<Session*, std::weak_ptr<Session>> sessions_;  // guarded by mu_
  bool shutDown_ = false;                                 // guarded by mu_

  asio::io_context ioc_{1};
  tcp::acceptor acceptor_{ioc_};
  clock::TaskPool workers_;
  std::jthread ioThread_;
};

namespace {

// One connection: requests read one after another, each handed to a worker
// and answered whole or as a stream. Everything but the handler runs on the
// connection's strand.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Server::Impl& server, tcp::socket socket) : server_(server), socket_(std::move(socket)) {}
  ~Session() {
    timer_.Stop();
    if (!closed_) server_.Unregister(this);
  }

  void Start() {
    server_.Register(this, weak_from_this());
    waitForRequest();
  }

  const std::shared_ptr<Reach>& Reacher() const { return server_.Reacher(); }

  // From any thread.
  void Post(std::function<void(Session&)> step) {
    asio::post(socket_.get_executor(), [self = shared_from_this(), step = std::move(step)] { step(*self); });
  }

  // The request's limit, from its dispatch until its answer is complete.
  void SetLimit(std::shared_ptr<RequestLimit> limit) {
    {
      std::lock_guard lock(limitMu_);
      limit_ = std::move(limit);
      limitDeadline_ = server_.Clock().SteadyNow() + server_.Options().requestLimit;
    }
    rearm();
  }
  // From any thread; only while `limit` is the current one (the next
  // request of the connection may have set its own already).
  void ClearLimit(const RequestLimit* limit) {
    std::lock_guard lock(limitMu_);
    if (limit_.get() == limit) limit_.reset();
  }


  // Closes the connection unless a request is being handled or answered.
  void CloseIfIdle() {
    if (!busy_) close();
  }
  // Since when the connection has waited for a whole request, or nothing
  // while one is handled or answered. From the I/O thread, as every step of
  // every connection runs on it.
  std::optional<clock::SteadyTime> IdleSince() const {
    if (givingWay_ || !waitingForRequest()) return std::nullopt;
    return idleSince_;
  }
  // Closes the connection for a newcomer, unless a request of its own has
  // come in whole first; a second newcomer looks for another meanwhile.
  void GiveWay() {
    givingWay_ = true;
    Post([](Session& s) {
      s.givingWay_ = false;
      if (s.waitingForRequest()) s.close();
    });
  }
  void Close() { close(); }
  void StopTimer() { timer_.StopAndWait(); }

  // The answer to the request being handled, from the worker or the
  // strand, while nothing else writes to the connection. What the socket
  // takes at once is sent from the calling thread: an answer does not wait
  // for the I/O thread, which would have to be woken for it. The rest, and
  // what follows the answer, runs on the strand.
  void Answer(const http::response<http::string_body>& response);
  void OpenStream(std::string head, CancelFunc end);
  void OpenWebSocket(CancelFunc end);
  void SendPiece(std::string piece);
  void EndStream();
  void SetCloseReason(beast::websocket::close_reason reason) { closeReason_ = std::move(reason); }

 private:
  bool waitingForRequest() const { return !busy_ || reading_; }
  void waitForRequest();
  void readHead();
  void onHead(ErrorCode error);
  void readBody();
  void onBody(ErrorCode error);
  // Ends the read under way at its time limit, its end answering 408.
  void cutRead();
  // A read of the request that ended with `error`: answered 400 when the
  // request was malformed, 408 when its time ran out, else the connection
  // closes (the client left).
  void readFailed(ErrorCode error);
  void dispatch(bool body_too_large);
  void answerAndClose(http::status status, std::string_view text);
  // What the socket takes of `bytes` now, without waiting; 0 once closed.
  std::size_t sendNow(std::string_view bytes);
  void finishAnswer(std::string rest);
  void answered();
  void writeNext();
  void watchForLeaving();
  void readMessages();
  void linger();
  void drain();
  void close();

  // A limit on the step now running: when it passes, the connection
  // closes. Steps only move the deadline; the one timer of the connection
  // is armed again only for a deadline earlier than its own, so that a
  // request costs no timer operations of its own.
  void arm(clock::Duration limit) { armAt(server_.Clock().SteadyNow() + limit); }
  void armAt(clock::SteadyTime deadline) {
    stepDeadline_ = deadline;
    rearm();
  }
  void disarm() { stepDeadline_.reset(); }
  void rearm();
  void onTimer();

  Server::Impl& server_;
  tcp::socket socket_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  // The connection's one timer, at `timerAt_`, for the earliest of the
  // step's deadline and the request's limit.
  clock::Timer timer_;
  std::optional<clock::SteadyTime> timerAt_;
  std::optional<clock::SteadyTime> stepDeadline_;
  std::mutex limitMu_;
  std::shared_ptr<RequestLimit> limit_;  // guarded by limitMu_, as is the deadline
  clock::SteadyTime limitDeadline_{};
  bool busy_ = false;  // a request is being handled or answered
  bool givingWay_ = false;
  // Since when the connection has waited for a request (its first, or the
  // next one after an answer); a lingering one is idle since ever.
  clock::SteadyTime idleSince_{};
  bool served_ = false;  // a request has been read whole
  // A request is being read: its head from `requestStart_`, then its body.
  bool reading_ = false;
  bool readTimedOut_ = false;
  clock::SteadyTime requestStart_{};
  bool keepAlive_ = false;
  // The request was not read to its end: the client may still be sending.
  bool requestLeftUnread_ = false;
  bool closed_ = false;
  // Guards the socket's descriptor between a worker's sendNow and close.
  std::mutex socketMu_;
  std::string unsent_;  // the part of an answer the socket did not take at once
  std::array<char, 4096> drained_{};

  // The open stream: pieces framed as chunks, written one after another.
  std::deque<std::string> pending_;
  bool writing_ = false;
  bool streamEnded_ = false;
  CancelFunc endStream_;
  // The upgraded connection; pieces are its messages once it is accepted.
  std::optional<beast::websocket::stream<tcp::socket&>> ws_;
  bool wsAccepted_ = false;
  beast::websocket::close_reason closeReason_{beast::websocket::close_code::normal};
  beast::flat_buffer wsIncoming_;
  std::array<char, 512> discard_{};
};

// What the handler writes; it lives until the answer has been handed over.
class Exchange final : public ResponseWriter, public std::enable_shared_from_this<Exchange> {
 public:
  Exchange(std::shared_ptr<Session> session, bool keep_alive, bool upgrade, const Context& parent)
      : session_(std::move(session)), keepAlive_(keep_alive), upgrade_(upgrade) {
    std::tie(ctx_, cancel_) = WithCancel(parent);
    limit_->cancel = cancel_;
  }

  const Context& Ctx() const { return ctx_; }
  const std::shared_ptr<RequestLimit>& Limit() const { return limit_; }
  bool TimedOut() const { return limit_->timedOut; }

  void SetHeader(std::string_view name, std::string value) override {
    std::lock_guard lock(mu_);
    if (written_) return;
    headers_.erase(std::string(name));
    headers_.insert(std::string(name), std::move(value));
  }
  std::optional<std::string> GetHeader(std::string_view name) const override {
    std::lock_guard lock(mu_);
    auto found = headers_.find(std::string(name));
    if (found == headers_.end()) return std::nullopt;
    return std::string(View(found->value()));
  }
  bool Written() const override {
    std::lock_guard lock(mu_);
    return written_;
  }

  void Write(int status, std::string body) override {
    std::unique_lock lock(mu_);
    if (written_) return;
    written_ = true;
    http::response<http::string_body> response(static_cast<http::status>(status), 11);
    copyHeaders(response);
    response.result(static_cast<unsigned>(status));
    response.body() = std::move(body);
    response.keep_alive(keepAlive_);
    response.prepare_payload();
    lock.unlock();
    session_->Answer(response);
  }

  std::shared_ptr<Stream> OpenStream(int status) override;
  std::shared_ptr<Stream> AcceptWebSocket() override;
  std::shared_ptr<ResponseWriter> Defer() override;

  // The handler returned unanswered, and has not deferred its answer.
  bool Unanswered() const {
    std::lock_guard lock(mu_);
    return !written_ && !deferred_;
  }

  // The request's context and limit end with the handler, unless a stream
  // goes on or the answer was deferred.
  void HandlerReturned() {
    std::unique_lock lock(mu_);
    if (streaming_ || deferred_) return;
    lock.unlock();
    Finish();
  }
  void Finish() {
    session_->ClearLimit(limit_.get());
    cancel_();
  }

 private:
  template <typename Message>
  void copyHeaders(Message& message) const {
    for (const auto& field : headers_) message.insert(field.name_string(), field.value());
  }

  std::shared_ptr<Session> session_;
  const bool keepAlive_;
  const bool upgrade_;
  Context ctx_ = Context::Background();
  CancelFunc cancel_;
  std::shared_ptr<RequestLimit> limit_ = std::make_shared<RequestLimit>();
  mutable std::mutex mu_;
  http::fields headers_;  // guarded by mu_
  bool written_ = false;   // guarded by mu_
  bool deferred_ = false;  // guarded by mu_
  bool streaming_ = false;
};

// A deferred answer: the request's context and limit end once it is written.
class DeferredAnswer final : public ResponseWriter {
 public:
  explicit DeferredAnswer(std::shared_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}
  ~DeferredAnswer() override {
    if (exchange_->TimedOut()) {
      WriteError(*this, 504, "request timed out");
    } else {
      WriteError(*this, 500, "internal server error");
    }
  }

  void SetHeader(std::string_view name, std::string value) override { exchange_->SetHeader(name, std::move(value)); }
  std::optional<std::string> GetHeader(std::string_view name) const override { return exchange_->GetHeader(name); }
  void Write(int status, std::string body) override {
    if (exchange_->Written()) return;
    exchange_->Write(status, std::move(body));
    exchange_->Finish();
  }
  std::shared_ptr<Stream> OpenStream(int) override { return nullptr; }
  std::shared_ptr<Stream> AcceptWebSocket() override { return nullptr; }
  bool Written() const override { return exchange_->Written(); }
  std::shared_ptr<ResponseWriter> Defer() override { return nullptr; }

 private:
  const std::shared_ptr<Exchange> exchange_;
};

// Reaches its connection through the server: a stream kept after its
// connection has gone (or the server with it) only sends nothing.
class SessionStream final : public Stream {
 public:
  SessionStream(const std::shared_ptr<Session>& session, Context done, CancelFunc end, const RequestLimit* limit)
      : reach_(session->Reacher()), session_(session), done_(std::move(done)), end_(std::move(end)), limit_(limit) {
    // Whatever ends the context ends the body.
    onDone_ = done_.OnDone([reach = reach_, session = session_] {
      reach->With(session, [](Session& live) { live.Post([](Session& s) { s.EndStream(); }); });
    });
  }
  ~SessionStream() override { End(); }

  bool Send(std::string piece) override {
    if (done_.Done()) return false;
    return reach_->With(session_, [&piece](Session& live) {
      live.Post([piece = std::move(piece)](Session& session) mutable { session.SendPiece(std::move(piece)); });
    });
  }
  void End() override {
    reach_->With(session_, [this](Session& live) { live.ClearLimit(limit_); });
    end_();
  }
  void EndWith(std::uint16_t code, std::string reason) override {
    beast::websocket::close_reason why(code);
    why.reason.assign(reason.data(), std::min(reason.size(), why.reason.max_size()));
    // Posted before the end, which the session then closes with.
    reach_->With(session_, [&why](Session& live) {
      live.Post([why](Session& session) { session.SetCloseReason(why); });
    });
    End();
  }
  const Context& Done() const override { return done_; }

 private:
  std::shared_ptr<Reach> reach_;
  std::weak_ptr<Session> session_;
  Context done_;
  CancelFunc end_;
  const RequestLimit* limit_;  // compared only, never followed
  Context::Registration onDone_;
};

std::shared_ptr<Stream> Exchange::OpenStream(int status) {
  std::unique_lock lock(mu_);
  if (written_) return nullptr;
  written_ = true;
  streaming_ = true;
  http::response<http::empty_body> head(static_cast<http::status>(status), 11);
  copyHeaders(head);
  head.result(static_cast<unsigned>(status));
  head.chunked(true);
  std::ostringstream text;
  text << head.base();
  // Opened before the stream watches its context, so that a context that
  // has already ended still closes what was opened.
  session_->Post([text = text.str(), cancel = cancel_](Session& session) mutable {
    session.OpenStream(std::move(text), std::move(cancel));
  });
  return std::make_shared<SessionStream>(session_, ctx_, cancel_, limit_.get());
}

void Session::rearm() {
  std::optional<clock::SteadyTime> next = stepDeadline_;
  {
    std::lock_guard lock(limitMu_);
    if (limit_ && (!next || limitDeadline_ < *next)) next = limitDeadline_;
  }
  if (!next || (timerAt_ && *timerAt_ <= *next)) return;
  timer_.Stop();
  timerAt_ = next;
  timer_ = server_.Clock().AtFunc(*next, [reach = server_.Reacher(), weak = weak_from_this()] {
    reach->With(weak, [](Session& self) { self.Post([](Session& session) { session.onTimer(); }); });
  });
}

void Session::onTimer() {
  timerAt_.reset();
  if (closed_) return;
  const clock::SteadyTime now = server_.Clock().SteadyNow();
  std::shared_ptr<RequestLimit> expired;
  {
    std::lock_guard lock(limitMu_);
    if (limit_ && limitDeadline_ <= now) expired = std::exchange(limit_, nullptr);
  }
  if (expired) {
    expired->timedOut = true;
    expired->cancel();
  }
  if (stepDeadline_ && *stepDeadline_ <= now) {
    if (!reading_) return close();
    disarm();
    return cutRead();
  }
  rearm();
}

std::shared_ptr<ResponseWriter> Exchange::Defer() {
  std::lock_guard lock(mu_);
  if (written_ || deferred_) return nullptr;
  deferred_ = true;
  return std::make_shared<DeferredAnswer>(shared_from_this());
}

std::shared_ptr<Stream> Exchange::AcceptWebSocket() {
  std::unique_lock lock(mu_);
  if (written_ || !upgrade_) return nullptr;
  written_ = true;
  streaming_ = true;
  session_->Post([cancel = cancel_](Session& session) mutable { session.OpenWebSocket(std::move(cancel)); });
  return std::make_shared<SessionStream>(session_, ctx_, cancel_, limit_.get());
}

void Session::waitForRequest() {
  if (closed_) return;
  if (server_.Stopping()) return close();
  busy_ = false;
  idleSince_ = server_.Clock().SteadyNow();
  if (buffer_.size() > 0) return readHead();
  // A new connection has until its head's limit to send it; a kept-alive
  // one waits for its next request.
  if (served_) {
    arm(server_.Options().idleTimeout);
  } else {
    armAt(idleSince_ + server_.Options().headerTimeout);
  }
  socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](ErrorCode error) {
    if (error) return self->close();
    self->readHead();
  });
}

void Session::readHead() {
  const ServerOptions& options = server_.Options();
  reading_ = true;
  requestStart_ = server_.Clock().SteadyNow();
  const clock::SteadyTime head_from = served_ ? requestStart_ : idleSince_;
  armAt(std::min(head_from + options.headerTimeout, requestStart_ + options.readTimeout));
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(server_.Options().maxHeaderBytes));
  // The body's size is judged once the head is in.
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  http::async_read_header(socket_, buffer_, *parser_,
                          [self = shared_from_this()](ErrorCode error, std::size_t) { self->onHead(error); });
}

void Session::onHead(ErrorCode error) {
  if (error || readTimedOut_) return readFailed(error);
  busy_ = true;
  served_ = true;
  const auto& head = parser_->get();
  // Which of two names the request is for cannot be told.
  const auto hosts = head.equal_range(http::field::host);
  if (hosts.first != hosts.second && std::next(hosts.first) != hosts.second) {
    return answerAndClose(http::status::bad_request, "more than one host");
  }
  armAt(requestStart_ + server_.Options().readTimeout);
  const auto length = parser_->content_length();
  if (length && *length > server_.Options().maxBodyBytes) return dispatch(true);
  parser_->body_limit(server_.Options().maxBodyBytes);
  if (parser_->is_done()) return dispatch(false);
  if (AsciiEqualFold(View(head[http::field::expect]), "100-continue")) {
    asio::async_write(socket_, asio::buffer(kContinue), [self = shared_from_this()](ErrorCode error, std::size_t) {
      if (error || self->readTimedOut_) return self->readFailed(error);
      self->readBody();
    });
    return;
  }
  readBody();
}

void Session::readBody() {
  http::async_read(socket_, buffer_, *parser_,
                   [self = shared_from_this()](ErrorCode error, std::size_t) { self->onBody(error); });
}

void Session::onBody(ErrorCode error) {
  if (error == http::error::body_limit && !readTimedOut_) return dispatch(true);
  if (error || readTimedOut_) return readFailed(error);
  dispatch(false);
}

// A read of Beast's reads the socket again and again until the head (the
// body) is in, so a cancel meets nothing when it comes between two of them.
// It is sent again after each, until the read has ended.
void Session::cutRead() {
  if (!reading_ || closed_) return;
  readTimedOut_ = true;
  ErrorCode ignored;
  socket_.cancel(ignored);
  Post([](Session& session) { session.cutRead(); });
}

void Session::readFailed(ErrorCode error) {
  if (readTimedOut_) return answerAndClose(http::status::request_timeout, "request timeout");
  if (error == http::error::header_limit) {
    return answerAndClose(http::status::request_header_fields_too_large, "request header too large");
  }
  // The client closed, between requests or within one; or the read was
  // cut by the connection's closing.
  const bool client_left = error == http::error::end_of_stream || error == http::error::partial_message;
  if (error.category() != http::make_error_code(http::error::need_more).category() || client_left) return close();
  answerAndClose(http::status::bad_request, "bad request");
}

void Session::dispatch(bool body_too_large) {
  disarm();
  reading_ = false;
  auto& message = parser_->get();
  auto request = std::make_shared<Request>();
  request->method = std::string(View(message.method_string()));
  const std::string_view target = View(message.target());
  const std::size_t question = target.find('?');
  request->path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request->query = std::string(target.substr(question + 1));
  for (const auto& field : message) request->headers.emplace_back(View(field.name_string()), View(field.value()));
  if (!body_too_large) request->body = std::move(message.body());
  request->bodyTooLarge = body_too_large;
  request->upgrade = HasToken(View(message[http::field::connection]), "upgrade") &&
                     AsciiEqualFold(View(message[http::field::upgrade]), "websocket");
  // A body left unread cannot be skipped: the connection ends after the answer.
  keepAlive_ = message.keep_alive() && !body_too_large;
  requestLeftUnread_ = body_too_large;
  auto exchange = std::make_shared<Exchange>(shared_from_this(), keepAlive_, request->upgrade, server_.StopContext());
  SetLimit(exchange->Limit());
  request->ctx = exchange->Ctx();
  request->arrived = server_.Clock().SteadyNow();
  Server::Impl& server = server_;
  const bool taken = server_.Submit([&server, request, exchange] {
    try {
      server.Handle(*request, *exchange);
    } catch (const std::exception& panic) {
      server.Logger().Error("http handler panic", {{"panic", std::string(panic.what())}, {"path", request->path}});
      WriteError(*exchange, 500, "internal server error");
    } catch (...) {
      server.Logger().Error("http handler panic", {{"panic", std::string("unknown exception")}, {"path", request->path}});
      WriteError(*exchange, 500, "internal server error");
    }
    if (exchange->Unanswered()) {
      if (exchange->TimedOut()) {
        WriteError(*exchange, 504, "request timed out");
      } else {
        exchange->Write(200, "");
      }
    }
    exchange->HandlerReturned();
  });
  if (!taken) {
    WriteError(*exchange, 503, "server busy");
    exchange->HandlerReturned();
  }
}

void Session::answerAndClose(http::status status, std::string_view text) {
  busy_ = true;
  reading_ = false;
  keepAlive_ = false;
  // The rest of the request, if the client still sends it, is never read.
  requestLeftUnread_ = true;
  http::response<http::string_body> response(status, 11);
  response.set(http::field::content_type, "application/json");
  response.body() = fmt::format("{{\"error\":\"{}\"}}\n", text);
  response.keep_alive(false);
  response.prepare_payload();
  Answer(response);
}

void Session::Answer(const http::response<http::string_body>& response) {
  std::ostringstream text;
  text << response;
  std::string bytes = std::move(text).str();
  const std::size_t sent = sendNow(bytes);
  // Only what is left travels to the I/O thread, most often nothing.
  std::string rest = sent == bytes.size() ? std::string() : bytes.substr(sent);
  Post([rest = std::move(rest)](Session& session) mutable { session.finishAnswer(std::move(rest)); });
}

std::size_t Session::sendNow(std::string_view bytes) {
  std::lock_guard lock(socketMu_);
  if (!socket_.is_open()) return 0;
  const ssize_t sent = ::send(socket_.native_handle(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  return sent > 0 ? static_cast<std::size_t>(sent) : 0;
}

void Session::finishAnswer(std::string rest) {
  if (closed_) return;
  if (rest.empty()) return answered();
  unsent_ = std::move(rest);
  arm(server_.Options().writeTimeout);
  asio::async_write(socket_, asio::buffer(unsent_),
                    [self = shared_from_this()](ErrorCode error, std::size_t) {
                      self->disarm();
                      self->unsent_.clear();
                      if (error) return self->close();
                      self->answered();
                    });
}

void Session::answered() {
  if (!keepAlive_) return requestLeftUnread_ ? linger() : close();
  waitForRequest();
}

// Closing with a request's bytes still unread would reset the connection,
// and the client, still sending, could lose the answer before reading it.
// So our side is shut first, and what the client still sends is read and
// dropped until it closes too or the limit passes.
void Session::linger() {
  // Nothing more is owed to this client: it gives way before any other.
  busy_ = false;
  idleSince_ = clock::SteadyTime::min();
  ErrorCode ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  arm(kLingerLimit);
  drain();
}

void Session::drain() {
  socket_.async_read_some(asio::buffer(drained_), [self = shared_from_this()](ErrorCode error, std::size_t) {
    if (error) return self->close();
    self->drain();
  });
}

void Session::OpenStream(std::string head, CancelFunc end) {
  if (closed_) return end();
  endStream_ = std::move(end);
  pending_.push_back(std::move(head));
  writeNext();
  watchForLeaving();
}

void Session::OpenWebSocket(CancelFunc end) {
  if (closed_) return end();
  endStream_ = std::move(end);
  ws_.emplace(socket_);
  ws_->text(true);
  arm(server_.Options().writeTimeout);
  ws_->async_accept(parser_->get(), [self = shared_from_this()](ErrorCode error) {
    self->disarm();
    if (error) return self->close();
    self->wsAccepted_ = true;
    self->writeNext();
    self->readMessages();
  });
}

void Session::SendPiece(std::string piece) {
  if (closed_ || streamEnded_) return;
  pending_.push_back(ws_ ? std::move(piece) : Chunk(piece));
  writeNext();
}

void Session::EndStream() {
  if (closed_ || streamEnded_ || !endStream_) return;
  streamEnded_ = true;
  if (!ws_) pending_.emplace_back(kLastChunk);
  writeNext();
}

void Session::writeNext() {
  if (writing_ || closed_ || (ws_ && !wsAccepted_)) return;
  if (pending_.empty()) {
    // A stream's connection ends with it: the read that watches for the
    // client leaving may have taken bytes of a next request.
    if (!streamEnded_) return;
    if (!ws_) return close();
    writing_ = true;
    arm(server_.Options().writeTimeout);
    ws_->async_close(closeReason_, [self = shared_from_this()](ErrorCode) { self->close(); });
    return;
  }
  writing_ = true;
  arm(server_.Options().writeTimeout);
  auto written = [self = shared_from_this()](ErrorCode error, std::size_t) {
    self->writing_ = false;
    self->disarm();
    self->pending_.pop_front();
    if (error) return self->close();
    self->writeNext();
  };
  if (ws_) return ws_->async_write(asio::buffer(pending_.front()), std::move(written));
  asio::async_write(socket_, asio::buffer(pending_.front()), std::move(written));
}

void Session::readMessages() {
  ws_->async_read(wsIncoming_, [self = shared_from_this()](ErrorCode error, std::size_t) {
    self->wsIncoming_.clear();
    if (error) {
      // The client closed or went away.
      if (self->endStream_) self->endStream_();
      return;
    }
    self->readMessages();
  });
}

void Session::watchForLeaving() {
  socket_.async_read_some(asio::buffer(discard_), [self = shared_from_this()](ErrorCode error, std::size_t) {
    if (error) {
      if (self->endStream_) self->endStream_();
      return;
    }
    self->watchForLeaving();
  });
}

void Session::close() {
  if (closed_) return;
  closed_ = true;
  disarm();
  timer_.Stop();
  // The client is gone: a request still being handled ends with it.
  if (endStream_) endStream_();
  std::shared_ptr<RequestLimit> limit;
  {
    std::lock_guard lock(limitMu_);
    limit = std::exchange(limit_, nullptr);
  }
  // Outside the lock: what the cancel runs may reach for this connection.
  if (limit) limit->cancel();
  {
    std::lock_guard lock(socketMu_);
    ErrorCode ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }
  server_.Unregister(this);
}

}  // namespace

Status Server::Impl::Bind() {
  try {
    const tcp::endpoint endpoint(asio::ip::make_address(options_.host), options_.port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
    port_ = acceptor_.local_endpoint().port();
    return Ok();
  } catch (const boost::system::system_error& error) {
    return Fail(fmt::format("listen tcp {}:{}: {}", options_.host, options_.port, error.code().message()));
  }
}

void Server::Impl::accept() {
  acceptor_.async_accept(asio::make_strand(ioc_), [this](ErrorCode error, tcp::socket socket) {
    if (error) {
      if (error != asio::error::operation_aborted && acceptor_.is_open()) accept();
      return;
    }
    bool full = false;
    {
      std::lock_guard lock(mu_);
      full = sessions_.size() >= options_.maxConnections;
    }
    if (full && !makeRoom()) {
      refuse(std::move(socket));
    } else {
      std::make_shared<Session>(*this, std::move(socket))->Start();
    }
    accept();
  });
}

bool Server::Impl::makeRoom() {
  std::shared_ptr<Session> longest;
  std::optional<clock::SteadyTime> longestSince;
  for (const auto& session : liveSessions()) {
    const std::optional<clock::SteadyTime> since = session->IdleSince();
    if (since && (!longestSince || *since < *longestSince)) {
      longest = session;
      longestSince = since;
    }
  }
  if (!longest) return false;
  longest->GiveWay();
  return true;
}

void Server::Impl::refuse(tcp::socket socket) {
  auto held = std::make_shared<tcp::socket>(std::move(socket));
  asio::async_write(*held, asio::buffer(kTooManyConnections), [held](ErrorCode, std::size_t) {
    ErrorCode ignored;
    held->shutdown(tcp::socket::shutdown_both, ignored);
    held->close(ignored);
  });
}

std::vector<std::shared_ptr<Session>> Server::Impl::liveSessions() {
  std::lock_guard lock(mu_);
  std::vector<std::shared_ptr<Session>> live;
  for (const auto& [key, weak] : sessions_) {
    if (auto session = weak.lock()) live.push_back(std::move(session));
  }
  return live;
}

Status Server::Impl::Shutdown(const Context& ctx) {
  {
    std::lock_guard lock(mu_);
    if (shutDown_) return Ok();
    shutDown_ = true;
  }
  // Every request's context ends: streams close, handlers see it.
  stopCancel_();
  asio::post(ioc_, [this] {
    ErrorCode ignored;
    acceptor_.close(ignored);
  });
  for (const auto& session : liveSessions()) session->Post([](Session& s) { s.CloseIfIdle(); });

  Status outcome = Ok();
  {
    auto wake = ctx.OnDone([this] {
      std::lock_guard lock(mu_);
      cv_.notify_all();
    });
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return sessions_.empty() || ctx.Done(); });
    if (!sessions_.empty()) outcome = Fail(ctx.Err().value_or(ErrCanceled));
  }
  for (const auto& session : liveSessions()) session->Post([](Session& s) { s.Close(); });
  workers_.Stop();
  ioc_.stop();
  if (ioThread_.joinable()) ioThread_.join();
  reach_->Close();
  // The loop has ended and no other thread reaches the connections now;
  // those whose close did not run before it ended close here.
  for (const auto& session : liveSessions()) {
    session->StopTimer();
    session->Close();
  }
  return outcome;
}

Result<std::unique_ptr<Server>> Server::Listen(const ServerOptions& options, Handler handler, clock::Clock& clock,
                                               logging::Logger logger) {
  auto impl = std::make_shared<Impl>(options, std::move(handler), clock, std::move(logger));
  if (auto bound = impl->Bind(); !bound) return Fail(bound.error());
  impl->Run();
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

Server::Server(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() {
  auto [ended, cancel] = WithCancel(Context::Background());
  cancel();
  (void)impl_->Shutdown(ended);
}

std::uint16_t Server::Port() const { return impl_->Port(); }
std::string Server::Addr() const { return fmt::format("{}:{}", impl_->Options().host, impl_->Port()); }
Status Server::Shutdown(const Context& ctx) { return impl_->Shutdown(ctx); }

}  // namespace qb::httpserver
