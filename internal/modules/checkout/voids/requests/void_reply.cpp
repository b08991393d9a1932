/*
 * Runs a caller-supplied request and copies the reply's raw JSON out of the callback, so that
 * voidReply can pass on a send error or parse the text.
 */
#include "internal/modules/checkout/voids/requests/void_reply.h"

#include "internal/jsonx/value.h"

namespace qb::checkout {

Result<std::string> replyText(const VoidCall& call) {
  std::string raw;
  Status sent = call([&raw](const jsonx::Value& reply) {
    raw = std::string(reply.Raw());
    return Ok();
  });
  if (!sent) return Fail(sent.error());
  return raw;
}

Result<VoidWire> voidReply(const VoidCall& call) {
  Result<std::string> raw = replyText(call);
  if (!raw) return Fail(raw.error());
  return parseVoidEnvelope(*raw);
}

}  // namespace qb::checkout
