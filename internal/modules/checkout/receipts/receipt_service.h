#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/clock/task_pool.h"
#include "internal/events/event.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/cart_tax.h"
#include "internal/modules/checkout/catalog/checkout_product_store.h"
#include "internal/modules/checkout/orders/order_records.h"
#include "internal/modules/checkout/orders/payment_state.h"
#include "internal/modules/checkout/reference/sign_in.h"
#include "internal/modules/checkout/reference/store_configs.h"
#include "internal/modules/checkout/stations/station_relay.h"
#include "internal/modules/checkout/stations/station_tickets.h"
#include "internal/modules/connect/store_config/station_sync.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/storetime/storetime.h"

namespace qb::checkout {

struct ReceiptServiceDeps {
  // Where documents are queued and originals kept; absent in headless mode,
  // when nothing is printed. Must outlive the service.
  print::ReceiptSpooler* Spooler = nullptr;
  std::shared_ptr<checkout::SignIn> SignIn;
  logging::Logger Logger = logging::Default();
  // The store configuration: receipt profile, tax rules and the stations;
  // may be absent.
  std::shared_ptr<connect::StationSync> StationSync;
  // The till's paired store, whose configuration a reply that names no
  // store is; may be empty.
  std::function<std::string()> HomeStore;
  // The catalogue that maps products to stations; may be absent.
  std::shared_ptr<CheckoutProductStore> ProductStore;
  // The installation's partner organisation; empty matches no store.
  std::string PartnerOrganizationID;
  const storetime::StoreClock* StoreClock = &storetime::Process();
  std::shared_ptr<clock::Clock> Clock;  // the real clock when absent
  // Bounds of a station fan-out's inline syncs and of one relay call.
  std::chrono::milliseconds SyncLimit{std::chrono::seconds(3)};
  std::chrono::milliseconds RelayLimit{std::chrono::seconds(3)};
};

// What became of a sale's station tickets.
struct StationFanOutResult {
  int Submitted = 0;  // queued on this till
  int Skipped = 0;    // failed
  std::string Reason;  // why nothing (useful) happened; empty on a normal fan-out
  std::vector<std::string> Errors;  // per failed ticket: station name, ": ", detail
  int Relayed = 0;     // handed to another till
  int FailedOver = 0;  // remote tickets taken over by this till
  std::string BatchID;  // the fan-out's batch on the station board
  std::vector<print::StationRow> Rows;  // final rows, in station order
};

// A sale's printing: its station tickets, and whether its customer receipt
// was queued.
struct OrderReceiptPrint {
  StationFanOutResult Stations;
  Status Receipt;  // "submit receipt: ..." when the receipt was not queued
};

// Turns a placed sale into its customer receipt document, keeps it as the
// sale's receipt original and queues it on the receipt spooler; reprints
// print that original again, or a document rebuilt from what is at hand. It
// builds documents only: rendering, printers and retries are the spooler's.
// Safe from any task; the cart and the store configuration guard themselves.
//
// A sale's lines also go out as one ticket per preparation station, printed
// here or relayed through the backend to the till hosting the station; a
// relay whose outcome is unknown is awaited (on the clock's timers) until a
// job event settles it or it fails over to this till.
class ReceiptService {
 public:
  explicit ReceiptService(ReceiptServiceDeps deps);
  // Stop.
  ~ReceiptService();
  ReceiptService(const ReceiptService&) = delete;
  ReceiptService& operator=(const ReceiptService&) = delete;

  // Sets how station tickets are routed and follows the backend's job
  // events; called once, before any sale is printed.
  void SetStationRouting(StationRouting routing);
  // Ends the job-event subscriptions and every awaited relay; safe to call
  // more than once.
  void Stop();
  // The routing's station board; none until routing is set.
  std::shared_ptr<print::StationBoard> StationBoard() const;

  // The customer receipt and, on a task of its own meanwhile, the sale's
  // station tickets; returns once both are done.
  [[nodiscard]] OrderReceiptPrint PrintOrderReceipt(const Context& ctx, const OrderResult& order, const Cart& cart,
                                                    const PaymentState& payment);
  // The station tickets of an open tab sent to the kitchen.
  [[nodiscard]] Result<StationFanOutResult> FireStationTickets(const Context& ctx, const std::string& tab_label,
                                                               Cart& cart);
  [[nodiscard]] Result<StationFanOutResult> ReprintStationTickets(const Context& ctx, const OrderResult& order,
                                                                  const Cart& cart, const PaymentState& payment);
  [[nodiscard]] Result<StationFanOutResult> PrintOrderDetailStationTickets(const Context& ctx,
                                                                           const OrderDetail& order);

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
  // Keeps the document as the sale's original, under its sale key, applies
  // the profile's auto-print switch and copies, and queues its first print
  // under that key; the IDs of the jobs made.
  [[nodiscard]] Result<std::vector<std::string>> submitOriginal(const Context& ctx, const OrderResult& order,
                                                                print::ReceiptPayload document);
  // The document an order fetched from the backend gives when no original
  // is kept.
  print::ReceiptPayload rebuildFromDetail(const OrderDetail& order) const;

 private:
  std::optional<connect::ReceiptProfile> profile() const;
  // The tax rules of the store `store_id`; none when the till holds another
  // store's configuration, whose rules and registrations are not this one's.
  std::optional<connect::TaxRulesetWire> taxRules(std::string_view store_id) const;
  std::chrono::system_clock::time_point now() const;
  // The tax section; the tax worked out here from the cart, when the
  // backend's is not there to print.
  std::optional<CartTax> writeTax(print::ReceiptPayload& document, const OrderResult& order,
                                  const CartSnapshot& sale) const;
  // Sets the reprint keys and queues the reprint of `order_id`.
  Status submitReprint(const Context& ctx, print::ReceiptPayload document, const std::string& order_id,
                       const std::string& order_number, const std::string& status);

  // Station tickets.
  StationFanOutResult fanOutStationTickets(const Context& ctx, const std::string& reference,
                                           const std::string& order_id, const std::string& order_number,
                                           const std::string& batch_prefix, const std::vector<stationLine>& lines,
                                           const print::ReceiptPayload& base);
  void syncInline(const Context& ctx, const std::string& order_number, bool catalogue);
  StationFanOutResult countRows(const std::vector<stationTicket>& tickets, std::vector<print::StationRow> rows) const;
  print::StationRow submitStationTicket(const Context& ctx, const stationTicket& ticket, const std::string& printer_id);
  std::string batchMillis() const;

  // Relays.
  struct pendingRelay {
    stationTicket t;
    clock::Timer timer;
  };
  print::StationRow relayStationTicket(const Context& ctx, const stationTicket& ticket);
  print::StationRow applyRelayResponse(const stationTicket& ticket,
                                       const Result<connect::RelayPrintJobResponse>& response);
  print::StationRow awaitRelay(const stationTicket& ticket);
  std::optional<pendingRelay> takePendingRelay(const std::string& key);
  void expireRelay(const std::string& key);
  Status onRelayJobEvent(const Context& ctx, const events::Event& event);
  print::StationRow failoverStationTicket(const stationTicket& ticket, const std::string& job_id,
                                          const std::string& reason, const std::string& host);
  std::chrono::seconds failoverTimeout() const;

  ReceiptServiceDeps deps_;
  StoreConfigs configs_;
  StationRouting routing_;
  std::shared_ptr<clock::Clock> timers_;  // runs the relay timers
  std::unique_ptr<clock::TaskPool> timerWork_;  // what a relay timer starts runs here
  std::vector<events::UnsubscribeFunc> relaySubs_;

  std::mutex relayMu_;
  std::map<std::string, pendingRelay> pendingRelays_;  // by relay key
  bool stopped_ = false;
};

}  // namespace qb::checkout
