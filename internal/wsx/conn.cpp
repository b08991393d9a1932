/*
 * Runs a client WebSocket over TLS or plain TCP behind blocking calls. Dial parses the URL, picks
 * a Session for its scheme and opens it through resolve, connect, TLS handshake where needed, and
 * upgrade. A Session owns one io_context thread; its calls post their work there and block on a
 * Completion until a handler fills it. Once the dial is posted, the stream, the outbox and the
 * closing flags are touched on that thread alone, so they need no lock. Failures, a finished
 * close, an ended context and destruction all meet in Teardown, which takes effect once.
 */
#include "internal/wsx/conn.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <type_traits>

#include "internal/urlx/parts.h"

namespace qb::wsx {

// Match these with Is rather than by text: ErrDialTimeout is returned wrapped by its stage, and
// ErrConnClosed may be retexted with the peer's close status.
const Error ErrMessageTooBig = Error::Sentinel("message too big");
const Error ErrConnClosed = Error::Sentinel("connection closed");
const Error ErrIdle = Error::Sentinel("connection idle");
const Error ErrDialTimeout = Error::Sentinel("timed out");

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// How long a closing handshake may take before the socket is simply closed.
constexpr auto kCloseGrace = std::chrono::seconds(2);

struct Target {
  bool tls = false;
  std::string host;  // without brackets
  std::string port;
  std::string host_header;
  std::string path;  // with the query
};

// Splits the URL by hand. With "host:8443?x=1" after the scheme, host is "host", port is "8443",
// host_header keeps "host:8443" and path becomes "/?x=1".
Result<Target> ParseTarget(std::string_view url) {
  Target target;
  const std::string scheme = urlx::Scheme(url);
  if (scheme == "wss") {
    target.tls = true;
  } else if (scheme != "ws") {
    return Fail("unsupported WebSocket URL scheme \"" + scheme + "\"");
  }
  std::string_view rest = url.substr(url.find("://") + 3);
  const auto slash = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, slash);
  target.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (target.path.front() == '?') target.path.insert(0, "/");
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  target.host_header = std::string(authority);
  std::string_view host = authority;
  std::string_view port;
  if (host.starts_with('[')) {
    // The port is looked for only after the closing bracket, as a bracketed IPv6 host has colons
    // of its own.
    const auto close = host.find(']');
    if (close == std::string_view::npos) return Fail("bad host in WebSocket URL");
    if (close + 1 < host.size() && host[close + 1] == ':') port = host.substr(close + 2);
    host = host.substr(1, close - 1);
  } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.empty()) return Fail("no host in WebSocket URL");
  target.host = std::string(host);
  // A missing port and an empty one, as in "host:", both fall back to 443 for wss and 80 for ws.
  target.port = port.empty() ? (target.tls ? "443" : "80") : std::string(port);
  return target;
}

Error FromCode(const beast::error_code& ec) { return Error(ec.message()); }

// A result handed from the connection's thread to the caller waiting for it.
template <typename T>
class Completion {
 public:
  void Set(T value) {
    {
      std::lock_guard lock(mu_);
      if (value_) return;
      value_.emplace(std::move(value));
    }
    cv_.notify_all();
  }
  T Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return value_.has_value(); });
    // Moves the value out, so a Completion serves a single Wait. A Set that came before the Wait
    // is not lost, since the predicate is checked first.
    return std::move(*value_);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<T> value_;
};

using ReadDone = std::shared_ptr<Completion<Result<std::string>>>;
using StatusDone = std::shared_ptr<Completion<Status>>;

}  // namespace

// The calls of Conn, each run on the connection's own thread.
class Conn::Impl {
 public:
  virtual ~Impl() = default;
  virtual Status Open(const Context& ctx, const Target& target, const DialOptions& options) = 0;
  virtual Result<std::string> Read(const Context& ctx) = 0;
  virtual Status Write(const Context& ctx, std::string text) = 0;
  virtual void Close(std::uint16_t code, std::string_view reason) = 0;
};

namespace {

// Beast allows one pending read and one pending write per stream. The outbox keeps writes to that,
// while reads depend on callers taking turns.
template <typename Stream>
class Session final : public Conn::Impl {
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

 public:
  Session() : work_(asio::make_work_guard(ioc_)), resolver_(ioc_), stageTimer_(ioc_), closeTimer_(ioc_) {
    // The work guard keeps run() from returning while nothing is pending; without it this thread
    // could end before the dial is posted.
    thread_ = std::thread([this] { ioc_.run(); });
  }

  ~Session() override {
    // Stopped rather than run dry: the idle timer of the stream stays armed
    // after a teardown.
    asio::post(ioc_, [this] {
      Teardown();
      // Handlers still queued when the context stops do not run, so a caller waiting on a
      // Completion would not be woken: calls have to return before destruction.
      ioc_.stop();
    });
    work_.reset();
    thread_.join();
  }

  Status Open(const Context& ctx, const Target& target, const DialOptions& options) override {
    // This setup runs on the caller's thread. Nothing posted so far touches ws_, and the post in
    // Await orders these writes before the handlers that read them.
    if constexpr (kTls) {
      ssl_.emplace(asio::ssl::context::tls_client);
      beast::error_code ec;
      ssl_->set_default_verify_paths(ec);
      if (!ec && options.ca_file) ssl_->load_verify_file(*options.ca_file, ec);
      if (ec) return Fail(Wrap(FromCode(ec), "tls setup"));
      ssl_->set_verify_mode(asio::ssl::verify_peer);
      ws_.emplace(ioc_, *ssl_);
      if (!SSL_set_tlsext_host_name(ws_->next_layer().native_handle(), target.host.c_str())) {
        return Fail("tls setup: cannot set the server name");
      }
      ws_->next_layer().set_verify_callback(asio::ssl::host_name_verification(target.host));
    } else {
      ws_.emplace(ioc_);
    }
    ws_->set_option(websocket::stream_base::decorator([headers = options.headers](websocket::request_type& request) {
      request.erase(http::field::user_agent);
      for (const auto& [name, value] : headers) request.set(name, value);
    }));
    if (options.read_limit > 0) ws_->read_message_max(options.read_limit);
    stageTimeout_ = options.timeouts.dial_stage;
    if (options.timeouts.idle.count() > 0) {
      websocket::stream_base::timeout timeouts{};
      // Beast's own handshake limit would cover the upgrade and the close; it is off because
      // stageTimer_ and closeTimer_ bound those.
      timeouts.handshake_timeout = websocket::stream_base::none();
      timeouts.idle_timeout = options.timeouts.idle;
      timeouts.keep_alive_pings = true;
      ws_->set_option(timeouts);
    }
    auto opened = Await<Status>(ctx, [this, target](StatusDone done) { Resolve(target, std::move(done)); });
    // Checked even when the dial succeeded: a context that ended meanwhile may have a Teardown on
    // its way, so the connection could not be used.
    if (ctx.Done()) return Fail(*ctx.Err());
    return opened;
  }

  Result<std::string> Read(const Context& ctx) override {
    auto read = Await<Result<std::string>>(ctx, [this](ReadDone done) { StartRead(std::move(done)); });
    // A message that arrived is returned even if the context has ended meanwhile; only a failed
    // read is reported as the context's error.
    if (!read && ctx.Done()) return Fail(*ctx.Err());
    return read;
  }

  Status Write(const Context& ctx, std::string text) override {
    auto written = Await<Status>(ctx, [this, text = std::move(text)](StatusDone done) mutable {
      Enqueue(std::move(text), std::move(done));
    });
    if (!written && ctx.Done()) return Fail(*ctx.Err());
    return written;
  }

  void Close(std::uint16_t code, std::string_view reason) override {
    // The connection ends whether or not the close handshake completes.
    (void)Await<Status>(Context::Background(), [this, code, reason = std::string(reason)](StatusDone done) {
      // An ended connection completes at once. Otherwise the waiter is stored before BeginClose,
      // so Teardown finds it however the close ends, and a second Close during the first waits
      // along with it.
      if (torn_) return done->Set(Ok());
      closeWaiters_.push_back(std::move(done));
      BeginClose(code, reason);
    });
  }

 private:
  struct Outgoing {
    std::string text;
    StatusDone done;
  };

  // Starts `start` on the connection's thread and waits for the completion it
  // is given; an ending context tears the connection down, which completes
  // whatever is pending.
  template <typename T, typename Start>
  T Await(const Context& ctx, Start start) {
    // Shared because a handler may still hold it after the caller has taken the value and
    // returned. Wait has no time limit, so each path from start has to reach Set.
    auto done = std::make_shared<Completion<T>>();
    auto registration = ctx.OnDone([this] { asio::post(ioc_, [this] { Teardown(); }); });
    asio::post(ioc_, [done, start = std::move(start)]() mutable { start(done); });
    return done->Wait();
  }

  void Resolve(const Target& target, StatusDone done) {
    // Teardown may have run first if the context ended early. It takes effect only once, so it
    // would not end a dial started now.
    if (torn_) return done->Set(Fail(ErrConnClosed));
    BoundStage("resolve");
    resolver_.async_resolve(target.host, target.port,
                            [this, target, done](beast::error_code ec, tcp::resolver::results_type results) {
                              if (ec) return Failed(done, "resolve", ec);
                              Connect(target, results, done);
                            });
  }

  void Connect(const Target& target, const tcp::resolver::results_type& results, StatusDone done) {
    BoundStage("connect");
    beast::get_lowest_layer(*ws_).async_connect(
        results, [this, target, done](beast::error_code ec, const tcp::endpoint&) {
          if (ec) return Failed(done, "connect", ec);
          if constexpr (kTls) {
            BoundStage("tls handshake");
            ws_->next_layer().async_handshake(asio::ssl::stream_base::client, [this, target, done](beast::error_code ec) {
              if (ec) return Failed(done, "tls handshake", ec);
              Upgrade(target, done);
            });
          } else {
            Upgrade(target, done);
          }
        });
  }

  void Upgrade(const Target& target, StatusDone done) {
    BoundStage("handshake");
    ws_->async_handshake(response_, target.host_header, target.path, [this, done](beast::error_code ec) {
      if (ec == websocket::error::upgrade_declined) {
        Teardown();
        return done->Set(Fail("handshake refused: status " + std::to_string(response_.result_int())));
      }
      // Torn without an error: the bound ran out as the answer came.
      if (ec || torn_) return Failed(done, "handshake", ec);
      // Left armed, the bound would tear down the open connection when it ran out.
      stageTimer_.cancel();
      done->Set(Ok());
    });
  }

  // Arms the bound of the dial stage now starting; once it runs out, the
  // connection is torn down and the dial fails as timed out in that stage.
  void BoundStage(std::string_view stage) {
    // Moving the expiry cancels a wait still pending from the stage before, whose handler then
    // gets an error and does nothing.
    stageTimer_.expires_after(stageTimeout_);
    stageTimer_.async_wait([this, stage](beast::error_code ec) {
      if (ec || torn_) return;
      // A view is enough because the stages are passed as string literals. It is set before
      // Teardown so that Failed, reached through the aborted operation, can tell a timeout from
      // other ends.
      timedOutStage_ = stage;
      Teardown();
    });
  }

  void Failed(const StatusDone& done, std::string_view step, const beast::error_code& ec) {
    // Read before Teardown, which sets torn_ itself; afterwards a network error would look like a
    // closed connection.
    const bool torn = torn_;
    Teardown();
    if (timedOutStage_) return done->Set(Fail(Wrap(ErrDialTimeout, *timedOutStage_)));
    done->Set(Fail(torn ? ErrConnClosed : Wrap(FromCode(ec), step)));
  }

  void StartRead(ReadDone done) {
    if (torn_) return done->Set(Fail(ErrConnClosed));
    ws_->async_read(buffer_, [this, done](beast::error_code ec, std::size_t) {
      if (!ec) {
        std::string text = beast::buffers_to_string(buffer_.data());
        // Beast appends to the buffer, so without this the next message would start with the text
        // of this one.
        buffer_.consume(buffer_.size());
        return done->Set(std::move(text));
      }
      // Beast has already sent the 1009 close for a message over the limit.
      Error error = ec == websocket::error::message_too_big ? ErrMessageTooBig
                    : ec == beast::error::timeout              ? ErrIdle
                    : ec == websocket::error::closed || torn_ ? closedError()
                                                              : FromCode(ec);
      // Comes after the error is chosen, because that choice depends on whether torn_ was already
      // set.
      Teardown();
      done->Set(Fail(std::move(error)));
    });
  }

  // ErrConnClosed, naming the peer's close status when it sent one.
  Error closedError() const {
    const auto& reason = ws_->reason();
    if (reason.code == websocket::close_code::none) return ErrConnClosed;
    return ErrConnClosed.Retexted("connection closed: status " + std::to_string(static_cast<unsigned>(reason.code)) +
                                  (reason.reason.empty() ? "" : " " + std::string(reason.reason.c_str())));
  }

  void Enqueue(std::string text, StatusDone done) {
    if (closing_ || torn_) return done->Set(Fail(ErrConnClosed));
    outbox_.push_back({std::move(text), std::move(done)});
    // While a write is pending its handler picks up the queue, so at most one async_write is
    // outstanding.
    if (!writing_) WriteNext();
  }

  void WriteNext() {
    writing_ = true;
    ws_->text(true);
    // Beast refers to the text without copying it, so the message stays at the front until the
    // handler runs. Adding to the back of a deque leaves references to it valid.
    ws_->async_write(asio::buffer(outbox_.front().text), [this](beast::error_code ec, std::size_t) {
      writing_ = false;
      Outgoing sent = std::move(outbox_.front());
      outbox_.pop_front();
      sent.done->Set(ec ? Fail(torn_ ? ErrConnClosed : FromCode(ec)) : Ok());
      if (ec || torn_) return Teardown();
      if (pendingClose_) return SendClose();
      if (!outbox_.empty()) WriteNext();
    });
  }

  void BeginClose(std::uint16_t code, const std::string& reason) {
    // The first close decides the code and reason; from then on Enqueue refuses new messages.
    if (closing_) return;
    closing_ = true;
    FailQueued();
    pendingClose_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
    if (!writing_) SendClose();
  }

  void SendClose() {
    const websocket::close_reason reason = *pendingClose_;
    pendingClose_.reset();
    closeTimer_.expires_after(kCloseGrace);
    closeTimer_.async_wait([this](beast::error_code ec) {
      // A peer that does not answer is cut off after 2 s: Teardown closes the socket and releases
      // the callers in Close.
      if (!ec) Teardown();
    });
    ws_->async_close(reason, [this](beast::error_code) { Teardown(); });
  }

  // Fails the messages not yet being written.
  void FailQueued() {
    // The front message is kept while it is being written, because Beast still reads its text, and
    // its own handler completes it. With three queued and a write running, two are failed here.
    const std::size_t keep = writing_ ? 1 : 0;
    while (outbox_.size() > keep) {
      outbox_.back().done->Set(Fail(ErrConnClosed));
      outbox_.pop_back();
    }
  }

  // Ends the connection at once; every pending operation completes with an
  // error. Runs on the connection's thread only.
  void Teardown() {
    if (torn_) return;
    torn_ = true;
    closing_ = true;
    resolver_.cancel();
    stageTimer_.cancel();
    closeTimer_.cancel();
    // Empty when the TLS setup failed before the stream was made.
    if (ws_) {
      beast::error_code ignored;
      auto& socket = beast::get_lowest_layer(*ws_).socket();
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      socket.close(ignored);
    }
    FailQueued();
    for (auto& waiter : closeWaiters_) waiter->Set(Ok());
    closeWaiters_.clear();
  }

  // Declared first so that it is destroyed last: the resolver, timers and stream must go before
  // their io_context.
  asio::io_context ioc_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  tcp::resolver resolver_;
  asio::steady_timer stageTimer_;
  std::chrono::milliseconds stageTimeout_{};
  std::optional<std::string_view> timedOutStage_;
  asio::steady_timer closeTimer_;
  std::optional<asio::ssl::context> ssl_;
  std::optional<Stream> ws_;
  websocket::response_type response_;
  beast::flat_buffer buffer_;
  std::deque<Outgoing> outbox_;
  std::optional<websocket::close_reason> pendingClose_;
  std::vector<StatusDone> closeWaiters_;
  bool writing_ = false;
  bool closing_ = false;
  bool torn_ = false;
  std::thread thread_;
};

}  // namespace

Conn::Conn(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Conn::~Conn() = default;

Result<std::unique_ptr<Conn>> Conn::Dial(const Context& ctx, std::string_view url, const DialOptions& options) {
  auto target = ParseTarget(url);
  if (!target) return Fail(target.error());
  std::unique_ptr<Impl> impl;
  if (target->tls) {
    impl = std::make_unique<Session<TlsStream>>();
  } else {
    impl = std::make_unique<Session<PlainStream>>();
  }
  // On failure impl is destroyed on return, which tears down the socket and joins the thread.
  if (auto opened = impl->Open(ctx, *target, options); !opened) return Fail(opened.error());
  return std::unique_ptr<Conn>(new Conn(std::move(impl)));
}

Result<std::string> Conn::Read(const Context& ctx) { return impl_->Read(ctx); }
Status Conn::Write(const Context& ctx, std::string text) { return impl_->Write(ctx, std::move(text)); }
void Conn::Close(std::uint16_t code, std::string_view reason) { impl_->Close(code, reason); }

}  // namespace qb::wsx
