// qb-fake-backend: the fake backend as a program, for shell end-to-end tests.
//
//   qb-fake-backend --script FILE --port-file FILE [--log FILE] [--port N]
//                   [--tls-cert PEM --tls-key PEM] [--resume true]
//
// Serves the script (see fake_backend_script.h) on 127.0.0.1, writes the port
// to the port file once it listens, and logs every request, opened socket,
// received frame and closed socket as one JSON object per line (standard
// output without --log). Each request to an idempotent route is followed by
// a line of kind "idempotent" with its key, "arrival" ("first" or "repeat"),
// the status and body answered (0 and empty when dropped before the request
// was taken) and "dropped" when the connection closed instead. A request
// answered by a spell (spells.h) has no such line. With
// --resume, the idempotent lines the log already holds are taken first, so
// that a fake stopped and started again on its port and log (a backend that
// was down) keeps answering the keys it accepted.
// Runs until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/fakes/fake_backend_script.h"
#include "tests/fakes/http_fake.h"

namespace {

using nlohmann::json;
using qb::fakes::HttpFake;
using qb::fakes::RecordedRequest;

struct Options {
  std::string script, port_file, log, tls_cert, tls_key;
  std::uint16_t port = 0;
  bool resume = false;
};

bool ParseArgs(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--script") options.script = value;
    else if (flag == "--port-file") options.port_file = value;
    else if (flag == "--log") options.log = value;
    else if (flag == "--tls-cert") options.tls_cert = value;
    else if (flag == "--tls-key") options.tls_key = value;
    else if (flag == "--port") options.port = static_cast<std::uint16_t>(std::stoi(value));
    else if (flag == "--resume") options.resume = value == "true";
    else return false;
  }
  return argc % 2 == 1 && !options.script.empty() && !options.port_file.empty() &&
         options.tls_cert.empty() == options.tls_key.empty() && (!options.resume || !options.log.empty());
}

// Lines from the server's thread, written whole and flushed, so that a script
// reading the log sees every line as soon as it happened.
class LineLog {
 public:
  explicit LineLog(const std::string& path) {
    if (!path.empty()) file_.open(path, std::ios::app);
  }
  bool Ok() const { return !file_.is_open() || file_.good(); }
  void Write(const json& line) {
    std::lock_guard lock(mu_);
    std::ostream& out = file_.is_open() ? static_cast<std::ostream&>(file_) : std::cout;
    out << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
  }

 private:
  std::mutex mu_;
  std::ofstream file_;
};

json RequestLine(const RecordedRequest& request) {
  json headers = json::object();
  for (const auto& [name, value] : request.headers) headers[name] = value;
  return {{"kind", "request"}, {"method", request.method}, {"path", request.path},   {"query", request.query},
          {"headers", headers}, {"body", request.body},    {"connection", request.connection}};
}

// The accepted arrivals of an earlier run's log, back into `keys`.
void Resume(const std::string& log, qb::fakes::IdempotencyLedger& keys) {
  std::ifstream in(log);
  for (std::string text; std::getline(in, text);) {
    const json line = json::parse(text, nullptr, false);
    if (!line.is_object() || line.value("kind", "") != "idempotent") continue;
    keys.Adopt({.path = line.value("path", ""),
                .key = line.value("key", ""),
                .repeat = line.value("arrival", "") == "repeat",
                .status = line.value("status", 0),
                .body = line.value("body", ""),
                .content_type = line.value("content_type", "")});
  }
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return in ? text.str() : "";
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArgs(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: qb-fake-backend --script FILE --port-file FILE [--log FILE] [--port N] "
                 "[--tls-cert PEM --tls-key PEM] [--resume true]\n");
    return 2;
  }
  const std::string script_text = ReadAll(options.script);
  if (script_text.empty()) {
    std::fprintf(stderr, "qb-fake-backend: cannot read %s\n", options.script.c_str());
    return 1;
  }
  // Before the log is opened to append.
  qb::fakes::IdempotencyLedger keys;
  if (options.resume) Resume(options.log, keys);
  LineLog log(options.log);
  if (!log.Ok()) {
    std::fprintf(stderr, "qb-fake-backend: cannot open %s\n", options.log.c_str());
    return 1;
  }

  // Signals are taken on this thread only: block them before the server's
  // thread starts, so that it inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::optional<qb::fakes::TlsFiles> tls;
  if (!options.tls_cert.empty()) tls = qb::fakes::TlsFiles{options.tls_cert, options.tls_key};
  // The ledger is made before the server, which answers through it until it is gone.
  auto server = HttpFake::Start(tls, options.port);
  keys.SetListener([&log](const qb::fakes::KeyedArrival& arrival) {
    log.Write({{"kind", "idempotent"},
               {"path", arrival.path},
               {"key", arrival.key},
               {"arrival", arrival.repeat ? "repeat" : "first"},
               {"status", arrival.status},
               {"body", arrival.body},
               {"content_type", arrival.content_type},
               {"dropped", arrival.dropped}});
  });
  auto sockets = qb::fakes::ApplyScript(script_text, *server, keys);
  if (!sockets) {
    std::fprintf(stderr, "qb-fake-backend: %s\n", sockets.error().c_str());
    return 1;
  }
  HttpFake* raw = server.get();
  // (socket, reaction) pairs already answered; touched on the server's thread only.
  std::set<std::pair<std::size_t, std::size_t>> answered;
  server->SetObserver({
      .request = [&log](const RecordedRequest& request) { log.Write(RequestLine(request)); },
      .socket_opened =
          [&log, &sockets, raw](std::size_t socket) {
            log.Write({{"kind", "socket"}, {"socket", socket}});
            auto found = sockets->find(raw->Handshake(socket).path);
            if (found == sockets->end()) return;
            for (const auto& frame : found->second.push) raw->Push(socket, frame);
            if (found->second.close_code) raw->Close(socket, *found->second.close_code, found->second.close_reason);
            if (found->second.silence) raw->Silence(socket);
          },
      .frame =
          [&log, &sockets, &answered, raw](std::size_t socket, const std::string& frame) {
            log.Write({{"kind", "frame"}, {"socket", socket}, {"data", frame}});
            auto found = sockets->find(raw->Handshake(socket).path);
            if (found == sockets->end()) return;
            const auto& reactions = found->second.on_frame;
            for (std::size_t i = 0; i < reactions.size(); ++i) {
              if (frame.find(reactions[i].contains) == std::string::npos) continue;
              if (!answered.insert({socket, i}).second) continue;
              for (const auto& push : reactions[i].push) raw->Push(socket, push);
            }
          },
      .socket_closed =
          [&log](std::size_t socket, const std::optional<qb::fakes::CloseFrame>& peer_close) {
            json line = {{"kind", "closed"}, {"socket", socket}};
            if (peer_close) line["peer_close"] = {{"code", peer_close->code}, {"reason", peer_close->reason}};
            log.Write(line);
          },
  });

  {
    const std::string temp = options.port_file + ".tmp";
    std::ofstream(temp) << server->Port() << '\n';
    std::rename(temp.c_str(), options.port_file.c_str());
  }
  int signal = 0;
  sigwait(&stop_signals, &signal);
  // Its thread reads the scripts and the answered set declared after it.
  server.reset();
  return 0;
}
