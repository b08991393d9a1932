/*
 * Turns a backend reply of status 400 or above into an error whose text can be shown to staff. The
 * text is settled once, in the constructor: the body's own message if it gives one, else a fixed
 * text for the status, and only in that second case is the reply logged. The reply then travels as
 * the detail of the returned error, where the helpers at the end find it again. The other
 * accessors parse the body anew at each call, so a body that is no JSON object simply gives them
 * empty results.
 */
#include "internal/modules/connect/client/api_error.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "internal/jsonx/document.h"
#include "internal/logging/logger.h"
#include "internal/urlx/parts.h"
#include "internal/utf8/utf8.h"

namespace qb::connect {
namespace {

constexpr std::size_t kLoggedBodyBytes = 500;

// Endpoints whose replies may carry credentials (the device's token, a
// staff sign-in or session): their bodies never reach the log, refused or
// not. Matched anywhere in the URL's path, so that a base URL with a path of
// its own is covered too.
constexpr std::array<std::string_view, 4> kCredentialRoutes{
    "/v1/public/brenk/pair/",
    "/v1/public/brenk/token/refresh/",
    "/v1/public/auth/",
    "/v1/api/auth/sessions/",
};

bool RepliesCarryCredentials(std::string_view url) {
  // The query goes first, so that a route named inside a query value does not withhold the body of
  // some other endpoint.
  const std::string address = urlx::WithoutQuery(url);
  return std::any_of(kCredentialRoutes.begin(), kCredentialRoutes.end(),
                     [&](std::string_view route) { return address.find(route) != std::string::npos; });
}

// Malformed JSON and JSON of another kind give the same empty result, so callers need one check
// only. They keep the document in a local while they use the values found in it.
std::optional<jsonx::Document> ParseObject(std::string_view body) {
  auto document = jsonx::Parse(body);
  if (!document || document->Root().GetKind() != jsonx::Kind::kObject) return std::nullopt;
  return std::move(*document);
}

// The member's text; "" when it is absent or null, nothing when it holds
// another kind.
std::optional<std::string> OptionalText(const jsonx::Value& object, std::string_view key) {
  const jsonx::Value* value = object.Find(key);
  if (value == nullptr || value->IsNull()) return std::string();
  auto text = value->AsText();
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::string LoggedBody(const std::string& body, std::string_view url) {
  if (RepliesCarryCredentials(url)) return fmt::format("[withheld: credentials endpoint, {} bytes]", body.size());
  if (body.find("<html") != std::string::npos || body.find("<!doctype") != std::string::npos) {
    return fmt::format("[HTML response, {} bytes]", body.size());
  }
  // The limit counts bytes and leaves out the ellipsis: 600 one-byte letters become 500 and "…". A
  // two-byte character that starts at the 500th byte is dropped whole, which leaves 499.
  if (body.size() > kLoggedBodyBytes) return std::string(utf8::CutToBytes(body, kLoggedBodyBytes)) + "…";
  return body;
}

}  // namespace

APIError::APIError(int status_code, std::string body, std::string url, std::string method)
    : StatusCode(status_code), Body(std::move(body)), URL(std::move(url)), Method(std::move(method)) {
  // The parameters have been moved from by now, so everything below reads the members. Settling
  // the text here lets Error() hand out a reference and keeps the logging to once per reply,
  // however often the text is read.
  text_ = jsonMessage();
  if (!text_.empty()) return;
  logging::Default().Error("API error", {{"method", Method},
                                         {"url", urlx::WithoutQuery(URL)},
                                         {"status", StatusCode},
                                         {"body", LoggedBody(Body, URL)}});
  text_ = statusMessage();
}

std::string APIError::jsonMessage() const {
  auto document = ParseObject(Body);
  if (!document) return "";
  std::string first;
  // The loop does not stop at the first text found, because a wrong kind under a later key voids
  // the earlier one: {"message":"m","detail":{}} gives "", and the status's text is used instead.
  for (std::string_view key : {"message", "detail", "error"}) {
    auto text = OptionalText(document->Root(), key);
    if (!text) return "";
    if (first.empty()) first = *text;
  }
  return first;
}

std::string APIError::statusMessage() const {
  switch (StatusCode) {
    case 400:
      return "Invalid request. Please check your input and try again.";
    case 401:
      return "Authentication failed. Please sign in again.";
    case 403:
      return "Access denied. Your session may have expired — please sign in again.";
    case 404:
      return "Service not found. Please check your connection and try again.";
    case 409:
      return "This device is already paired.";
    case 429:
      return "Too many attempts. Please wait a moment and try again.";
    default:
      // Reached only by statuses without a case of their own: 503 gets the server text, 418
      // becomes "Request failed (error 418)".
      if (StatusCode >= 500) return "The server is temporarily unavailable. Please try again later.";
      return fmt::format("Request failed (error {}). Please try again.", StatusCode);
  }
}

std::string APIError::Code() const {
  auto document = ParseObject(Body);
  if (!document) return "";
  const jsonx::Value* code = document->Root().Find("code");
  if (code == nullptr) return "";
  auto text = code->AsText();
  return text ? std::string(*text) : "";
}

std::vector<std::string> APIError::ValidationErrors() const {
  std::vector<std::string> messages;
  auto document = ParseObject(Body);
  if (!document) return messages;
  const jsonx::Value* errors = document->Root().Find("errors");
  if (errors == nullptr) return messages;
  // A value that is a plain text has no items, so "errors":"not a list" yields an empty result
  // without a check of its kind.
  for (const jsonx::Value& item : errors->Items()) {
    if (item.GetKind() == jsonx::Kind::kObject) {
      // A record without a usable message falls through to the plain-text test below, which it
      // fails too. So ["a",{"message":"b"},5,{"message":""},""] gives "a" and "b".
      if (const jsonx::Value* message = item.Find("message")) {
        if (auto text = message->AsText(); text && !text->empty()) {
          messages.emplace_back(*text);
          continue;
        }
      }
    }
    if (auto text = item.AsText(); text && !text->empty()) messages.emplace_back(*text);
  }
  return messages;
}

std::string APIError::fieldError(std::string_view field) const {
  auto document = ParseObject(Body);
  if (!document) return "";
  const jsonx::Value* value = document->Root().Find(field);
  if (value == nullptr) return "";
  if (value->GetKind() == jsonx::Kind::kArray) {
    if (value->Items().empty()) return "";
    // Only a list made wholly of texts counts.
    for (const jsonx::Value& item : value->Items()) {
      if (!item.AsText()) return "";
    }
    // Both dereferences rely on the checks above: the list is not empty and each item is a text.
    return std::string(*value->Items().front().AsText());
  }
  auto text = value->AsText();
  return text ? std::string(*text) : "";
}

Error NewAPIError(int status_code, std::string body, std::string url, std::string method) {
  // The reply is built first because its constructor chooses the text that the error then takes as
  // its message. BareAPIError depends on the two being equal.
  auto reply = std::make_shared<const APIError>(status_code, std::move(body), std::move(url), std::move(method));
  return Error(reply->Error()).WithDetail(reply);
}

const APIError* AsAPIError(const Error& error) { return error.Detail<APIError>(); }

const APIError* BareAPIError(const Error& error) {
  const APIError* reply = AsAPIError(error);
  // A wrap is recognised by its text alone: it changes the message, which then no longer equals
  // the reply's.
  return reply != nullptr && error.Message() == reply->Error() ? reply : nullptr;
}

bool IsRefusal(const Error& error) {
  const APIError* reply = AsAPIError(error);
  if (reply == nullptr) return false;
  const int status = reply->StatusCode;
  return status >= 400 && status < 500 && status != 408 && status != 429;
}

}  // namespace qb::connect
