#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A scripted HTTP(S) server on 127.0.0.1 with an ephemeral port that records
// every request, for tests of code that talks to a web service.
namespace qb::fakes {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // the raw query, without "?"
  HeaderList headers;
  std::string body;

  // The first header of that name (case-insensitive), or nothing.
  std::optional<std::string> Header(std::string_view name) const;
};

struct Reply {
  int status = 200;
  HeaderList headers{};
  std::string body{};
  std::string content_type = "text/plain";
  // Waited before answering; cut short when the server stops.
  std::chrono::milliseconds delay{0};
};

using Responder = std::function<Reply(const RecordedRequest&)>;

struct TlsFiles {
  std::string cert_file;  // PEM
  std::string key_file;   // PEM
};

class HttpFake {
 public:
  // Listens on 127.0.0.1 (HTTPS when `tls` is given); aborts the test binary
  // when it cannot, since no test can go on without it.
  static std::unique_ptr<HttpFake> Start(std::optional<TlsFiles> tls = std::nullopt);
  ~HttpFake();
  HttpFake(const HttpFake&) = delete;
  HttpFake& operator=(const HttpFake&) = delete;

  int Port() const;
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
  std::string BaseUrl() const;

  // Answers requests for method and path; a later call for the same pair
  // replaces the earlier one. Requests nobody answers get 404.
  void On(std::string method, std::string path, Responder responder);
  // Answers with the replies in turn, repeating the last one.
  void Script(std::string method, std::string path, std::vector<Reply> replies);

  // Every request so far, in order of arrival (recorded before any delay).
  std::vector<RecordedRequest> Requests() const;
  // Blocks until at least `count` requests have arrived; false at the timeout.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  class Impl;
  explicit HttpFake(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qb::fakes
