#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace qb::connect {

// What a backend reply with status 400 or above carried. It travels as the
// detail of the request's qb::Error, whose text is Error(); callers find it
// with AsAPIError.
class APIError final : public ErrorDetail {
 public:
  APIError(int status_code, std::string body, std::string url, std::string method);

  int StatusCode;
  std::string Body;    // the whole reply body, as received
  std::string URL;     // base URL, path and query
  std::string Method;

  // The text shown to staff: the body's own message, else the status's text.
  const std::string& Error() const { return text_; }
  // The body's "code", or "" when the body is no object with a text code.
  std::string Code() const;
  // The texts of the body's "errors" list: plain texts and the "message" of
  // records, in order; other items are skipped.
  std::vector<std::string> ValidationErrors() const;
  // The first non-empty of "message", "detail" and "error"; "" when the body
  // is no JSON object or one of them holds something other than a text.
  std::string jsonMessage() const;
  // The fixed text for the status.
  std::string statusMessage() const;
  // The first text of the body's error list for `field` (or its text).
  std::string fieldError(std::string_view field) const;

 private:
  std::string text_;
};

// The error of a reply with status 400 or above. When the body gives no
// message of its own, the reply is logged once ("API error") on the default
// logger, with the URL's path but not its query, and its body cut to 500
// bytes; the body of a reply to pairing, token refresh, sign-in or a
// session, which may carry credentials, is not logged at all.
Error NewAPIError(int status_code, std::string body, std::string url, std::string method);

// The reply this error or a cause it wraps carries, or null.
const APIError* AsAPIError(const Error& error);
// The reply when the error is the reply's own, not wrapped; else null.
const APIError* BareAPIError(const Error& error);

// Whether the error carries a reply that a later try cannot pass: a status
// from 400 to 499 other than 408 (time-out) and 429 (too many requests).
// No reply, a 5xx, a 408 or a 429 may pass next time.
bool IsRefusal(const Error& error);

}  // namespace qb::connect
