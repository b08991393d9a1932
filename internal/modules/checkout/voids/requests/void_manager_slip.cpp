#include "internal/modules/checkout/voids/requests/void_manager.h"

// The manager's side of the VOID slip: the key is stored before anything is
// submitted, so a restart between the two prints under the same key, which
// the receipt queue prints once.
namespace qb::checkout {

SlipContext VoidManager::slipContext() const {
  return {.StoreName = deps_.StoreName ? deps_.StoreName() : std::string(),
          .Currency = deps_.Currency ? deps_.Currency() : std::string(),
          .Now = now_->Now()};
}

print::ReceiptPayload VoidManager::SlipPayload(const VoidRecord& record) const {
  return slipPayload(record, slipContext());
}

void VoidManager::printSlip(const Context& ctx, std::string_view client_request_id) {
  if (!deps_.Printer) return;  // nothing prints; the slip stays due
  VoidRecord record;
  {
    std::lock_guard lock(mu_);
    auto it = records_.find(client_request_id);
    if (it == records_.end() || !slipDue(it->second)) return;
    if (it->second.SlipKey.empty()) it->second.SlipKey = slipKeyFor(it->second);
    if (it->second.SlipKey.empty()) return;  // an online void without its backend id yet
    record = it->second;
  }
  persist(ctx, record);
  if (auto submitted = deps_.Printer->Submit(ctx, slipRequest(record, slipContext())); !submitted) {
    logger_.Warn("print VOID slip; will retry", {{"order", record.OrderNumber}, {"error", submitted.error()}});
    return;
  }
  {
    std::lock_guard lock(mu_);
    auto it = records_.find(client_request_id);
    if (it == records_.end()) return;  // dropped meanwhile: nothing to keep
    it->second.SlipPrinted = true;
    record = it->second;
  }
  persist(ctx, record);
}

void VoidManager::retrySlips(const Context& ctx) {
  std::vector<std::string> due;
  {
    std::lock_guard lock(mu_);
    for (const auto& [crid, record] : records_) {
      if (slipDue(record)) due.push_back(crid);
    }
  }
  for (const std::string& crid : due) printSlip(ctx, crid);
}

}  // namespace qb::checkout
