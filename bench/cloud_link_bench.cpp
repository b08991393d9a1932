// The cloud link's two hot paths, each beside its floor in the same run:
// the module's health check (asked by the window on every frame) beside
// reading one atomic value, and a pushed print job's way from the backend's
// frame to the bus event (read, decode, dispatch, parse, acknowledge,
// publish) beside a plain Beast echo round trip over loopback.

#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <thread>

#include "bench/ratio_reporter.h"
#include "internal/clock/real_clock.h"
#include "internal/config/file_provider.h"
#include "internal/events/bus.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/ws/ws_client.h"
#include "internal/modules/connect/ws/ws_dispatch.h"
#include "internal/modules/print/cloud/cloud_job.h"
#include "internal/platform/key_store.h"
#include "internal/protect/protector.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using qb::Context;

// A migrated database in a folder of its own.
struct Database {
  // Members are destroyed in reverse order, so this handle on the store is released before the
  // folder under it is removed.
  qb::testsupport::TempDir dir;
  std::shared_ptr<qb::store::SQLiteStore> db;

  Database() {
    db = std::move(*qb::store::Open(dir.File("brenk.db"), qb::logging::Discard()));
    (void)qb::store::RunMigrations(Context::Background(), db->DB(), qb::logging::Discard());
  }
};

// The expiry is counted from the call, so the token stays valid for a day, far past the end of a
// run.
qb::connect::AuthCredentials Credentials() {
  return {.DeviceID = "dev-1", .StoreID = "42", .AccessToken = "a", .RefreshToken = "r",
          .ExpiresAt = std::chrono::system_clock::now() + 24h};
}

// Counts the events published, for the push benchmark to wait on; a pushed
// job is acknowledged at once, as the job's taker does once it holds it.
class CountingBus final : public qb::events::Bus {
 public:
  // The acknowledgement is sent before the count goes up, so a thread that sees the new count
  // knows SendJobAck has already returned. Events of another type are accepted and left uncounted.
  qb::Status Publish(const Context& ctx, qb::events::Event event) override {
    if (event.Type == "connect.job.received") {
      if (acknowledger) (void)acknowledger->SendJobAck(ctx, event.As<qb::print::CloudJob>()->ID);
      // The release pairs with the acquire loads in BM_PushToBusEvent, and one notification is
      // enough because only the benchmark's thread waits on the count.
      published.fetch_add(1, std::memory_order_release);
      published.notify_one();
    }
    return qb::Ok();
  }
  qb::Status Start() override { return qb::Ok(); }
  void Stop() override {}
  qb::events::UnsubscribeFunc Subscribe(std::string, qb::events::Handler) override { return [] {}; }

  std::atomic<int> published{0};
  // Not owned. It stays null in the health check; the push benchmark sets it after building the
  // client, since the client itself needs the bus first.
  qb::print::JobAcknowledger* acknowledger = nullptr;
};

std::atomic<int> g_value{1};

void BM_AtomicRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g_value.load(std::memory_order_acquire));
}

// Opening the database, Init and saving the credentials all happen before the loop, so only
// HealthCheck is timed. The module is given credentials but is not started here.
void BM_HealthCheck(benchmark::State& state) {
  Database database;
  auto module = qb::connect::NewModule({.Keys = qb::platform::NewFileKeyStore(database.dir.path() / "keys")});
  qb::core::ModuleDeps deps{.Store = database.db,
                            .EventBus = std::make_shared<CountingBus>(),
                            .Config = qb::config::NewProvider({{"connect.base_url", "http://127.0.0.1:9"}}, "")
                                          ->Sub("connect"),
                            .Logger = qb::logging::Discard()};
  (void)module->Init(Context::Background(), deps);
  (void)module->AuthStore()->Save(Context::Background(), Credentials());
  for (auto _ : state) benchmark::DoNotOptimize(module->HealthCheck());
}

// The backend's side is a plain Beast socket on this thread, as in the echo
// benchmark: each pushed job comes back as its acknowledgement, read before
// the next push.
void BM_PushToBusEvent(benchmark::State& state) {
  Database database;
  asio::io_context server_io;
  // Port 0 lets the system pick a free port, which the client's URL then reads back from the
  // acceptor. The acceptor already listens here, so a connection made before accept() is called
  // waits in its queue.
  tcp::acceptor acceptor(server_io, {asio::ip::make_address("127.0.0.1"), 0});
  auto keys = std::make_shared<qb::protect::Protector>(
      qb::platform::NewFileKeyStore(database.dir.path() / "keys"), "device-credentials");
  auto clock = std::make_shared<qb::clock::RealClock>();
  auto auth = std::make_shared<qb::connect::AuthStore>(database.db, keys, clock);
  (void)auth->Save(Context::Background(), Credentials());
  auto bus = std::make_shared<CountingBus>();
  qb::connect::WSClient ws("http://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()), auth, bus,
                           qb::logging::Discard(), "1.2.3", clock);
  // Set before the client's thread starts, so no job can reach the bus without an acknowledger and
  // the plain pointer is never written while another thread reads it.
  bus->acknowledger = &ws;
  qb::connect::MessageDispatch dispatch(bus, qb::logging::Discard(), {});
  ws.SetMessageHandler([&dispatch](const qb::Context& conn_ctx, const qb::connect::WSMessage& message) {
    dispatch.Handle(conn_ctx, message);
  });
  auto [ctx, cancel] = qb::WithCancel(Context::Background());
  // Declared after the client, the dispatch and the bus, so the jthread joins before any of them
  // is destroyed. The lambda keeps its own copy of the context.
  std::jthread run([&ws, ctx = ctx] { ws.Run(ctx); });
  // Blocks until the client connects, and the next call answers its WebSocket handshake, so
  // connecting is not part of the timed loop.
  websocket::stream<tcp::socket> backend(acceptor.accept());
  backend.accept();
  backend.text(true);

  const std::string frame = R"({"type":"job.new","job":{"id":"job-1","kind":"customer_receipt","payload":{}}})";
  beast::flat_buffer ack;
  int expected = 0;
  for (auto _ : state) {
    backend.write(asio::buffer(frame));
    ++expected;
    // With the first push expected is 1: a count still at 0 makes the thread sleep in wait(0), and
    // the rise to 1 ends the loop. If the event lands between the load and the wait, the wait
    // returns at once because the value is no longer the one seen.
    for (int seen = bus->published.load(std::memory_order_acquire); seen < expected;
         seen = bus->published.load(std::memory_order_acquire)) {
      bus->published.wait(seen, std::memory_order_acquire);
    }
    // Taking the acknowledgement off the socket keeps pushes and replies in step. Beast appends
    // each message to the buffer, so it is emptied before the next read.
    backend.read(ack);
    ack.consume(ack.size());
  }
  // The run thread is joined when this function returns, so Run has to be told to end first.
  // Closing the socket also ends the connection from the backend's side, and the error code keeps
  // a failed close from throwing.
  cancel();
  beast::error_code ignored;
  backend.next_layer().close(ignored);
}

void BM_BeastEchoRoundTrip(benchmark::State& state) {
  asio::io_context server_io;
  tcp::acceptor acceptor(server_io, {asio::ip::make_address("127.0.0.1"), 0});
  // The echo peer has its own thread, so a round trip crosses between two threads as a pushed job
  // does. It loops until a read or write fails.
  std::jthread echo([&] {
    websocket::stream<tcp::socket> ws(acceptor.accept());
    ws.accept();
    beast::flat_buffer buffer;
    beast::error_code ec;
    for (;;) {
      ws.read(buffer, ec);
      if (ec) return;
      ws.text(true);
      ws.write(buffer.data(), ec);
      if (ec) return;
      buffer.consume(buffer.size());
    }
  });
  asio::io_context client_io;
  websocket::stream<tcp::socket> client(client_io);
  client.next_layer().connect(acceptor.local_endpoint());
  client.handshake("127.0.0.1", "/");
  // The same text as the push benchmark sends, so both carry a payload of equal size.
  const std::string frame = R"({"type":"job.new","job":{"id":"job-1","kind":"customer_receipt","payload":{}}})";
  beast::flat_buffer buffer;
  for (auto _ : state) {
    client.write(asio::buffer(frame));
    client.read(buffer);
    buffer.consume(buffer.size());
  }
  // The close makes the echo thread's read return an error, which ends its loop and lets the
  // jthread join.
  client.close(websocket::close_code::normal);
}

BENCHMARK(BM_AtomicRead);
BENCHMARK(BM_HealthCheck);
// Part of the work runs on another thread while this one waits, so wall time is measured rather
// than this thread's CPU time. It also adds "/real_time" to the reported name, which the pairs in
// main must spell out.
BENCHMARK(BM_BeastEchoRoundTrip)->UseRealTime();
BENCHMARK(BM_PushToBusEvent)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Each entry names the measured benchmark, then its floor, then the label of their ratio. A
  // renamed benchmark must be renamed here too.
  return qb::bench::RunWithRatio(
      argc, argv,
      qb::bench::RatioReporter({{"BM_HealthCheck", "BM_AtomicRead", "health check / atomic read"},
                                {"BM_PushToBusEvent/real_time", "BM_BeastEchoRoundTrip/real_time",
                                 "push to bus event / Beast echo round trip"}}));
}
