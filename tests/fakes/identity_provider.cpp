/*
 * Answers sign-in and token refresh requests with freshly made tokens, or with scripted replies
 * when a test has queued some. Serve creates one State and registers a handler for each route; the
 * handlers and the returned object share it, and its mutex guards the options, both scripts and
 * the last refresh token. A request is checked against the API key first, then takes the next
 * scripted reply of its route, and with none left gets a generated success. The setters change the
 * same State, so they affect replies made after them.
 */
#include "tests/fakes/identity_provider.h"

#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>

#include "internal/base64/base64.h"

namespace qb::fakes {
namespace {

using nlohmann::json;

std::int64_t UnixSeconds(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

// A query value with "+" as a space and %XX as its byte.
std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      // Needs two characters after the '%', so "a%20b" gives "a b" while a '%' too near the end is
      // copied as it stands. The loop's own ++i makes the third step, hence only 2 is added here.
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The `key` of a raw query ("key=abc&x=1").
std::string QueryKey(std::string_view query) {
  while (!query.empty()) {
    const auto end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    // The prefix is tested at the start of a pair, so "apikey=x" does not match; the first "key"
    // wins over later ones.
    if (pair.starts_with("key=")) return Unescape(pair.substr(4));
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return "";
}

Reply JsonReply(const json& body) { return {.status = 200, .body = body.dump(), .content_type = "application/json"}; }

}  // namespace

std::string MintIdToken(std::string_view subject, std::chrono::system_clock::time_point expires_at) {
  const json header = {{"alg", "RS256"}, {"typ", "JWT"}};
  const json claims = {{"sub", subject}, {"iat", UnixSeconds(std::chrono::system_clock::now())},
                       {"exp", UnixSeconds(expires_at)}};
  return base64::EncodeRawURL(header.dump()) + "." + base64::EncodeRawURL(claims.dump()) + "." + base64::EncodeRawURL("fake-signature");
}

// The public methods take the lock; the private ones expect mu_ to be held by the caller and must
// not lock it again, as std::mutex is not recursive.
class FakeIdentityProvider::State {
 public:
  explicit State(IdentityProviderOptions options) : options_(std::move(options)) {}

  Reply SignIn(const RecordedRequest& request) {
    std::unique_lock lock(mu_);
    // Comes before the script, so a request with the wrong key does not use up a scripted reply.
    if (auto refusal = Refusal(request)) return *refusal;
    return Next(sign_in_script_, [this] {
      return JsonReply({{"idToken", Mint()},
                        {"refreshToken", IssueRefreshToken()},
                        {"expiresIn", std::to_string(options_.expires_in_seconds)},
                        {"localId", options_.subject}});
    });
  }

  Reply Refresh(const RecordedRequest& request) {
    std::unique_lock lock(mu_);
    if (auto refusal = Refusal(request)) return *refusal;
    return Next(refresh_script_, [this] {
      json body = {{"id_token", Mint()},
                   {"expires_in", std::to_string(options_.expires_in_seconds)},
                   {"user_id", options_.subject},
                   {"project_id", "fake-project"}};
      // With rotation off the field is left out altogether, and LastRefreshToken() keeps the token
      // issued before.
      if (options_.rotate_refresh_token) body["refresh_token"] = IssueRefreshToken();
      return JsonReply(body);
    });
  }

  void ScriptSignIn(std::vector<Reply> replies) {
    std::unique_lock lock(mu_);
    // Replaces what is left of an earlier script instead of adding to it; an empty list returns
    // the route to generated replies.
    sign_in_script_.assign(replies.begin(), replies.end());
  }
  void ScriptRefresh(std::vector<Reply> replies) {
    std::unique_lock lock(mu_);
    refresh_script_.assign(replies.begin(), replies.end());
  }
  void SetSubject(std::string subject) {
    std::unique_lock lock(mu_);
    options_.subject = std::move(subject);
  }
  void SetExpiresIn(std::int64_t seconds) {
    std::unique_lock lock(mu_);
    options_.expires_in_seconds = seconds;
  }
  std::string LastRefreshToken() const {
    std::unique_lock lock(mu_);
    return last_refresh_token_;
  }

 private:
  std::optional<Reply> Refusal(const RecordedRequest& request) const {
    if (options_.api_key.empty() || QueryKey(request.query) == options_.api_key) return std::nullopt;
    return Reply{.status = 400,
                 .body = R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key."}})",
                 .content_type = "application/json"};
  }

  // The next scripted reply; a plain success in the script (status 200
  // with no body) and an empty script give the generated reply, with the
  // scripted delay.
  template <typename Generate>
  Reply Next(std::deque<Reply>& script, Generate generate) {
    if (script.empty()) return generate();
    Reply reply = std::move(script.front());
    script.pop_front();
    // A status other than 200, a body or a drop marks a reply to be sent as it is. A bare {.delay
    // = 2s} has none of these, so it falls through to a generated success that takes over the 2 s;
    // its other fields are not carried over.
    if (reply.status != 200 || !reply.body.empty() || reply.drop) return reply;
    Reply generated = generate();
    generated.delay = reply.delay;
    return generated;
  }

  std::string Mint() {
    const auto expires_at = std::chrono::system_clock::now() + std::chrono::seconds(options_.expires_in_seconds);
    return MintIdToken(options_.subject, expires_at);
  }

  std::string IssueRefreshToken() {
    // Counted up before use, so the first token is "fake-refresh-1" and no two from one State are
    // alike.
    last_refresh_token_ = "fake-refresh-" + std::to_string(++issued_);
    return last_refresh_token_;
  }

 private:
  mutable std::mutex mu_;
  IdentityProviderOptions options_;
  std::deque<Reply> sign_in_script_;
  std::deque<Reply> refresh_script_;
  std::string last_refresh_token_;
  int issued_ = 0;
};

std::shared_ptr<FakeIdentityProvider> FakeIdentityProvider::Serve(HttpFake& server, IdentityProviderOptions options) {
  auto state = std::make_shared<State>(std::move(options));
  // Each handler holds its own shared_ptr to the state, which keeps it alive for as long as the
  // handler exists.
  server.On("POST", std::string(kIdentitySignInPath), [state](const RecordedRequest& r) { return state->SignIn(r); });
  server.On("POST", std::string(kIdentityRefreshPath), [state](const RecordedRequest& r) { return state->Refresh(r); });
  return std::make_shared<FakeIdentityProvider>(server, std::move(state));
}

void FakeIdentityProvider::ScriptSignIn(std::vector<Reply> replies) { state_->ScriptSignIn(std::move(replies)); }
void FakeIdentityProvider::ScriptRefresh(std::vector<Reply> replies) { state_->ScriptRefresh(std::move(replies)); }
void FakeIdentityProvider::SetSubject(std::string subject) { state_->SetSubject(std::move(subject)); }
void FakeIdentityProvider::SetExpiresIn(std::int64_t seconds) { state_->SetExpiresIn(seconds); }
std::string FakeIdentityProvider::LastRefreshToken() const { return state_->LastRefreshToken(); }

std::vector<RecordedRequest> FakeIdentityProvider::RequestsTo(std::string_view path) const {
  std::vector<RecordedRequest> matching;
  for (auto& request : server_.Requests()) {
    if (request.path == path) matching.push_back(std::move(request));
  }
  return matching;
}

std::vector<RecordedRequest> FakeIdentityProvider::SignInRequests() const { return RequestsTo(kIdentitySignInPath); }
std::vector<RecordedRequest> FakeIdentityProvider::RefreshRequests() const { return RequestsTo(kIdentityRefreshPath); }

}  // namespace qb::fakes
