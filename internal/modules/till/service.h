#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/decimal/decimal.h"
#include "internal/logging/logger.h"
#include "internal/modules/till/shift_amount.h"
#include "internal/modules/till/shift_records.h"

namespace qb::auth {
class AuthState;
}
namespace qb::connect {
class APIClient;
}

namespace qb::till {

// "no store selected": nothing was sent.
extern const Error ErrNoStoreSelected;

// The cash registers, shifts and safe drops of the selected store, kept by
// the backend. No state of its own: every call goes to the backend in the
// staff form, and a failure leaves the shift as the backend has it.
class Service {
 public:
  Service(std::shared_ptr<auth::AuthState> sign_in, std::shared_ptr<connect::APIClient> client,
          logging::Logger logger);

  [[nodiscard]] Result<std::vector<CashRegister>> ListRegisters(const Context& ctx);
  // The signed-in staff member's shifts in the backend's order.
  [[nodiscard]] Result<std::vector<CashShift>> MyShifts(const Context& ctx);
  // The first of MyShifts whose status is exactly "OPEN".
  [[nodiscard]] Result<std::optional<CashShift>> CurrentOpenShift(const Context& ctx);
  [[nodiscard]] Result<CashShift> GetShift(const Context& ctx, std::string_view shift_id);
  // Amounts go out as SentAmount gives them: ErrInvalidAmount, and nothing
  // sent, for a float or a count below zero or a drop not above it.
  [[nodiscard]] Result<CashShift> OpenShift(const Context& ctx, std::string_view register_id,
                                            const decimal::Decimal& opening_float);
  // Empty notes are not sent.
  [[nodiscard]] Result<CashShift> CloseShift(const Context& ctx, std::string_view shift_id,
                                             const decimal::Decimal& counted, std::string_view notes);
  [[nodiscard]] Result<SafeDrop> CreateSafeDrop(const Context& ctx, std::string_view shift_id,
                                                const decimal::Decimal& amount, std::string_view notes);

 private:
  Result<std::string> StoreID() const;
  // Tracks `event` once per `key` when the staff member's analytics stand
  // for the store the shift belongs to.
  void TrackForStore(std::string_view event, std::string_view key, const std::string& store_id) const;

  std::shared_ptr<auth::AuthState> signIn_;
  std::shared_ptr<connect::APIClient> client_;
  logging::Logger logger_;
};

}  // namespace qb::till
