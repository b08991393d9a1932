/*
 * Sorts the backend's replies to a void and words the final ones. finalAPIError picks out 400 and
 * the known 409 codes, strandedVoidError picks out 404 and 410, so no reply matches both. A final
 * reply then goes to refusalError for an error the requesting screen can recognise, or to
 * plainRefusal for bare text.
 */
#include "internal/modules/checkout/voids/texts/void_refusal.h"

#include <array>
#include <memory>
#include <string>

#include "internal/base/text.h"
#include "internal/modules/connect/client/api_error.h"

namespace qb::checkout {
namespace {

constexpr std::string_view kRefundExists = "refund_exists";

// Entries 1 and 4 are read by position below, so keep the order and add new codes at the end.
constexpr std::array<VoidConflictCode, 5> kConflictCodes{{
    {"already_cancelled", "this order is already cancelled"},
    {"void_in_progress", "this order already has a void in progress"},
    {"marketplace_use_reject", "use Reject in Incoming orders for marketplace orders"},
    {"pos_pay_bound", "this sale was paid in the app; reverse it from the app payment"},
    {kRefundExists, "This sale already has a refund. Ask a manager to handle it in Ostrel."},
}};

// An empty marker: its type alone lets IsVoidRefusal tell these errors from others with the same
// text.
class VoidRefusalDetail final : public ErrorDetail {};

}  // namespace

const Error ErrVoidInProgress = Error::Sentinel(std::string(kConflictCodes[1].Message));
const Error ErrVoidUnconfirmed = Error::Sentinel("the server has not confirmed this void yet");

std::span<const VoidConflictCode> finalVoidConflictCodes() { return kConflictCodes; }

Error voidRefusal(std::string_view text) {
  return Error(std::string(text)).WithDetail(std::make_shared<VoidRefusalDetail>());
}

bool IsVoidRefusal(const Error& error) { return error.Detail<VoidRefusalDetail>() != nullptr; }

const connect::APIError* finalAPIError(const Error& error) {
  const connect::APIError* reply = connect::AsAPIError(error);
  if (reply == nullptr) return nullptr;
  if (reply->StatusCode == 400) return reply;
  if (reply->StatusCode != 409) return nullptr;
  std::string code = reply->Code();
  // A 409 with a code outside the table gives null, just as a 500 does, and so counts as not
  // final.
  for (const VoidConflictCode& conflict : kConflictCodes) {
    if (conflict.Code == code) return reply;
  }
  return nullptr;
}

Error refusalError(const connect::APIError& final) {
  std::string code = final.Code();
  if (code == kRefundExists) return voidRefusal(kConflictCodes[4].Message);
  // Returns the sentinel itself, not a new error with the same words, so that callers can match
  // it.
  if (code == kConflictCodes[1].Code) return ErrVoidInProgress;
  for (const VoidConflictCode& conflict : kConflictCodes) {
    if (conflict.Code == code) return Error(std::string(conflict.Message));
  }
  return Error(final.Error());
}

std::string plainRefusal(const connect::APIError& final) {
  static constexpr std::array<VoidConflictCode, 5> kTexts{{
      {"pos_pay_bound", "This sale was paid in the app."},
      {kRefundExists, "This sale already has a refund. Ask a manager to handle it in Ostrel."},
      {"void_in_progress", "Another void is already open for this order."},
      {"already_cancelled", "The order was already cancelled."},
      {"marketplace_use_reject", "Marketplace orders are rejected from Incoming orders."},
  }};
  // A code without a text here, as a 400 may have, falls through to the reply's own error text,
  // trimmed.
  const std::string code = final.Code();
  for (const VoidConflictCode& refusal : kTexts) {
    if (refusal.Code == code) return std::string(refusal.Message);
  }
  return std::string(TrimSpace(final.Error()));
}

const connect::APIError* strandedVoidError(const Error& error) {
  const connect::APIError* reply = connect::AsAPIError(error);
  if (reply == nullptr || (reply->StatusCode != 404 && reply->StatusCode != 410)) return nullptr;
  return reply;
}

}  // namespace qb::checkout
