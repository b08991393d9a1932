/*
 * Sends the backend's requests and turns each outcome into a Status. The verb methods go through
 * doRouted, which picks the device or the staff form by the path's prefix, while the public ones
 * go straight to doHTTP with the base headers. doHTTP performs a single exchange: it sets the
 * limits, reports to the reachability judge whether the backend answered, and hands the reply to
 * the caller's reader, whole or item by item. The judge can be replaced at run time, so it is
 * copied under wiringMu_ before use.
 */
#include "internal/modules/connect/client/api_client.h"

#include <fmt/format.h>

#include <chrono>
#include <optional>

#include "internal/config/provider.h"
#include "internal/jsonx/document.h"
#include "internal/jsonx/item_stream.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/modules/connect/client/reply_limits.h"
#include "internal/modules/connect/client/staff_scope.h"
#include "internal/urlx/parts.h"

namespace qb::connect {

const Error ErrStaffSessionChanged = Error::Sentinel("staff session changed; refresh duties");
const Error ErrNoUserSession = Error::Sentinel("no user session token set");
const Error ErrDeviceProofUnavailable = Error::Sentinel("this till could not prove itself to Quarn");
const Error ErrInsecureBaseURL = Error::Sentinel("insecure base URL: credentials need https");

namespace {

constexpr auto kRequestLimit = std::chrono::seconds(30);
// A list read item by item (a catalogue of a hundred thousand products is
// tens of MB) may take longer than one request's limit on a slow line; it
// fails once it has gone silent for that limit instead.
constexpr auto kItemListLimit = std::chrono::minutes(10);
constexpr auto kProbeLimit = std::chrono::seconds(4);
constexpr std::string_view kScanPrefix = "/v1/api/pos-pay/";

std::string ReplaceFirst(std::string text, std::string_view from, std::string_view to) {
  if (auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// True only for a cancel, not for a deadline that ran out; the difference decides whether a failed
// request counts against the backend.
bool CancelledByCaller(const Context& ctx) {
  auto ended = ctx.Err();
  return ended && Is(*ended, ErrCanceled);
}

}  // namespace

std::string NormaliseBaseURL(std::string_view base_url) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  return std::string(base_url);
}

APISettings APISettings::FromConfig(const config::Provider& section) {
  std::string configured = NormaliseBaseURL(section.GetString("base_url"));
  return {configured.empty() ? std::string(kDefaultBaseURL) : configured};
}

// Members are initialised in the order the class declares them. credentialsAllowed_ is worked out
// from baseURL_, so baseURL_ has to stay declared before it.
APIClient::APIClient(std::string base_url, std::shared_ptr<AuthStore> auth_store, logging::Logger logger,
                     std::string app_version, std::shared_ptr<httpx::Client> http, std::shared_ptr<clock::Clock> clock)
    : baseURL_(NormaliseBaseURL(base_url)),
      credentialsAllowed_(CredentialsMayGoTo(baseURL_)),
      authStore_(std::move(auth_store)),
      logger_(std::move(logger)),
      appVersion_(std::move(app_version)),
      httpClient_(std::move(http)),
      clock_(std::move(clock)) {}

APIClient::~APIClient() {
  std::lock_guard lock(tasksMu_);
  // Joining here, in the body, means the other members still exist while a task finishes. The lock
  // is held meanwhile, so a task must not take tasksMu_ itself.
  revocationTasks_.clear();  // joins
}

void APIClient::SetReachability(std::shared_ptr<Reachability> reachability) {
  std::lock_guard lock(wiringMu_);
  reachability_ = std::move(reachability);
}

void APIClient::SetOnPairingRevokedFn(std::function<void()> callback) {
  std::lock_guard lock(wiringMu_);
  onPairingRevoked_ = std::move(callback);
}

bool CredentialsMayGoTo(std::string_view base_url) {
  const std::string scheme = urlx::Scheme(base_url);
  return scheme == "https" || (scheme == "http" && urlx::IsLoopbackHost(urlx::Host(base_url)));
}

std::string WebSocketBaseOf(std::string base_url) {
  return ReplaceFirst(ReplaceFirst(std::move(base_url), "https://", "wss://"), "http://", "ws://");
}

std::string APIClient::WebSocketBase() const { return WebSocketBaseOf(baseURL_); }

Status APIClient::requireSecureTransport() {
  if (credentialsAllowed_) return Ok();
  // Only the log line is limited to once per client; every call still fails.
  std::call_once(insecureLogged_, [&] {
    logger_.Error("insecure base URL: credentials need https", {{"base_url", urlx::WithoutQuery(baseURL_)}});
  });
  return Fail(ErrInsecureBaseURL);
}

httpx::Headers APIClient::BaseHeaders() const {
  return {{"Content-Type", "application/json"},
          {"Accept", "application/json"},
          {"User-Agent", "QuarnBrenk/" + appVersion_},
          {"X-App-Version", appVersion_}};
}

// Success means a reply below 300 that the reader accepted, or that had nothing to read. Statuses
// from 400 up come back as an APIError, and a lost connection or an unreadable body as a wrapped
// error without a status. It does not retry.
Status APIClient::doHTTP(const Context& ctx, std::string_view method, std::string_view path, const Body& body,
                         ReplyReader reader, httpx::Headers headers) {
  const bool traced = path.starts_with(kScanPrefix);
  if (traced) logger_.Info("scan HTTP sending", {{"method", method}, {"route", urlx::WithoutQuery(path)}});
  const ReplyLimit limit = ReplyLimitFor(path);
  httpx::Request request{.method = std::string(method),
                         .url = baseURL_ + std::string(path),
                         .headers = std::move(headers),
                         .body = body.value_or(""),
                         .timeout = kRequestLimit,
                         .max_body_bytes = limit.max_body_bytes};
  // A list read item by item holds one item at a time; only its replies
  // below 300 are streamed, a refusal's body is kept for its error.
  std::optional<jsonx::ItemStream> items;
  // A streamed list swaps in its own limits: the size allowed for the path no longer applies, and
  // the time limit rises from 30 seconds to 10 minutes with a 30 second limit on silence.
  if (reader.items != nullptr) {
    items.emplace(*reader.items, jsonx::ItemLimits{.max_item_bytes = kItemReplyLimit.max_item_bytes,
                                                   .max_item_values = kItemReplyLimit.max_item_values});
    request.max_body_bytes = kItemReplyLimit.max_body_bytes;
    request.timeout = kItemListLimit;
    request.stall_timeout = kRequestLimit;
    // The callback refers to the local stream, so it must not be called after this function
    // returns.
    request.on_body = [&items](std::string_view chunk) { return items->Feed(chunk); };
    request.streams = [](int status) { return status >= 200 && status < 300; };
  }
  std::shared_ptr<Reachability> reachability;
  {
    // The copy keeps the judge alive if SetReachability swaps it during the request, and the mutex
    // is not held while the network is waited for.
    std::lock_guard lock(wiringMu_);
    reachability = reachability_;
  }
  auto reply = httpClient_->Do(ctx, request);
  if (!reply) {
    // The reply came but was too big to keep: the backend is there.
    if (Is(reply.error(), httpx::ErrBodyTooLarge)) {
      if (reachability) reachability->Observe(true);
      // The size is taken from the request, not from `limit`, so the message is also right for a
      // streamed list.
      return Fail(reply.error().Retexted(
          fmt::format("read response: body too large (this reply may have {} bytes)", request.max_body_bytes)));
    }
    // The stream's own refusal of what came: the backend is there too.
    if (items && items->Stopped()) {
      if (reachability) reachability->Observe(true);
      return FailWrap(reply.error(), "unmarshal response");
    }
    // A request the caller gave up says nothing about the backend. A time-out is still reported as
    // unreachable.
    if (reachability && !CancelledByCaller(ctx)) reachability->Observe(false);
    return FailWrap(reply.error(), "http request");
  }
  // Any status counts as reachable, a 500 included: the judge is told about contact, not about
  // success.
  if (reachability) reachability->Observe(true);
  if (traced) {
    logger_.Info("scan HTTP response", {{"method", method}, {"route", urlx::WithoutQuery(path)}, {"http_status", reply->status}});
  }
  if (reply->status >= 400) {
    return Fail(NewAPIError(reply->status, std::move(reply->body), request.url, request.method));
  }
  // Requests here carry the till's credentials, so a redirect is not followed.
  if (reply->status >= 300) return Fail(fmt::format("backend redirected the request (HTTP {}); not followed", reply->status));
  if (items) {
    // Items were handed over as they arrived, so the caller may have seen some of them before an
    // error comes back here. A failed list read is not all or nothing.
    if (auto finished = items->Finish(); !finished) return FailWrap(finished.error(), "unmarshal response");
    return Ok();
  }
  // An empty body is a success even when a reader was given. The caller's record then keeps the
  // values it had before the call.
  if (!reader.whole || !*reader.whole || reply->body.empty()) return Ok();
  auto document = jsonx::Parse(reply->body, {.max_values = limit.max_values});
  if (!document) return FailWrap(document.error(), "unmarshal response");
  if (auto read = (*reader.whole)(document->Root()); !read) return FailWrap(read.error(), "unmarshal response");
  return Ok();
}

// Paths under the scan prefix take the same sending step as others but are timed and logged around
// it. The result is passed on unchanged, so the logging does not alter what the caller gets.
Status APIClient::doRouted(const Context& ctx, std::string_view method, std::string_view path, const Body& body,
                           ReplyReader reader) {
  const bool device = path.starts_with("/v1/brenk/") || path.starts_with("/v1/api/brenk/") ||
                      path.starts_with("/v1/public/brenk/");
  if (!path.starts_with(kScanPrefix)) {
    return device ? doAuth(ctx, method, path, body, reader) : doUserAuthWith(ctx, method, path, body, reader, {});
  }
  logger_.Info("scan request started", {{"method", method}, {"route", urlx::WithoutQuery(path)}});
  // The steady clock keeps the duration right when the system time is changed. It spans the whole
  // authenticated call, not just one exchange in doHTTP.
  const auto started = clock_->SteadyNow();
  Status result = device ? doAuth(ctx, method, path, body, reader) : doUserAuthWith(ctx, method, path, body, reader, {});
  const auto duration_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_->SteadyNow() - started).count();
  if (result) {
    logger_.Info("scan request completed", {{"method", method}, {"route", urlx::WithoutQuery(path)}, {"duration_ms", duration_ms}});
    return result;
  }
  const Error& error = result.error();
  const APIError* reply = AsAPIError(error);
  // The kinds are tested from the most specific: a reply with a status is "http_error" whatever
  // else holds, then cancel, then deadline. What is left, such as a body that could not be parsed,
  // stays "client_error".
  std::string kind = "client_error";
  if (reply != nullptr) {
    kind = "http_error";
  } else if (Is(error, ErrCanceled)) {
    kind = "context_canceled";
  } else if (Is(error, ErrDeadlineExceeded)) {
    kind = "timeout";
  }
  std::vector<logging::Attr> attrs{{"method", method}, {"route", urlx::WithoutQuery(path)}, {"duration_ms", duration_ms}};
  // Status and code exist only when the backend replied, so they are left out instead of logged as
  // zero or empty.
  if (reply != nullptr) {
    attrs.emplace_back("http_status", reply->StatusCode);
    attrs.emplace_back("error_code", reply->Code());
  }
  attrs.emplace_back("error_kind", kind);
  attrs.emplace_back("error_type", reply != nullptr ? "APIError" : "Error");
  logger_.With(std::move(attrs)).Warn("scan request failed");
  return result;
}

Status APIClient::Get(const Context& ctx, std::string_view path, const Output& out) {
  return doRouted(ctx, "GET", path, std::nullopt, out);
}
Status APIClient::GetItems(const Context& ctx, std::string_view path, const ItemOutput& each) {
  // ReplyReader keeps a pointer to the callback, not a copy, so `each` has to live until the call
  // returns.
  return doRouted(ctx, "GET", path, std::nullopt, ReplyReader(each));
}
Status APIClient::Post(const Context& ctx, std::string_view path, const Body& body, const Output& out) {
  return doRouted(ctx, "POST", path, body, out);
}
Status APIClient::Patch(const Context& ctx, std::string_view path, const Body& body, const Output& out) {
  return doRouted(ctx, "PATCH", path, body, out);
}
Status APIClient::Delete(const Context& ctx, std::string_view path, const Output& out) {
  return doRouted(ctx, "DELETE", path, std::nullopt, out);
}

Status APIClient::GetPublic(const Context& ctx, std::string_view path, const Output& out) {
  // Skips doRouted, so the path's prefix plays no part and no token is added.
  return doHTTP(ctx, "GET", path, std::nullopt, out, BaseHeaders());
}
Status APIClient::PostPublic(const Context& ctx, std::string_view path, const Body& body, const Output& out) {
  return doHTTP(ctx, "POST", path, body, out, BaseHeaders());
}

void APIClient::ProbeReachability(const Context& ctx) {
  std::shared_ptr<Reachability> reachability;
  {
    std::lock_guard lock(wiringMu_);
    reachability = reachability_;
  }
  // Without a judge nobody would learn the result, so no request is made.
  if (!reachability) return;
  auto [probe, cancel] = WithTimeout(ctx, kProbeLimit);
  httpx::Request request{
      .url = baseURL_ + "/health",
      .headers = {{"User-Agent", "QuarnBrenk/" + appVersion_}, {"X-App-Version", appVersion_}},
      .timeout = kProbeLimit,
      // Any reply will do; its body is not kept.
      .on_body = [](std::string_view) { return Ok(); },
  };
  auto reply = httpClient_->Do(probe, request);
  cancel();
  // Even a 404 or 500 from the health address proves that the backend can be reached.
  if (reply) {
    // The check below asks `ctx`, not `probe`, because `probe` has just been cancelled by the line
    // above. A probe that ran out of its 4 seconds is therefore reported as unreachable, while a
    // cancel by the caller reports nothing.
    reachability->Observe(true);
  } else if (!CancelledByCaller(ctx)) {
    reachability->Observe(false);
  }
}

}  // namespace qb::connect
