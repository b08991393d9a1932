#pragma once

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <expected>

#include <memory>
#include <optional>
#include <string>

#include "tests/fakes/http_fake.h"
#include "tests/fakes/recorder.h"

// The wire side of the fake server: the listener and its HTTP and WebSocket
// sessions (Boost.Beast), all run on one io_context thread.
namespace qb::fakes::detail {

using IoContext = boost::asio::io_context;

struct Listener {
  int port = 0;
  bool tls = false;
  std::shared_ptr<void> acceptor;  // keeps the accept loop's state alive
};

// Binds 127.0.0.1:`port` (0 for an ephemeral one) and queues the accept loop
// on `ioc`; the text says why when it cannot.
std::expected<Listener, std::string> Listen(IoContext& ioc, const std::optional<TlsFiles>& tls, std::uint16_t port,
                                            Recorder& recorder);

}  // namespace qb::fakes::detail
