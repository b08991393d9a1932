#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/print/printer_repo.h"

namespace qb::connect {

struct PrinterGroup;

// Keeps the backend's registry of this till's printers current: registers
// each printer address that is new or changed, keeps the backend's printer ID
// and the registration hash on every local printer, uploads the printers'
// status texts, and marks printers the backend no longer knows for
// registration again. Registrations and ForgetRegistrations run one at a
// time; SyncStatuses runs alongside them.
class PrinterSync {
 public:
  PrinterSync(std::shared_ptr<print::PrinterRepo> printers, std::shared_ptr<APIClient> api,
              std::shared_ptr<AuthStore> credentials, logging::Logger logger);

  // Does nothing without a paired store. Only a failed printer list fails
  // it; a group that cannot be registered or stored is logged and skipped.
  [[nodiscard]] Status RegisterPrinters(const Context& ctx);
  // Uploads the statuses of the printers that carry a backend printer ID.
  [[nodiscard]] Status SyncStatuses(const Context& ctx);
  // Marks every printer for registration again (on unpairing and revocation).
  void ForgetRegistrations(const Context& ctx);

 private:
  bool NeedsRegistration(const Context& ctx, const PrinterGroup& group, const std::string& hash);
  void RegisterGroup(const Context& ctx, const PrinterGroup& group, const AuthCredentials& credentials);
  // After the backend matched fewer statuses than were sent.
  void MarkMissing(const Context& ctx, const std::vector<std::string>& sent, std::int64_t matched);

  std::mutex registrationMu_;
  std::shared_ptr<print::PrinterRepo> printers_;
  std::shared_ptr<APIClient> api_;
  std::shared_ptr<AuthStore> credentials_;
  logging::Logger logger_;
};

}  // namespace qb::connect
