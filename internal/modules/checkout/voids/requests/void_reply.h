#pragma once

#include <functional>
#include <string>

#include "internal/base/error.h"
#include "internal/modules/checkout/voids/records/void_wire.h"
#include "internal/modules/connect/client/api_client.h"

// Backend replies about voids, as text and as one void.
namespace qb::checkout {

using VoidCall = std::function<Status(const connect::Output& out)>;

// The reply's JSON text; empty when the reply had no body.
[[nodiscard]] Result<std::string> replyText(const VoidCall& call);
// The reply as one void, bare or wrapped under "void".
[[nodiscard]] Result<VoidWire> voidReply(const VoidCall& call);

}  // namespace qb::checkout
