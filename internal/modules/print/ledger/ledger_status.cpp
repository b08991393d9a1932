/*
 * Each test compares the given text byte for byte with a fixed list, so an empty, unknown or
 * differently cased status belongs to no group.
 */
#include "internal/modules/print/ledger/ledger_status.h"

#include <algorithm>
#include <initializer_list>

namespace qb::print::ledger {
namespace {

bool OneOf(std::string_view status, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), status) != set.end();
}

}  // namespace

bool IsPrintable(std::string_view status) { return OneOf(status, {kQueued, kRendering, kPrinting, kRetrying}); }

bool IsCancellableHere(std::string_view status) { return status == kHeld || IsPrintable(status); }

bool IsFollowed(std::string_view status) { return OneOf(status, {kSubmitted, kProcessing, kSubmitting}); }

// Differs from IsFollowed: submitting is left out, while failed, cancelled, completed and
// unconfirmed are accepted.
bool IsMonitorState(std::string_view state) {
  return OneOf(state, {kFailed, kCancelled, kCompleted, kSubmitted, kProcessing, kUnconfirmed});
}

}  // namespace qb::print::ledger
