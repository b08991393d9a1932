#include "internal/modules/checkout/voids/texts/void_decision_error.h"

#include <string>

#include "internal/base/text.h"
#include "internal/modules/connect/client/api_error.h"

namespace qb::checkout {
namespace {

constexpr std::size_t kMaxShownMessage = 160;

// The backend's message when it can be shown as it stands: not empty, short,
// and no markup. A reply without a message of its own (an HTML error page)
// gives the fallback.
std::string shownMessage(const connect::APIError& reply, std::string fallback) {
  const std::string message(TrimSpace(reply.jsonMessage()));
  if (message.empty() || message.size() >= kMaxShownMessage || message.find('<') != std::string::npos) {
    return fallback;
  }
  return message;
}

}  // namespace

Error decisionError(const Error& failure) {
  const connect::APIError* reply = connect::AsAPIError(failure);
  if (reply == nullptr) return Error("could not reach Quarn. Try again");
  const int status = reply->StatusCode;
  if (status == 409) return Error("this cancel was already decided");
  if (status == 401 || status == 403) return Error(shownMessage(*reply, "you can't decide this cancel"));
  if (status == 404) return Error("this cancel is no longer there");
  if (status >= 500) return Error("the server could not do that just now. Try again");
  return Error(shownMessage(*reply, "that did not work. Try again"));
}

}  // namespace qb::checkout
