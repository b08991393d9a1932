#include "tests/fakes/http_fake.h"

#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace qb::fakes {

std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(),
                   [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); })) {
      return value;
    }
  }
  return std::nullopt;
}

class HttpFake::Impl {
 public:
  explicit Impl(const std::optional<TlsFiles>& tls) : tls_(tls.has_value()) {
    if (tls) {
      server_ = std::make_unique<httplib::SSLServer>(tls->cert_file.c_str(), tls->key_file.c_str());
    } else {
      server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) Die("cannot set up the server (certificate or key unreadable?)");
    // One request per connection: stopping never waits on an idle keep-alive.
    server_->set_keep_alive_max_count(1);
    // Every route goes through Dispatch; the pattern only has to match all.
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
      Dispatch(request, response);
    };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Patch(".*", handler);
    server_->Delete(".*", handler);
    server_->Options(".*", handler);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) Die("cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so wait for it.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~Impl() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    changed_.notify_all();
    server_->stop();
    thread_.join();
  }

  int Port() const { return port_; }
  bool Tls() const { return tls_; }

  void On(std::string method, std::string path, Responder responder) {
    std::lock_guard lock(mu_);
    routes_[{std::move(method), std::move(path)}] = std::move(responder);
  }

  std::vector<RecordedRequest> Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
  }

 private:
  [[noreturn]] static void Die(const char* why) {
    std::fprintf(stderr, "http fake: %s\n", why);
    std::abort();
  }

  void Dispatch(const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = request.path;
    auto question = request.target.find('?');
    if (question != std::string::npos) recorded.query = request.target.substr(question + 1);
    for (const auto& [name, value] : request.headers) recorded.headers.emplace_back(name, value);
    recorded.body = request.body;

    Responder responder;
    {
      std::lock_guard lock(mu_);
      requests_.push_back(recorded);
      if (auto route = routes_.find({recorded.method, recorded.path}); route != routes_.end())
        responder = route->second;
    }
    changed_.notify_all();

    Reply reply = responder ? responder(recorded) : Reply{.status = 404, .body = "not found"};
    if (reply.delay.count() > 0) {
      std::unique_lock lock(mu_);
      changed_.wait_for(lock, reply.delay, [&] { return stopping_; });
    }
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    response.set_content(reply.body, reply.content_type.c_str());
  }

  bool tls_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Responder> routes_;
  std::vector<RecordedRequest> requests_;
};

HttpFake::HttpFake(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpFake::~HttpFake() = default;

std::unique_ptr<HttpFake> HttpFake::Start(std::optional<TlsFiles> tls) {
  return std::unique_ptr<HttpFake>(new HttpFake(std::make_unique<Impl>(tls)));
}

int HttpFake::Port() const { return impl_->Port(); }

std::string HttpFake::BaseUrl() const {
  return fmt::format("{}://127.0.0.1:{}", impl_->Tls() ? "https" : "http", impl_->Port());
}

void HttpFake::On(std::string method, std::string path, Responder responder) {
  impl_->On(std::move(method), std::move(path), std::move(responder));
}

void HttpFake::Script(std::string method, std::string path, std::vector<Reply> replies) {
  struct Turns {
    std::mutex mu;
    std::vector<Reply> replies;
    std::size_t next = 0;
  };
  auto turns = std::make_shared<Turns>();
  turns->replies = std::move(replies);
  On(std::move(method), std::move(path), [turns](const RecordedRequest&) {
    std::lock_guard lock(turns->mu);
    if (turns->replies.empty()) return Reply{.status = 404};
    return turns->replies[std::min(turns->next++, turns->replies.size() - 1)];
  });
}

std::vector<RecordedRequest> HttpFake::Requests() const { return impl_->Requests(); }

bool HttpFake::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  return impl_->WaitForRequests(count, timeout);
}

}  // namespace qb::fakes
