// A timed tool rather than a Google Benchmark: the local API under load.
//
// 1. 50 keep-alive clients, each on its own thread and connection, ask
//    GET /api/v1/health (over a real printer repository) as fast as they are
//    answered; then the same clients ask a minimal Beast server in this
//    binary that answers a fixed body on one I/O thread. Requests per second
//    and p99 latency of both, their ratios, and the clients refused (any
//    answer but 200, or none). Then the same with 200 clients.
// 2. 50 open event streams on jobs whose status never changes, for 10 s:
//    reads per second (the polls armed on the server's clock), the process's
//    threads and its CPU time.
//
//   local_api_bench [--seconds N]   (N: the length of each load run, 5 by default)

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal/clock/real_clock.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/httpserver/testing/raw_conn.h"
#include "internal/localapi/server.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/testing/receipts.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace http = boost::beast::http;
using SteadyClock = std::chrono::steady_clock;

constexpr int kClients = 50;
constexpr int kManyClients = 200;

// The baseline: one I/O thread answering every request with a fixed body.
class MinimalServer {
 public:
  // Port 0 lets the system pick a free port, which Port() reads back. The first accept is queued
  // before the thread starts, because run() returns at once when the context has no work.
  MinimalServer() : acceptor_(ioc_, {asio::ip::make_address("127.0.0.1"), 0}) {
    accept();
    thread_ = std::thread([this] { ioc_.run(); });
  }
  ~MinimalServer() {
    // Stopping comes before joining: an accept is normally pending, so run() would not return by
    // itself and the join would block.
    ioc_.stop();
    thread_.join();
  }
  std::uint16_t Port() const { return acceptor_.local_endpoint().port(); }

 private:
  // One client's connection, alternating between one read and one write. Each pending handler
  // holds a shared_ptr to it, so it lives as long as an operation is under way; on an error no new
  // one is queued, the last reference goes and the socket closes.
  struct Connection : std::enable_shared_from_this<Connection> {
    explicit Connection(asio::ip::tcp::socket s) : socket(std::move(s)) {}
    void Read() {
      // The message is cleared for the next parse, but the buffer is kept, since it may already
      // hold bytes that follow the previous request.
      request = {};
      http::async_read(socket, buffer, request, [self = shared_from_this()](boost::system::error_code error, std::size_t) {
        if (!error) self->Write();
      });
    }
    void Write() {
      response = {http::status::ok, 11};
      response.set(http::field::content_type, "application/json");
      response.body() = "{\"version\":\"1.2.3\",\"connected\":false,\"printer_count\":0}\n";
      response.keep_alive(request.keep_alive());
      // Sets Content-Length from the body, which ReadOk needs to find the end of the response.
      response.prepare_payload();
      http::async_write(socket, response, [self = shared_from_this()](boost::system::error_code error, std::size_t) {
        if (!error) self->Read();
      });
    }
    asio::ip::tcp::socket socket;
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::response<http::string_body> response;
  };

  void accept() {
    acceptor_.async_accept([this](boost::system::error_code error, asio::ip::tcp::socket socket) {
      if (error) return;
      std::make_shared<Connection>(std::move(socket))->Read();
      // Queues the next accept from within the handler, so one is outstanding at a time; after an
      // error the chain ends and no further client is taken.
      accept();
    });
  }

  // Declared before the acceptor, which is built on it, and so destroyed after it. The hint of 1
  // fits the single thread that calls run().
  asio::io_context ioc_{1};
  asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
};

// Reads one response with a Content-Length body from `fd`'s bytes; whether
// it was a 200.
bool ReadOk(int fd, std::string& pending) {
  char chunk[4096];
  while (true) {
    const std::size_t head_end = pending.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      const std::size_t length_at = pending.find("Content-Length: ");
      // A missing header gives npos, which is never below head_end, so the body counts as empty.
      // The 16 is the length of "Content-Length: ", and stoul stops at the line's end.
      const std::size_t length = length_at < head_end ? std::stoul(pending.substr(length_at + 16)) : 0;
      if (pending.size() >= head_end + 4 + length) {
        const bool ok = pending.starts_with("HTTP/1.1 200 ");
        // Removes just this response, head, blank line and body; bytes beyond it stay in `pending`
        // for the next call on the same connection.
        pending.erase(0, head_end + 4 + length);
        return ok;
      }
    }
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    // Zero means the peer closed the connection and a negative value an error; either way the
    // response is incomplete and counts as a failure.
    if (n <= 0) return false;
    pending.append(chunk, static_cast<std::size_t>(n));
  }
}

// Opens a blocking loopback connection. The caller owns the returned descriptor and closes it; -1
// means the connection failed.
int Connect(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct LoadResult {
  double perSecond = 0;
  double p99Micros = 0;
  std::size_t refused = 0;  // clients answered other than 200, or not at all
};

// Runs a closed loop: each client sends its next request only once the last is answered, so slower
// answers also lower the request rate. A client that fails stops for good, so it adds at most one
// to `refused`.
LoadResult Load(std::uint16_t port, int client_count, std::chrono::seconds length) {
  const std::string request = "GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // One slot per client, sized before the threads start, so each thread appends to its own vector
  // without a lock.
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(client_count));
  std::atomic<std::size_t> refused = 0;
  // The deadline is set before the clients connect, so connecting uses up part of the run. A
  // request sent just before it is still awaited and counted.
  const auto until = SteadyClock::now() + length;
  {
    // The enclosing block ends by joining these threads, so the latencies are complete and no
    // longer written when they are merged below.
    std::vector<std::jthread> clients;
    for (int i = 0; i < client_count; ++i) {
      clients.emplace_back([&, i] {
        const int fd = Connect(port);
        if (fd < 0) return (void)++refused;
        std::string pending;
        while (SteadyClock::now() < until) {
          const auto sent = SteadyClock::now();
          // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
          // that would end the process. A partial send counts as a failure too.
          if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()) ||
              !ReadOk(fd, pending)) {
            ++refused;
            break;
          }
          latencies[i].push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - sent).count());
        }
        ::close(fd);
      });
    }
  }
  std::vector<double> all;
  for (const auto& one : latencies) all.insert(all.end(), one.begin(), one.end());
  std::sort(all.begin(), all.end());
  LoadResult result;
  result.refused = refused;
  result.perSecond = static_cast<double>(all.size()) / static_cast<double>(length.count());
  // With 1000 samples this takes index 990 of the sorted list, so 990 samples come before it.
  // Without samples the value stays 0.
  if (!all.empty()) result.p99Micros = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  return result;
}

// The real clock, counting the timers armed on it.
class CountingClock final : public qb::clock::Clock {
 public:
  qb::clock::SystemTime Now() const override { return real_.Now(); }
  qb::clock::SteadyTime SteadyNow() const override { return real_.SteadyNow(); }
  qb::Status SleepUntil(const qb::Context& ctx, qb::clock::SteadyTime deadline) override {
    return real_.SleepUntil(ctx, deadline);
  }
  qb::clock::Timer AtFunc(qb::clock::SteadyTime deadline, qb::clock::Callback callback) override {
    // Only AtFunc counts; SleepUntil passes through uncounted. The counter is atomic because main
    // reads it while the server is running.
    ++armed;
    return real_.AtFunc(deadline, std::move(callback));
  }
  std::atomic<std::uint64_t> armed = 0;

 private:
  qb::clock::RealClock real_;
};

int Threads() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // Skips the 8 characters of "Threads:"; stoi ignores the blanks that follow. If the line is
    // not found, the result is -1.
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  }
  return -1;
}

// The machine's load, as /proc/loadavg gives it (a line).
std::string LoadAverage() {
  std::ifstream loadavg("/proc/loadavg");
  std::string line;
  std::getline(loadavg, line);
  return line + "\n";
}

// User plus system time of the whole process, all threads together, so it can grow faster than
// wall time. Only the difference between two calls is of use here.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qb;
  std::chrono::seconds length(5);
  // Taken only when the flag and its value are the sole arguments; otherwise the run keeps 5
  // seconds.
  if (argc == 3 && std::strcmp(argv[1], "--seconds") == 0) length = std::chrono::seconds(std::stoi(argv[2]));

  // Declared before the store that opens a file in it, so it is destroyed after main's own
  // reference to that store.
  testsupport::TempDir dir;
  std::shared_ptr<store::SQLiteStore> db = std::move(*store::Open(dir.File("brenk.db"), logging::Discard()));
  if (!store::RunMigrations(Context::Background(), db->DB(), logging::Discard())) return 1;
  // The repositories, the spooler and the server share this clock, so `armed` counts the AtFunc
  // timers of all of them; the stream part therefore works with a difference.
  CountingClock clock;
  auto printers = std::make_shared<print::PrinterRepo>(*db, clock);
  print::ReceiptJobRepo jobs(*db, clock);
  events::testing::RecordingBus bus;
  auto spooler = std::make_shared<print::ReceiptSpooler>(jobs, *printers, nullptr, nullptr, bus, logging::Discard(),
                                                         print::SpoolerConfig{}, print::DefaultReceiptConfig(), clock);
  auto api = localapi::NewServer({.Spooler = spooler,
                                  .Printers = printers,
                                  .Logger = logging::Discard(),
                                  .Cfg = {.Port = 0, .AllowedOrigins = {"http://localhost:*"}},
                                  .Version = "1.2.3"},
                                 clock);
  (void)api->Start(Context::Background());
  const std::string addr = api->Addr();
  if (addr.empty()) return 1;
  const auto api_port = static_cast<std::uint16_t>(std::stoi(addr.substr(addr.rfind(':') + 1)));

  MinimalServer minimal;
  std::printf("load average before: %s", LoadAverage().c_str());
  for (const int client_count : {kClients, kManyClients}) {
    // Load returns only after its clients have finished, so the two servers are loaded one after
    // the other and do not compete for the cores.
    const LoadResult ours = Load(api_port, client_count, length);
    const LoadResult base = Load(minimal.Port(), client_count, length);
    std::printf("%d keep-alive clients, %lld s each\n", client_count, static_cast<long long>(length.count()));
    std::printf("  local API /health   %10.0f req/s   p99 %8.0f us   refused %zu\n", ours.perSecond, ours.p99Micros,
                ours.refused);
    std::printf("  minimal Beast       %10.0f req/s   p99 %8.0f us   refused %zu\n", base.perSecond, base.p99Micros,
                base.refused);
    // Both ratios put the local API over the baseline, so throughput should be high and p99 low:
    // 35000 against 50000 req/s gives 0.70, just on target.
    std::printf("  throughput ratio %.2f (target >= 0.70), p99 ratio %.2f (target <= 3)\n",
                ours.perSecond / base.perSecond, ours.p99Micros / base.p99Micros);
  }
  std::printf("load average after: %s", LoadAverage().c_str());

  // Event streams on queued jobs that never change.
  std::vector<std::unique_ptr<httpserver::testing::RawConn>> streams;
  for (int i = 0; i < kClients; ++i) {
    // A different key for each pass, so that the submissions are not taken for repeats of one job.
    auto ids = spooler->Submit(Context::Background(), {.IdempotencyKey = "bench-" + std::to_string(i),
                                                       .Payload = print::testing::Receipt(),
                                                       .Source = "local"});
    if (!ids || ids->empty()) return 1;
    streams.push_back(std::make_unique<httpserver::testing::RawConn>(api_port));
    streams.back()->Send("GET /api/v1/print/jobs/" + ids->front() + "/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Taking the first event here keeps the opening of the streams out of the counted window.
    streams.back()->Receive(200ms);  // the first event
  }
  // Both starting values are read after the last stream is open, so the load runs and the
  // submissions are left out.
  const std::uint64_t armed_before = clock.armed;
  const double cpu_before = CpuSeconds();
  std::this_thread::sleep_for(10s);
  // The divisor must match the sleep above: 1000 timers armed in 10 s make 100 reads per second.
  const double reads = static_cast<double>(clock.armed - armed_before) / 10.0;
  std::printf("%d event streams on unchanging jobs, 10 s\n", kClients);
  // Two polls a second are expected of each stream, so 50 streams should give about 100.
  std::printf("  reads %.0f /s (expected %d)   threads %d   CPU %.3f s\n", reads, kClients * 2, Threads(),
              CpuSeconds() - cpu_before);
  // The streams are still open at this point, so the server is stopped with clients connected, and
  // a failed stop makes the exit code 1.
  return api->Stop(Context::Background()) ? 0 : 1;
}
