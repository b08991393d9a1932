/*
 * A card payment runs as three backend calls in a fixed order: intent, process, capture. The
 * reference returned by the first ties the other two to it, and the capture's reply becomes the
 * result. Each failure returns at once, wrapped with the name of its step, so later steps are not
 * sent. The driver talks only to a transport interface, and the adapter here forwards that to the
 * API client.
 */
#include "internal/modules/checkout/orders/server_driven_driver.h"

#include <fmt/format.h>

#include <utility>

#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/urlx/escape.h"

namespace qb::checkout {

namespace {

// The address of one card-present step of a store.
std::string StepPath(std::string_view store_id, std::string_view step) {
  // The store ID is escaped to stay a single path segment: "4/2" gives
  // ".../card-present/4%2F2/readers". The step is inserted as it is, so it must be a plain word,
  // as the callers' literals are.
  return fmt::format("/v1/api/payment/card-present/{}/{}", urlx::PathSegmentEscape(store_id), step);
}

// Reads one record of the reader list; a member of the wrong kind fails this record, which the
// list reading then leaves out.
Status ReadCardReader(const jsonx::Value& value, const std::string& path, CardReader& out) {
  jsonx::ObjectReader r(value, path);
  r.Text("reader_id", out.ReaderID);
  r.Text("label", out.Label);
  r.Text("status", out.Status);
  r.Text("device_type", out.DeviceType);
  return r.Outcome();
}

// Shares ownership of the client, so the client lives at least as long as the transport.
class APICardReaderTransport final : public CardReaderTransport {
 public:
  explicit APICardReaderTransport(std::shared_ptr<connect::APIClient> client) : client_(std::move(client)) {}

  Status Get(const Context& ctx, std::string_view path, const ReplyReader& reply) override {
    return client_->Get(ctx, path, reply);
  }
  Status Post(const Context& ctx, std::string_view path, const std::string& body, const ReplyReader& reply) override {
    return client_->Post(ctx, path, body, reply);
  }

 private:
  std::shared_ptr<connect::APIClient> client_;
};

}  // namespace

ServerDrivenStripeDriver::ServerDrivenStripeDriver(std::shared_ptr<CardReaderTransport> transport,
                                                   std::optional<logging::Logger> logger)
    : transport_(std::move(transport)), logger_(logger ? std::move(*logger) : logging::Default()) {}

// Success here means that all three calls went through, not that the card was charged: a capture
// replying "requires_capture" is still returned as a result, and the caller has to look at its
// status.
Result<CardPresentResult> ServerDrivenStripeDriver::CollectPayment(const Context& ctx, std::string_view store_id,
                                                                   std::string_view order_id,
                                                                   std::string_view order_ref,
                                                                   std::string_view reader_id,
                                                                   const decimal::Decimal& amount,
                                                                   std::string_view currency) {
  std::string intent_ref;
  // Sent as text with exactly two decimals, so 12.345 goes out as "12.35".
  const std::string amount_text = amount.StringFixed(2);
  Status intent = transport_->Post(
      ctx, StepPath(store_id, "intent"),
      jsonx::TextObject({{"order_ref", order_ref},
                  {"amount", amount_text},
                  {"currency", currency, true},
                  {"capture_mode", "automatic", true}}),
      [&](const jsonx::Value& reply) {
        // Fills the local that the next two bodies are built from, so the reply must be read
        // before they are written.
        jsonx::ObjectReader r(reply);
        r.Text("intent_ref", intent_ref);
        return r.Outcome();
      });
  if (!intent) return FailWrap(intent.error(), "create card-present intent");

  // The reader's status is the backend's to judge; the capture tells.
  Status processed =
      transport_->Post(ctx, StepPath(store_id, "process"),
                       jsonx::TextObject({{"intent_ref", intent_ref}, {"reader_id", reader_id}}), {});
  if (!processed) return FailWrap(processed.error(), "drive reader");

  CardPresentResult result;
  // The order ID first appears in this step; the intent was made with the order reference instead.
  Status captured = transport_->Post(
      ctx, StepPath(store_id, "capture"), jsonx::TextObject({{"intent_ref", intent_ref}, {"order_id", order_id}}),
      [&](const jsonx::Value& reply) {
        jsonx::ObjectReader r(reply);
        r.Text("status", result.Status);
        r.Text("provider_ref", result.ProviderRef);
        r.Text("payment_id", result.PaymentID);
        r.Text("amount", result.Amount);
        r.Text("card_brand", result.CardBrand);
        r.Text("last4", result.Last4);
        return r.Outcome();
      });
  if (!captured) return FailWrap(captured.error(), "capture card-present");

  logger_.Info("card-present collected", {{"store_id", store_id},
                                          {"order_id", order_id},
                                          {"status", result.Status},
                                          {"provider_ref", result.ProviderRef}});
  return result;
}

Result<std::vector<CardReader>> ServerDrivenStripeDriver::ListReaders(const Context& ctx, std::string_view store_id) {
  std::vector<CardReader> readers;
  Status got = transport_->Get(ctx, StepPath(store_id, "readers"), [&](const jsonx::Value& reply) {
    jsonx::ObjectReader r(reply);
    // A record that does not read is logged under its "reader_id" and skipped, so one bad reader
    // does not hide the others. A failed call still fails the whole list.
    jsonx::ReadRecordsMember(r, "readers", readers, {logger_, "card readers", "reader_id"}, ReadCardReader);
    return r.Outcome();
  });
  if (!got) return FailWrap(got.error(), "list readers");
  return readers;
}

std::shared_ptr<CardReaderTransport> NewAPICardReaderTransport(std::shared_ptr<connect::APIClient> client) {
  return std::make_shared<APICardReaderTransport>(std::move(client));
}

}  // namespace qb::checkout
