/*
 * Builds and recognises the errors that carry a backend refusal. The helpers that take a failure
 * first look for an API reply inside it, so a failure without one is neither a refusal nor a
 * sign-in problem.
 */
#include "internal/modules/checkout/orders/order_error.h"

#include <memory>
#include <utility>

#include "internal/modules/connect/client/api_error.h"

namespace qb::checkout {

// Two messages "A" and "B" give the text "A", a line feed, "B", while the detail keeps them as a
// list.
Error NewOrderError(std::vector<std::string> messages) {
  std::string text;
  for (const std::string& message : messages) {
    if (!text.empty()) text += '\n';
    text += message;
  }
  auto detail = std::make_shared<OrderError>();
  detail->Messages = std::move(messages);
  return Error(std::move(text)).WithDetail(std::move(detail));
}

std::optional<Error> OrderErrorFromReply(const Error& failure) {
  const connect::APIError* reply = connect::AsAPIError(failure);
  if (reply == nullptr) return std::nullopt;
  auto messages = reply->ValidationErrors();
  if (messages.empty()) return std::nullopt;
  return NewOrderError(std::move(messages));
}

bool RefusesTheSignIn(const Error& failure) {
  const connect::APIError* reply = connect::AsAPIError(failure);
  return reply != nullptr && reply->StatusCode == 401;
}

}  // namespace qb::checkout
