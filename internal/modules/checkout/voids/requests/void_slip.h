#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/modules/checkout/voids/records/void_record.h"
#include "internal/modules/print/jobs/receipt_spooler.h"

// The VOID slip: one printed slip per voided sale, under one fixed key so
// that the receipt queue prints it once however often it is asked.
namespace qb::checkout {

// The receipt queue as the void engine uses it.
class VoidSlipPrinter {
 public:
  virtual ~VoidSlipPrinter() = default;
  [[nodiscard]] virtual Result<std::vector<std::string>> Submit(const Context& ctx,
                                                                const print::ReceiptSubmitRequest& request) = 0;
};

// The till's receipt spooler as the slip printer.
class SpoolerSlipPrinter final : public VoidSlipPrinter {
 public:
  explicit SpoolerSlipPrinter(print::ReceiptSpooler& spooler) : spooler_(spooler) {}
  [[nodiscard]] Result<std::vector<std::string>> Submit(const Context& ctx,
                                                        const print::ReceiptSubmitRequest& request) override {
    return spooler_.Submit(ctx, request);
  }

 private:
  print::ReceiptSpooler& spooler_;
};

// A sale voided at the till while offline is due at once; a void that needs
// the backend once the backend reports it completed. Tabs print nothing.
bool slipDue(const VoidRecord& record);

// The key the slip prints under: "void-local-<client request id>" for a void
// carried out offline, else "void-<backend void id>"; empty while neither is
// known. Chosen once and kept in the record.
std::string slipKeyFor(const VoidRecord& record);

// What the slip reads besides the record.
struct SlipContext {
  std::string StoreName;  // the receipt profile's discreet name or the store's
  std::string Currency;   // the store's, when the target names none
  std::chrono::system_clock::time_point Now{};
};

print::ReceiptPayload slipPayload(const VoidRecord& record, const SlipContext& context);

// One line per method of the money to hand back, in first-seen order.
std::vector<std::string> slipReturnLines(std::string_view currency, const VoidRecord& record);

// The print request of a record whose key is chosen.
print::ReceiptSubmitRequest slipRequest(const VoidRecord& record, const SlipContext& context);

}  // namespace qb::checkout
