#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/cart.h"
#include "internal/modules/checkout/order_records.h"
#include "internal/modules/checkout/payment_state.h"
#include "internal/modules/checkout/sign_in.h"
#include "internal/modules/connect/station_sync.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/storetime/storetime.h"

namespace qb::checkout {

struct ReceiptServiceDeps {
  // Where documents are queued and originals kept; absent in headless mode,
  // when nothing is printed. Must outlive the service.
  print::ReceiptSpooler* Spooler = nullptr;
  std::shared_ptr<checkout::SignIn> SignIn;
  logging::Logger Logger = logging::Default();
  // The store configuration: receipt profile and tax rules; may be absent.
  std::shared_ptr<const connect::StationSync> StationSync;
  // The installation's partner organisation; empty matches no store.
  std::string PartnerOrganizationID;
  const storetime::StoreClock* StoreClock = &storetime::Process();
  std::shared_ptr<clock::Clock> Clock;  // the real clock when absent
};

// Turns a placed sale into its customer receipt document, keeps it as the
// sale's receipt original and queues it on the receipt spooler; reprints
// print that original again, or a document rebuilt from what is at hand. It
// builds documents only: rendering, printers and retries are the spooler's.
// Safe from any task; the cart and the store configuration guard themselves.
class ReceiptService {
 public:
  explicit ReceiptService(ReceiptServiceDeps deps);

  // The customer receipt alone, for a sale whose lines were already fired to
  // the kitchen.
  [[nodiscard]] Status PrintCustomerReceipt(const Context& ctx, const OrderResult& order, const Cart& cart,
                                            const PaymentState& payment);
  // The stored original of a sale just placed (with the reprint time and
  // today's banner), else the document rebuilt from the sale.
  [[nodiscard]] Status ReprintOrderReceipt(const Context& ctx, const OrderResult& order, const Cart& cart,
                                           const PaymentState& payment);
  // The stored original of a past order, found by its ID or, for a sale
  // captured offline, by its client request ID; else a document rebuilt
  // from the order.
  [[nodiscard]] Status PrintOrderDetailReceipt(const Context& ctx, const OrderDetail& order);

  // The customer receipt document of a sale; without a tender (a kitchen
  // fire) no tender section is written. Also the base of station tickets.
  print::ReceiptPayload buildOrderPayload(const OrderResult& order, const Cart& cart,
                                          const PaymentState* payment) const;
  // Keeps the document as the sale's original (a capture's also under its
  // station reference), applies the profile's auto-print switch and copies,
  // and queues the request; the IDs of the jobs made.
  [[nodiscard]] Result<std::vector<std::string>> submitOriginal(const Context& ctx, const OrderResult& order,
                                                                print::ReceiptSubmitRequest request);
  // The document an order fetched from the backend gives when no original
  // is kept.
  print::ReceiptPayload rebuildFromDetail(const OrderDetail& order) const;

 private:
  std::optional<connect::ReceiptProfile> profile() const;
  std::optional<connect::TaxRulesetWire> taxRuleset() const;
  std::chrono::system_clock::time_point now() const;
  void writeTax(print::ReceiptPayload& document, const OrderResult& order, const Cart& cart) const;
  // Sets the reprint keys and queues the reprint of `order_id`.
  Status submitReprint(const Context& ctx, print::ReceiptPayload document, const std::string& order_id,
                       const std::string& order_number, const std::string& status);

  ReceiptServiceDeps deps_;
};

}  // namespace qb::checkout
