/*
 * Runs two passes between the local printers and the backend. RegisterPrinters sends the groups
 * whose stored hash no longer fits and writes the returned ID and the new hash to their printers;
 * SyncStatuses then uploads statuses under those IDs. When the backend matches too few of them,
 * MarkMissing clears hashes, and that is how the status pass asks for a registration: it sends
 * none itself but leaves the work to the next RegisterPrinters call.
 */
#include "internal/modules/connect/printer_sync.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "internal/base/text.h"
#include "internal/ids/uuid.h"
#include "internal/modules/connect/endpoints/endpoint_records.h"
#include "internal/modules/connect/printer_registration.h"
#include "internal/utf8/white_space.h"

namespace qb::connect {

PrinterSync::PrinterSync(std::shared_ptr<print::PrinterRepo> printers, std::shared_ptr<APIClient> api,
                         std::shared_ptr<AuthStore> credentials, logging::Logger logger)
    : printers_(std::move(printers)),
      api_(std::move(api)),
      credentials_(std::move(credentials)),
      logger_(std::move(logger)) {}

Status PrinterSync::RegisterPrinters(const Context& ctx) {
  // Held for the whole pass, requests included. ForgetRegistrations therefore waits for the pass
  // to end, and a hash stored late in the pass cannot undo its clearing.
  std::lock_guard lock(registrationMu_);
  auto credentials = credentials_->Load(ctx);
  // Credentials that fail to load end the pass with success, just as an unpaired till does.
  if (!credentials || credentials->StoreID.empty()) return {};
  auto printers = printers_->List(ctx);
  if (!printers) return Fail(printers.error());
  for (const PrinterGroup& group : GroupByAddress(*printers)) RegisterGroup(ctx, group, *credentials);
  return {};
}

bool PrinterSync::NeedsRegistration(const Context& ctx, const PrinterGroup& group, const std::string& hash) {
  // One printer is enough to send the whole group. A new printer on a known address has no backend
  // ID yet, so the group registers again and all its printers take the ID from that reply.
  return std::ranges::any_of(group.Printers, [&](const print::Printer& printer) {
    if (!printer.ServerID || printer.ServerID->empty()) return true;
    auto stored = printers_->RegistrationHash(ctx, printer.ID);
    // A hash that cannot be read counts as changed, which costs a repeated request but misses no
    // change.
    return !stored || *stored != hash;
  });
}

void PrinterSync::RegisterGroup(const Context& ctx, const PrinterGroup& group, const AuthCredentials& credentials) {
  const RegisterPrinterRequest request = RegistrationFor(group);
  // The store and device are hashed although the request does not carry them, so pairing to
  // another store makes each group register again.
  const std::string hash = RegistrationHash(request, credentials.StoreID, credentials.DeviceID);
  if (!NeedsRegistration(ctx, group, hash)) return;
  auto reply = api_->RegisterPrinter(ctx, request);
  if (!reply) {
    logger_.Warn("register printer failed", {{"name", request.Name}, {"error", reply.error()}});
    return;
  }
  // Without an ID nothing is stored, so the group is sent again next time.
  const std::string server_id(utf8::TrimWhiteSpace(reply->ID));
  if (server_id.empty()) {
    logger_.Warn("register printer failed", {{"name", request.Name}, {"error", "reply without a printer id"}});
    return;
  }
  for (const print::Printer& printer : group.Printers) {
    if (auto stored = printers_->SetRegistered(ctx, printer.ID, server_id, hash); !stored) {
      logger_.Warn("persist printer registration failed",
                   {{"printer_id", printer.ID}, {"server_id", server_id}, {"error", stored.error()}});
    }
  }
}

Status PrinterSync::SyncStatuses(const Context& ctx) {
  auto printers = printers_->List(ctx);
  if (!printers) return Fail(printers.error());
  std::vector<PrinterStatus> statuses;
  for (const print::Printer& printer : *printers) {
    // Skips printers that are not registered yet and those whose stored ID is not a UUID.
    if (printer.ServerID && ids::IsUUID(*printer.ServerID)) {
      statuses.push_back({.PrinterID = *printer.ServerID, .Status = printer.Status, .StatusText = {}});
    }
  }
  if (statuses.empty()) return {};
  auto matched = api_->PostPrinterStatuses(ctx, statuses);
  if (!matched) {
    logger_.Warn("printer status sync failed", {{"error", matched.error()}});
    return Fail(matched.error());
  }
  // A negative count is not taken as a shortfall. With 3 statuses sent, a count of 2 leads to
  // MarkMissing and a count of 3 does not.
  if (*matched >= 0 && static_cast<std::size_t>(*matched) < statuses.size()) {
    std::vector<std::string> sent;
    for (const PrinterStatus& status : statuses) sent.push_back(status.PrinterID);
    MarkMissing(ctx, sent, *matched);
  }
  logger_.Debug("printer statuses synced", {{"count", statuses.size()}});
  return {};
}

// Compares the sent IDs with the backend's list and clears the hashes of the printers it lacks.
// Without a list it cannot tell which are gone, so it clears them all. Failures here are only
// logged, and SyncStatuses still succeeds.
void PrinterSync::MarkMissing(const Context& ctx, const std::vector<std::string>& sent, std::int64_t matched) {
  Status cleared;
  auto listed = api_->ListPrinterIDs(ctx);
  if (!listed) {
    logger_.Info("dresk is missing a registered printer; re-registering all",
                 {{"sent", sent.size()}, {"matched", matched}, {"list_error", listed.error()}});
    cleared = printers_->ClearRegistrationHashes(ctx);
  } else {
    std::set<std::string> known;
    // Both sides are lower-cased, since the same UUID may come back in another letter case and
    // would otherwise look missing. The missing list keeps the IDs as they were sent, which is how
    // they are stored locally.
    for (const std::string& id : *listed) known.insert(AsciiLower(id));
    std::vector<std::string> missing;
    for (const std::string& id : sent) {
      if (!known.contains(AsciiLower(id))) missing.push_back(id);
    }
    // The count can fall short with no ID missing, for instance if a backend counts an ID once
    // that two printers of a group both sent.
    if (missing.empty()) return;
    logger_.Info(
        "dresk is missing a registered printer; re-registering",
        {{"sent", sent.size()}, {"matched", matched}, {"missing", fmt::format("{}", fmt::join(missing, ","))}});
    cleared = printers_->ClearRegistrationHashesFor(ctx, missing);
  }
  if (!cleared) logger_.Warn("mark printers for re-registration failed", {{"error", cleared.error()}});
}

void PrinterSync::ForgetRegistrations(const Context& ctx) {
  std::lock_guard lock(registrationMu_);
  // A cleared hash cannot equal a 32-character one, so NeedsRegistration holds for these printers
  // on the next pass.
  if (auto cleared = printers_->ClearRegistrationHashes(ctx); !cleared) {
    logger_.Warn("forget printer registrations failed", {{"error", cleared.error()}});
  }
}

}  // namespace qb::connect
