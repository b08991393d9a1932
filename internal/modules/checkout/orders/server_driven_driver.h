#pragma once

#include <memory>
#include <optional>

#include "internal/logging/logger.h"
#include "internal/modules/checkout/orders/card_present.h"

namespace qb::connect {
class APIClient;
}

namespace qb::checkout {

// Drives every step of a card payment through the backend: it creates the
// intent, has the reader collect the card and captures the payment. A failed
// step ends the payment; nothing is retried or undone.
class ServerDrivenStripeDriver final : public TerminalDriver {
 public:
  // Without a logger the process's default one is used.
  ServerDrivenStripeDriver(std::shared_ptr<CardReaderTransport> transport, std::optional<logging::Logger> logger);

  [[nodiscard]] Result<CardPresentResult> CollectPayment(const Context& ctx, std::string_view store_id,
                                                         std::string_view order_id, std::string_view order_ref,
                                                         std::string_view reader_id, const decimal::Decimal& amount,
                                                         std::string_view currency) override;
  [[nodiscard]] Result<std::vector<CardReader>> ListReaders(const Context& ctx, std::string_view store_id) override;

 private:
  std::shared_ptr<CardReaderTransport> transport_;
  logging::Logger logger_;
};

// The backend client as the card-reader transport.
std::shared_ptr<CardReaderTransport> NewAPICardReaderTransport(std::shared_ptr<connect::APIClient> client);

}  // namespace qb::checkout
