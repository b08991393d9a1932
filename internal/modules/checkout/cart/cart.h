#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/decimal/decimal.h"
#include "internal/modules/checkout/cart/age_checks.h"
#include "internal/modules/checkout/cart/cart_item.h"
#include "internal/modules/checkout/cart/cart_snapshot.h"
#include "internal/modules/checkout/cart/customer.h"
#include "internal/modules/checkout/cart/search_result.h"

// The sale being rung up on this till: one cart for the whole program, shared
// by the register and payment screens, order placement, receipts, parked tabs
// and the saved active cart.
namespace qb::checkout {

// Every operation holds the cart's lock for its whole run (readers shared,
// changes exclusive) and never calls out while holding it; readers hand out
// copies. A caller that needs several values of one state takes a Snapshot.
//
// Operations that take a line key act on the first line whose LineID or
// ProductID equals it, and do nothing when none does. Nothing is rounded
// except divisions, and nothing is clamped or checked against stock.
class Cart {
 public:
  Cart() = default;
  Cart(const Cart&) = delete;
  Cart& operator=(const Cart&) = delete;

  // Called after every change, outside the lock, on the changing thread; it
  // must only take note (wake a loop). Set or cleared only while no other
  // thread uses the cart.
  void SetChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }

  // Adds one unit of the product at its Price (zero when the text is not a
  // decimal number), without options.
  void AddItem(const SearchResult& product);
  // Adds one unit of a configured product at `price`. A line of the same
  // identity (the product, for variable prices the price fixed to 2 decimals,
  // and the options with their quantities in any order) gains one unit and is
  // otherwise left as first added; else a new line is appended.
  void AddConfiguredItem(const SearchResult& product, const decimal::Decimal& price,
                         std::span<const SelectedOption> options);
  void RemoveItem(std::string_view key);
  // A quantity of zero or less removes the line.
  void SetQuantity(std::string_view key, const decimal::Decimal& quantity);
  // A result of zero or less removes the line.
  void IncrementQuantity(std::string_view key, std::int64_t delta);
  void SetLineDiscount(std::string_view key, const decimal::Decimal& amount);

  // The quantities of every line of the product, whatever its options.
  decimal::Decimal QuantityForProduct(std::string_view product_id) const;
  std::vector<CartItem> Items() const;
  // Lines, not units.
  std::size_t ItemCount() const;
  // The sum of the quantities, cut to its integer part.
  std::int64_t TotalQuantity() const;
  // FormatQuantity of the sum of the quantities.
  std::string TotalQuantityDisplay() const;
  bool IsEmpty() const;
  // The first line's currency; empty without lines.
  std::string Currency() const;

  decimal::Decimal Subtotal() const;
  // The order discount plus the coupon.
  decimal::Decimal Discount() const;
  // Subtotal − Discount of one state of the cart.
  decimal::Decimal Total() const;
  // "percentage" makes the amount a percentage of the subtotal; any other
  // type an amount.
  void SetOrderDiscount(const decimal::Decimal& amount, std::string_view discount_type);
  std::optional<AppliedCoupon> Coupon() const;
  void SetCoupon(const std::optional<AppliedCoupon>& coupon);

  std::optional<checkout::Customer> Customer() const;
  void SetCustomer(const std::optional<checkout::Customer>& customer);
  std::string Notes() const;
  void SetNotes(std::string_view notes);
  std::string ServiceType() const;
  void SetServiceType(std::string_view service_type);
  std::string Cashier() const;
  void SetCashier(std::string_view cashier);
  bool StationFired() const;
  void SetStationFired(bool fired);

  // The sale's reference (a random UUID), made the first time anyone asks and
  // kept until Clear or Restore: the idempotency key of the order.
  std::string StationReference();
  // Drops the station reference while it is still `key`, so that the next
  // ask makes a new one: for a sale the backend refused, whose key placed
  // nothing and must not be sent again with another body.
  void ForgetStationReference(std::string_view key);

  // Back to the state of a fresh cart.
  void Clear();
  // A copy of the whole state; never makes a station reference.
  CartSnapshot Snapshot() const;
  // The money of the state, without a copy of the lines.
  CartAmounts Amounts() const;
  // Grows with every change (any call that may change the state): a copy
  // taken after reading it is current for as long as it stays the same.
  std::uint64_t Revision() const;
  // Replaces the whole state with a copy of the snapshot.
  void Restore(const CartSnapshot& snapshot);

  // Whether the line has a restriction no confirmation covers; false when no
  // line matches.
  bool NeedsAgeCheck(std::string_view key) const;
  // Copies of the lines that need an age check, in cart order.
  std::vector<CartItem> PendingAgeChecks() const;
  // Records `at` for each restriction key of the line not confirmed before
  // (a key keeps its first time); false when no line matches or the line has
  // no restriction.
  bool ConfirmAgeCheck(std::string_view key, Time at);
  // Removes the line; true when one was removed.
  bool DeclineAgeCheck(std::string_view key);
  std::optional<checkout::AgeConfirmation> AgeConfirmation() const;

 private:
  // The first line whose LineID or ProductID equals the key.
  CartItem* findLocked(std::string_view key);
  const CartItem* findLocked(std::string_view key) const;
  bool removeLocked(std::string_view key);

  // The exclusive lock of a change; tells the listener once released.
  class Change {
   public:
    explicit Change(Cart& cart) : cart_(cart), lock_(cart.mu_) { ++cart.revision_; }
    ~Change() {
      lock_.unlock();
      if (cart_.listener_) cart_.listener_();
    }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

   private:
    Cart& cart_;
    std::unique_lock<std::shared_mutex> lock_;
  };

  mutable std::shared_mutex mu_;
  CartSnapshot state_;
  std::uint64_t revision_ = 0;
  std::function<void()> listener_;
};

}  // namespace qb::checkout
