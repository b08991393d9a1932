#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/decimal/decimal.h"
#include "internal/jsonx/value.h"

// Card payments on a card reader that the backend drives: the till names the
// order, the amount and the reader, and never sees card data.
namespace qb::checkout {

// One card reader of the store.
struct CardReader {
  std::string ReaderID;    // "reader_id"
  std::string Label;       // "label"
  std::string Status;      // "status"
  std::string DeviceType;  // "device_type"

  friend bool operator==(const CardReader&, const CardReader&) = default;
};

// The backend's answer to the capture, whatever its status.
struct CardPresentResult {
  std::string Status;       // "status"
  std::string ProviderRef;  // "provider_ref"
  std::string PaymentID;    // "payment_id"
  std::string Amount;       // "amount"
  std::string CardBrand;    // "card_brand"
  std::string Last4;        // "last4"

  // Only an exact "succeeded" is money taken.
  bool Succeeded() const { return Status == "succeeded"; }

  friend bool operator==(const CardPresentResult&, const CardPresentResult&) = default;
};

// Takes card payments on a reader and lists the store's readers.
class TerminalDriver {
 public:
  virtual ~TerminalDriver() = default;
  // Returns the capture's answer even when it did not succeed; the caller
  // decides with Succeeded.
  [[nodiscard]] virtual Result<CardPresentResult> CollectPayment(const Context& ctx, std::string_view store_id,
                                                                 std::string_view order_id,
                                                                 std::string_view order_ref,
                                                                 std::string_view reader_id,
                                                                 const decimal::Decimal& amount,
                                                                 std::string_view currency) = 0;
  [[nodiscard]] virtual Result<std::vector<CardReader>> ListReaders(const Context& ctx, std::string_view store_id) = 0;
};

// How the driver reaches the backend's card-present endpoints, in the staff
// form. A reply record is filled by the reader, which sees a body only when
// the reply has one.
class CardReaderTransport {
 public:
  using ReplyReader = std::function<Status(const jsonx::Value& reply)>;

  virtual ~CardReaderTransport() = default;
  [[nodiscard]] virtual Status Get(const Context& ctx, std::string_view path, const ReplyReader& reply) = 0;
  [[nodiscard]] virtual Status Post(const Context& ctx, std::string_view path, const std::string& body,
                                    const ReplyReader& reply) = 0;
};

}  // namespace qb::checkout
