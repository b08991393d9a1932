/*
 * Defines the sentinel error by which FetchThroughCache recognises an unreadable reply.
 */
#include "internal/modules/checkout/reference/reference_cache.h"

namespace qb::checkout {

const Error ErrReplyUnreadable = Error::Sentinel("reply unreadable");

}  // namespace qb::checkout
