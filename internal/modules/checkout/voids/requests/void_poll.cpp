#include <map>
#include <string>

#include "internal/jsonx/record_list.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/checkout/voids/requests/void_reply.h"
#include "internal/urlx/escape.h"

// Following open voids: the store's open-voids list, then each void still
// waited on that the list left out.
namespace qb::checkout {

void VoidManager::poll(const Context& ctx) {
  std::map<std::string, std::string> pending;  // backend void id to its record's store
  bool forced = false;
  {
    // Only the few pollable records are read; the rest are not copied.
    std::lock_guard lock(mu_);
    for (const auto& [crid, record] : records_) {
      if (record.Phase == kPhaseSynced && record.pollable()) pending.insert_or_assign(record.VoidID, record.StoreID);
    }
    forced = forcePoll_;
    forcePoll_ = false;
  }
  if (pending.empty() && !forced) return;
  const std::shared_ptr<VoidAPI> client = api();
  const std::string store = storeID();
  if (!client || store.empty()) return;

  const std::string device = deviceID();
  const std::string path = "/v1/api/orders/" + urlx::PathSegmentEscape(store) + "/voids/" +
                           (device.empty() ? "?open=1" : "?device_id=" + urlx::QueryEscape(device) + "&open=1");
  Result<std::string> listed = replyText([&](const connect::Output& out) { return client->Get(ctx, path, out); });
  if (!listed) {
    logger_.Debug("poll open voids", {{"error", listed.error()}});
    return;
  }
  Result<std::vector<VoidWire>> open = parseVoidList(*listed, {logger_, "open voids"});
  if (!open) {
    logger_.Warn("parse open voids", {{"error", open.error()}});
    return;
  }
  for (const VoidWire& wire : *open) {
    ApplyWire(wire, true);
    pending.erase(wire.ID);
  }
  for (const auto& [voidID, recordStore] : pending) {
    const std::string one = "/v1/api/orders/" + urlx::PathSegmentEscape(recordStore) + "/voids/" +
                            urlx::PathSegmentEscape(voidID) + "/";
    Result<VoidWire> fetched = voidReply([&](const connect::Output& out) { return client->Get(ctx, one, out); });
    if (fetched) ApplyWire(*fetched, false);
  }
}

}  // namespace qb::checkout
