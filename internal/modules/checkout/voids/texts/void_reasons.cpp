/*
 * Holds the fixed table of cancel reasons and serves it as a list to choose from, as labels for
 * codes and as the check on a choice. Codes are compared byte for byte, so "Other" is not "other".
 */
#include "internal/modules/checkout/voids/texts/void_reasons.h"

#include <array>

#include "internal/base/text.h"

namespace qb::checkout {
namespace {

constexpr std::array<VoidReason, 5> kReasons{{
    {"customer_changed_mind", "Customer changed mind"},
    {"wrong_items", "Wrong items rung up"},
    {"duplicate_sale", "Duplicate sale"},
    {"payment_problem", "Payment problem"},
    {"other", "Other"},
}};

}  // namespace

std::span<const VoidReason> VoidReasons() { return kReasons; }

std::string_view VoidReasonLabel(std::string_view code) {
  for (const VoidReason& reason : kReasons) {
    if (reason.Code == code) return reason.Label;
  }
  // This view points into the caller's text, so it lasts no longer than that text does.
  return code;
}

Status ValidateVoidReason(std::string_view code, std::string_view note) {
  bool known = false;
  for (const VoidReason& reason : kReasons) known = known || reason.Code == code;
  if (!known) return Fail("choose a reason");
  // A note of blanks alone is refused here.
  if (code == "other" && TrimSpace(note).empty()) return Fail("add a note for Other");
  return Ok();
}

}  // namespace qb::checkout
