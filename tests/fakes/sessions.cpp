/*
 * Runs the fake server's connections on Asio's asynchronous calls. The Acceptor takes each TCP
 * connection and starts an HttpSession on it, over TLS when certificate files were given. The
 * HttpSession reads one request at a time, asks the Recorder for the reply and writes, delays or
 * drops it. An accepted upgrade moves the stream into a SocketSession, which logs frames and lets
 * the test send, close or fall silent. Pending handlers hold shared pointers to their session, so
 * a session lasts as long as it has work outstanding.
 */
#include "tests/fakes/sessions.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>
#include <limits>
#include <type_traits>

namespace qb::fakes::detail {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using HttpRequest = http::request<http::string_body>;
using HttpResponse = http::response<http::string_body>;

RecordedRequest ToRecorded(const HttpRequest& request, std::uint64_t connection) {
  RecordedRequest recorded;
  recorded.method = std::string(request.method_string());
  std::string target(request.target());
  auto question = target.find('?');
  // "/a?b=1" gives the path "/a" and the query "b=1"; without a question mark the end is npos and
  // the whole target is the path.
  recorded.path = target.substr(0, question);
  if (question != std::string::npos) recorded.query = target.substr(question + 1);
  for (const auto& field : request) recorded.headers.emplace_back(field.name_string(), field.value());
  recorded.body = request.body();
  recorded.connection = connection;
  return recorded;
}

HttpResponse ToResponse(const Reply& reply, const HttpRequest& request, bool keep_alive) {
  const unsigned version = request.version();
  HttpResponse response;
  response.version(version);
  response.result(static_cast<unsigned>(reply.status));
  response.keep_alive(keep_alive);
  response.set(http::field::content_type, reply.content_type);
  // A scripted type or connection header replaces the default one.
  for (const auto& [name, value] : reply.headers) {
    if (beast::iequals(name, "Content-Type") || beast::iequals(name, "Connection")) {
      response.set(name, value);
    } else {
      // Inserting keeps repeated names, so two scripted Set-Cookie headers both go out.
      response.insert(name, value);
    }
  }
  // These statuses carry no body on the wire.
  const bool bodiless = reply.status / 100 == 1 || reply.status == 204 || reply.status == 304;
  if (!bodiless) response.body() = reply.body;
  // Sets the length header from the body, so it has to come after the body is filled and before a
  // HEAD reply's body is cleared.
  response.prepare_payload();
  // A reply to HEAD announces the body's length but carries none.
  if (request.method() == http::verb::head) response.body().clear();
  return response;
}

// One WebSocket after the upgrade. Send, Silence and Close may be called from the test's threads,
// so they post their work to the stream's executor, where the reads and writes complete too. The
// Recorder gets only a weak pointer to the session, so the log does not keep a finished one alive.
template <class Stream>
class SocketSession final : public SocketPeer, public std::enable_shared_from_this<SocketSession<Stream>> {
 public:
  SocketSession(Stream&& stream, Recorder& recorder)
      : ws_(std::move(stream)), recorder_(recorder), hold_(ws_.get_executor()) {}

  void Accept(HttpRequest request, RecordedRequest handshake) {
    request_ = std::move(request);
    ws_.async_accept(request_, [self = this->shared_from_this(), handshake](beast::error_code ec) {
      if (ec) return;
      // Logged only once the handshake has succeeded. The number has to be set before the callback
      // and the first read, which both report under it.
      self->index_ = self->recorder_.Opened(handshake, self);
      // The stream owns the callback, so it holds no reference to the
      // session; it runs only inside the session's own reads.
      self->ws_.control_callback([session = self.get()](websocket::frame_type kind, beast::string_view) {
        if (kind == websocket::frame_type::ping) session->recorder_.Pinged(session->index_);
      });
      self->Read();
    });
  }

  void Send(std::string text) override {
    asio::post(ws_.get_executor(), [self = this->shared_from_this(), text = std::move(text)]() mutable {
      if (self->closing_) return;
      self->outbox_.push_back(std::move(text));
      // A size of 1 means the queue was empty and no write is running. Beast allows one write at a
      // time, so a second text waits until the first one's completion calls WriteNext.
      if (self->outbox_.size() == 1) self->WriteNext();
    });
  }

  void Silence() override {
    asio::post(ws_.get_executor(), [self = this->shared_from_this()] {
      if (self->closing_) return;
      self->closing_ = true;
      // Set before the cancel below, so that the ended read returns without calling Closed and the
      // log still shows the socket as open.
      self->silent_ = true;
      // The session lives on in this wait, which only the server's end
      // cuts short; the read gives up, so no ping is answered.
      self->hold_.expires_at(asio::steady_timer::time_point::max());
      self->hold_.async_wait([self](beast::error_code) {});
      // A cancel alone misses a read that is between its steps (writing the
      // answer to a ping), which then reads on. Shut for reading, the socket
      // ends any read to come, and the peer is told nothing.
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().shutdown(asio::ip::tcp::socket::shutdown_receive, ignored);
      beast::get_lowest_layer(self->ws_).cancel();
    });
  }

  void Close(std::uint16_t code, std::string reason) override {
    asio::post(ws_.get_executor(), [self = this->shared_from_this(), code, reason = std::move(reason)] {
      // A failed read sets the flag as well, so closing a socket that has already ended does
      // nothing.
      if (self->closing_) return;
      self->closing_ = true;
      self->ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), reason),
                            [self](beast::error_code) { self->recorder_.Closed(self->index_); });
    });
  }

 private:
  void Read() {
    ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      if (self->silent_) return;
      if (ec) {
        self->closing_ = true;
        std::optional<CloseFrame> peer_close;
        // Only a finished close handshake has a close frame to report; a connection that just
        // breaks is logged as closed without one.
        if (ec == websocket::error::closed) {
          peer_close = CloseFrame{.code = static_cast<std::uint16_t>(self->ws_.reason().code),
                                  .reason = std::string(self->ws_.reason().reason.c_str())};
        }
        self->recorder_.Closed(self->index_, std::move(peer_close));
        return;
      }
      self->recorder_.Received(self->index_, beast::buffers_to_string(self->buffer_.data()));
      // Without this the next message would be appended to the one just logged.
      self->buffer_.consume(self->buffer_.size());
      self->Read();
    });
  }

  void WriteNext() {
    ws_.text(true);
    // The buffer only points at the front string, which therefore stays in the queue until the
    // write completes. Adding to the back of a deque does not move it.
    ws_.async_write(asio::buffer(outbox_.front()), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      self->outbox_.pop_front();
      if (!self->outbox_.empty()) self->WriteNext();
    });
  }

  // Declared before the timer, which takes its executor from this stream when constructed.
  websocket::stream<Stream> ws_;
  Recorder& recorder_;
  HttpRequest request_;
  beast::flat_buffer buffer_;
  std::deque<std::string> outbox_;
  asio::steady_timer hold_;
  std::size_t index_ = 0;
  bool closing_ = false;
  bool silent_ = false;
};

// One HTTP connection, plain or TLS. Its requests are handled strictly in turn: the next read
// starts only after the last reply is written, so the request and response members serve one
// exchange at a time. All requests on it are logged under the same connection number.
template <class Stream>
class HttpSession final : public std::enable_shared_from_this<HttpSession<Stream>> {
 public:
  HttpSession(Stream&& stream, Recorder& recorder)
      : stream_(std::move(stream)),
        recorder_(recorder),
        timer_(stream_.get_executor()),
        connection_(recorder.NextConnection()) {}

  void Start() {
    // Chosen at compile time, since a plain stream has no TLS handshake to call. When the
    // handshake fails no read is started, and the session ends with nothing logged.
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      stream_.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
        if (!ec) self->Read();
      });
    } else {
      Read();
    }
  }

 private:
  void Read() {
    // A Beast parser takes a single message, so each request gets a new one. The buffer is kept,
    // as it may already hold the start of the next request.
    parser_.emplace();
    // Lifts Beast's default limit, which would fail the read of a large upload.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec) return;  // the peer went away, or sent what is not HTTP
    request_ = parser_->release();
    RecordedRequest recorded = ToRecorded(request_, connection_);
    if (websocket::is_upgrade(request_)) {
      if (auto refusal = recorder_.Upgrade(recorded)) {
        // A refused upgrade closes the connection after the reply, whatever the client asked for.
        Respond(*refusal, false);
        return;
      }
      // The stream is moved away here, so this session must not touch it again; it starts no
      // further work and ends when the handler returns.
      auto socket = std::make_shared<SocketSession<Stream>>(std::move(stream_), recorder_);
      socket->Accept(std::move(request_), std::move(recorded));
      return;
    }
    Reply reply = recorder_.Answer(recorded);
    const bool keep_alive = request_.keep_alive();
    if (reply.delay.count() <= 0) {
      Finish(reply, keep_alive);
      return;
    }
    // A timer rather than a sleep, so other connections are served while this reply waits.
    timer_.expires_after(reply.delay);
    timer_.async_wait([self = this->shared_from_this(), reply = std::move(reply), keep_alive](beast::error_code ec) {
      if (!ec) self->Finish(reply, keep_alive);
    });
  }

  void Finish(const Reply& reply, bool keep_alive) {
    // The request is logged and its responder has run by now, so the client loses the reply but
    // not the effect.
    if (reply.drop) {
      Drop();
    } else {
      Respond(reply, keep_alive);
    }
  }

  void Respond(const Reply& reply, bool keep_alive) {
    // Kept in a member because the write refers to it until it completes.
    response_ = ToResponse(reply, request_, keep_alive);
    // Read back because a scripted header may have changed it: with "Connection: close" the
    // connection ends even if the client asked to keep it.
    keep_alive = response_.keep_alive();
    http::async_write(stream_, response_,
                      [self = this->shared_from_this(), keep_alive](beast::error_code ec, std::size_t) {
                        if (ec) return;
                        if (keep_alive) {
                          self->Read();
                        } else {
                          self->Drop();
                        }
                      });
  }

  void Drop() {
    beast::error_code ignored;
    // Works on the TCP socket below any TLS layer, so a TLS peer gets no closing alert.
    auto& socket = beast::get_lowest_layer(stream_).socket();
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
  }

  Stream stream_;
  Recorder& recorder_;
  asio::steady_timer timer_;
  std::uint64_t connection_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  HttpRequest request_;
  HttpResponse response_;
};

// The listening socket and its accept loop. The pending accept holds a shared pointer to it, so
// the loop keeps itself going between connections.
class Acceptor final : public std::enable_shared_from_this<Acceptor> {
 public:
  Acceptor(IoContext& ioc, Recorder& recorder) : acceptor_(ioc), recorder_(recorder) {}

  // Returns an empty text on success, otherwise the reason. The certificate and key are loaded
  // first, so a bad file fails before the port is taken.
  std::string Open(const std::optional<TlsFiles>& tls, std::uint16_t port) {
    try {
      if (tls) {
        ssl_.emplace(asio::ssl::context::tls_server);
        ssl_->use_certificate_chain_file(tls->cert_file);
        ssl_->use_private_key_file(tls->key_file, asio::ssl::context::pem);
      }
      tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
      acceptor_.open(endpoint.protocol());
      // Has to be set before the bind; it lets a fixed port be taken again soon after an earlier
      // server on it has gone.
      acceptor_.set_option(asio::socket_base::reuse_address(true));
      acceptor_.bind(endpoint);
      acceptor_.listen();
    } catch (const boost::system::system_error& e) {
      return tls ? std::string("cannot listen with TLS (certificate or key unreadable?): ") + e.what()
                 : std::string("cannot bind 127.0.0.1: ") + e.what();
    }
    return "";
  }

  // With port 0 the system picks the number at bind time, so this is meaningful only after Open
  // has succeeded.
  int Port() const { return acceptor_.local_endpoint().port(); }

  void Accept() {
    acceptor_.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
      // Cancelling ends the loop; after another error that connection is skipped and the loop goes
      // on.
      if (ec == asio::error::operation_aborted) return;
      if (!ec) self->Serve(std::move(socket));
      self->Accept();
    });
  }

 private:
  void Serve(tcp::socket socket) {
    if (ssl_) {
      std::make_shared<HttpSession<TlsStream>>(TlsStream(std::move(socket), *ssl_), recorder_)->Start();
    } else {
      std::make_shared<HttpSession<PlainStream>>(PlainStream(std::move(socket)), recorder_)->Start();
    }
  }

  tcp::acceptor acceptor_;
  std::optional<asio::ssl::context> ssl_;
  Recorder& recorder_;
};

}  // namespace

std::expected<Listener, std::string> Listen(IoContext& ioc, const std::optional<TlsFiles>& tls, std::uint16_t port,
                                            Recorder& recorder) {
  auto acceptor = std::make_shared<Acceptor>(ioc, recorder);
  if (auto why = acceptor->Open(tls, port); !why.empty()) return std::unexpected(why);
  // The accept completes only when the io_context runs, but clients can connect already, as the
  // system queues them once the socket listens.
  acceptor->Accept();
  return Listener{.port = acceptor->Port(), .tls = tls.has_value(), .acceptor = acceptor};
}

}  // namespace qb::fakes::detail
