#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/checkout/voids/records/void_target.h"
#include "internal/storetime/zone.h"

// Whether staff may void a sale on their own, whether a manager may void it
// directly, or whether it needs an approver, and why.
namespace qb::checkout {

struct VoidPolicyResult {
  bool Self = false;           // no reason stands in the way
  bool ManagerDirect = false;  // reasons exist, but a manager may void it directly
  std::vector<std::string> Reasons;

  bool NeedsApproval() const { return !Self && !ManagerDirect; }
  bool operator==(const VoidPolicyResult&) const = default;
};

struct VoidPolicyInput {
  VoidTarget Target;
  std::string ActorID;
  std::string ActorEmail;
  std::string ActorRole;
  std::chrono::system_clock::time_point ShiftOpenedAt{};  // zero when none is known
  bool ShiftUnknown = false;  // offline and never learnt
  bool StationSent = false;
  std::chrono::system_clock::time_point Now{};
  // Calendar days are counted here; unset means store time.
  std::optional<storetime::Zone> Zone;
};

VoidPolicyResult EvaluateVoidPolicy(const VoidPolicyInput& input);

// The lines the void dialog shows before staff confirm.
std::vector<std::string> VoidPreview(std::string_view currency, const VoidTarget& target);

// The role, lower-cased, names an owner, manager or admin.
bool isManagerRank(std::string_view role);

}  // namespace qb::checkout
