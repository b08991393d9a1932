/*
 * Keeps the state of one sale in state_ and lets several threads read and change it. Methods that
 * modify it open a Change first and hold it until they return; readers take a shared lock on mu_
 * and return copies, so no reference to the state leaves the class. The helpers ending in Locked
 * take no lock themselves and rely on the caller's. Sums and age rules are left to CartSnapshot
 * and the age check functions, while the code here decides which line an added product or a key
 * belongs to.
 */
#include "internal/modules/checkout/cart/cart.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "internal/ids/uuid.h"

namespace qb::checkout {
namespace {

using decimal::Decimal;

constexpr std::string_view kDefaultProductType = "PRODUCT";

// The identity of a line: the product's public ID alone for a fixed price
// without options; otherwise the ID, "price=" and the price fixed to 2
// decimals for a variable price, and "<option ID>x<quantity>" per option in
// byte order, joined by "|".
std::string lineIdentity(const SearchResult& product, const Decimal& price, std::span<const SelectedOption> options) {
  // A fixed price is not part of the identity. With a variable price of 12.5 and option "o1" taken
  // twice, product "rice" becomes "rice|price=12.50|o1x2".
  if (!product.VariablePrice && options.empty()) return product.PublicID;
  std::vector<std::string> option_parts;
  for (const SelectedOption& option : options) option_parts.push_back(option.OptionID + "x" + option.Quantity.String());
  // The order in which options were picked must not matter, or the same choice would make two
  // lines.
  std::sort(option_parts.begin(), option_parts.end());
  std::string identity = product.PublicID;
  if (product.VariablePrice) identity += "|price=" + price.StringFixed(2);
  for (const std::string& part : option_parts) identity += "|" + part;
  return identity;
}

// The price plus each option's price times its quantity; a quantity of zero
// or less counts once.
Decimal unitPriceWith(const Decimal& price, std::span<const SelectedOption> options) {
  Decimal unit = price;
  for (const SelectedOption& option : options) {
    // A price of 5 with an option at 1 taken twice gives 7; with a quantity of 0 the option still
    // counts once and gives 6.
    unit += option.Quantity.Sign() > 0 ? option.UnitPrice * option.Quantity : option.UnitPrice;
  }
  return unit;
}

CartItem newLine(std::string line_id, const SearchResult& product, const Decimal& price,
                 std::span<const SelectedOption> options) {
  CartItem line;
  line.LineID = std::move(line_id);
  line.ProductID = product.PublicID;
  line.Name = product.Name;
  // BasePrice leaves the options out, UnitPrice includes them.
  line.BasePrice = price;
  line.UnitPrice = unitPriceWith(price, options);
  line.Quantity = Decimal(1);
  line.Currency = product.Currency;
  line.Barcode = product.Barcode;
  line.ImageURL = product.ImageURL;
  line.ProductType = product.ProductType.empty() ? std::string(kDefaultProductType) : product.ProductType;
  line.VariablePrice = product.VariablePrice;
  line.AllowFractions = product.AllowFractions;
  line.AvailableStock = product.AvailableStock;
  line.OnDemand = product.OnDemand;
  line.Options.assign(options.begin(), options.end());
  line.ContentClasses = product.ContentClasses;
  line.MinAge = product.MinAge;
  line.IsExplicit = product.IsExplicit;
  return line;
}

// The first line whose LineID or ProductID equals the key.
template <typename Lines>
auto firstMatch(Lines& lines, std::string_view key) {
  // Both fields are tested line by line, so list order decides: if "rice|o1x2" stands before a
  // plain "rice", the key "rice" finds the configured line.
  return std::find_if(lines.begin(), lines.end(),
                      [&](const CartItem& line) { return line.LineID == key || line.ProductID == key; });
}

}  // namespace

// A price that does not parse counts as zero; the product is still added.
void Cart::AddItem(const SearchResult& product) {
  AddConfiguredItem(product, Decimal::Parse(product.Price).value_or(Decimal()), {});
}

void Cart::AddConfiguredItem(const SearchResult& product, const Decimal& price,
                             std::span<const SelectedOption> options) {
  std::string line_id = lineIdentity(product, price, options);
  // Lines of a stored cart without identities match on the product when
  // the new line's identity is the product alone.
  const bool bare = line_id == product.PublicID;
  Change change(*this);
  for (CartItem& line : state_.Items) {
    if (line.LineID == line_id || (bare && line.LineID.empty() && line.ProductID == product.PublicID)) {
      // Only the quantity rises. The line keeps the name, prices and other details it was created
      // with.
      line.Quantity += Decimal(1);
      return;
    }
  }
  // Reached when no line matched, so line_id is no longer needed and can be moved.
  state_.Items.push_back(newLine(std::move(line_id), product, price, options));
}

void Cart::RemoveItem(std::string_view key) {
  Change change(*this);
  removeLocked(key);
}

// Zero or less removes the line, so this method never stores such a quantity. An unknown key
// changes nothing.
void Cart::SetQuantity(std::string_view key, const Decimal& quantity) {
  Change change(*this);
  CartItem* line = findLocked(key);
  if (line == nullptr) return;
  if (quantity.Sign() > 0) {
    line->Quantity = quantity;
  } else {
    removeLocked(key);
  }
}

// The delta may be negative: a quantity of 2 with -2 reaches 0 and the line goes.
void Cart::IncrementQuantity(std::string_view key, std::int64_t delta) {
  Change change(*this);
  CartItem* line = findLocked(key);
  if (line == nullptr) return;
  line->Quantity += Decimal(delta);
  // The key finds the same line again, as matching does not look at quantities. `line` must not be
  // used after the removal.
  if (line->Quantity.Sign() <= 0) removeLocked(key);
}

void Cart::SetLineDiscount(std::string_view key, const Decimal& amount) {
  Change change(*this);
  if (CartItem* line = findLocked(key)) line->DiscountAmt = amount;
}

// Adds up the lines that share a product but differ in options or price, so it matches on
// ProductID and not on LineID.
Decimal Cart::QuantityForProduct(std::string_view product_id) const {
  std::shared_lock lock(mu_);
  Decimal sum;
  for (const CartItem& line : state_.Items) {
    if (line.ProductID == product_id) sum += line.Quantity;
  }
  return sum;
}

std::vector<CartItem> Cart::Items() const {
  std::shared_lock lock(mu_);
  return state_.Items;
}

// Counts lines, not units: one line with quantity 3 counts as 1.
std::size_t Cart::ItemCount() const {
  std::shared_lock lock(mu_);
  return state_.Items.size();
}

std::int64_t Cart::TotalQuantity() const {
  Decimal whole;
  {
    std::shared_lock lock(mu_);
    // Truncates the sum, not each line: 1.5 + 1.5 gives 3, and 2.75 gives 2.
    whole = state_.TotalQuantity().Round(0, decimal::RoundingMode::kTruncate);
  }
  // Beyond int64 only in theory; the nearest end rather than a wrapped value.
  using Limits = std::numeric_limits<std::int64_t>;
  return whole.ToInt64().value_or(whole.Sign() < 0 ? Limits::min() : Limits::max());
}

std::string Cart::TotalQuantityDisplay() const {
  Decimal sum;
  {
    std::shared_lock lock(mu_);
    // Copies the sum under the lock and formats it after the lock is released.
    sum = state_.TotalQuantity();
  }
  return FormatQuantity(sum);
}

bool Cart::IsEmpty() const {
  std::shared_lock lock(mu_);
  return state_.Items.empty();
}

std::string Cart::Currency() const {
  std::shared_lock lock(mu_);
  return state_.Currency();
}

Decimal Cart::Subtotal() const {
  std::shared_lock lock(mu_);
  return state_.Subtotal();
}

Decimal Cart::Discount() const {
  std::shared_lock lock(mu_);
  return state_.Discount();
}

Decimal Cart::Total() const {
  std::shared_lock lock(mu_);
  return state_.Total();
}

// Both fields change under one Change, so a reader cannot pair the new amount with the old type.
void Cart::SetOrderDiscount(const Decimal& amount, std::string_view discount_type) {
  Change change(*this);
  state_.DiscountAmount = amount;
  state_.DiscountType = discount_type;
}

std::optional<AppliedCoupon> Cart::Coupon() const {
  std::shared_lock lock(mu_);
  return state_.Coupon;
}

void Cart::SetCoupon(const std::optional<AppliedCoupon>& coupon) {
  Change change(*this);
  state_.Coupon = coupon;
}

std::optional<Customer> Cart::Customer() const {
  std::shared_lock lock(mu_);
  return state_.Customer;
}

// The type needs its namespace here, because inside Cart the plain name Customer means the method.
void Cart::SetCustomer(const std::optional<checkout::Customer>& customer) {
  Change change(*this);
  state_.Customer = customer;
}

std::string Cart::Notes() const {
  std::shared_lock lock(mu_);
  return state_.Notes;
}

void Cart::SetNotes(std::string_view notes) {
  Change change(*this);
  state_.Notes = notes;
}

std::string Cart::ServiceType() const {
  std::shared_lock lock(mu_);
  return state_.ServiceType;
}

void Cart::SetServiceType(std::string_view service_type) {
  Change change(*this);
  state_.ServiceType = service_type;
}

std::string Cart::Cashier() const {
  std::shared_lock lock(mu_);
  return state_.Cashier;
}

void Cart::SetCashier(std::string_view cashier) {
  Change change(*this);
  state_.Cashier = cashier;
}

bool Cart::StationFired() const {
  std::shared_lock lock(mu_);
  return state_.StationFired;
}

void Cart::SetStationFired(bool fired) {
  Change change(*this);
  state_.StationFired = fired;
}

// Not const, since the first call creates the reference. Check and creation share one Change, and
// later calls return the same value until it is forgotten, cleared or replaced by Restore().
std::string Cart::StationReference() {
  Change change(*this);
  if (state_.StationReference.empty()) state_.StationReference = ids::NewUUIDv4();
  return state_.StationReference;
}

void Cart::ForgetStationReference(std::string_view key) {
  Change change(*this);
  // A caller that still holds an older reference cannot drop the one now in use.
  if (state_.StationReference == key) state_.StationReference.clear();
}

void Cart::Clear() {
  Change change(*this);
  // Starts over with a default snapshot, so the coupon, customer, cashier, station reference and
  // age confirmations go along with the lines.
  state_ = CartSnapshot();
}

CartSnapshot Cart::Snapshot() const {
  std::shared_lock lock(mu_);
  return state_;
}

// Takes the amounts from one state. Separate calls to Subtotal(), Discount() and Total() lock one
// by one, and a change may fall between them.
CartAmounts Cart::Amounts() const {
  std::shared_lock lock(mu_);
  return state_.Amounts();
}

std::uint64_t Cart::Revision() const {
  std::shared_lock lock(mu_);
  return revision_;
}

// Replaces the whole state in one step, so a concurrent Snapshot() gets the old state or the new
// one, never a mixture.
void Cart::Restore(const CartSnapshot& snapshot) {
  Change change(*this);
  state_ = snapshot;
}

bool Cart::NeedsAgeCheck(std::string_view key) const {
  std::shared_lock lock(mu_);
  const CartItem* line = findLocked(key);
  // An unknown key needs no check.
  return line != nullptr && ageCheckPending(*line, state_.AgeChecks);
}

std::vector<CartItem> Cart::PendingAgeChecks() const {
  std::shared_lock lock(mu_);
  std::vector<CartItem> pending;
  for (const CartItem& line : state_.Items) {
    if (ageCheckPending(line, state_.AgeChecks)) pending.push_back(line);
  }
  return pending;
}

bool Cart::ConfirmAgeCheck(std::string_view key, Time at) {
  Change change(*this);
  const CartItem* line = findLocked(key);
  if (line == nullptr) return false;
  const std::vector<std::string> keys = line->AgeCheckKeys();
  if (keys.empty()) return false;
  // Adds one entry per key, so a line with "alcohol" and 21 records two. try_emplace leaves an
  // existing entry alone, which keeps the time of the first confirmation.
  for (const std::string& restriction : keys) state_.AgeChecks.try_emplace(restriction, at);
  return true;
}

bool Cart::DeclineAgeCheck(std::string_view key) {
  Change change(*this);
  return removeLocked(key);
}

std::optional<AgeConfirmation> Cart::AgeConfirmation() const {
  std::shared_lock lock(mu_);
  return state_.AgeConfirmation();
}

// The pointer goes into state_.Items: use it only while the lock is held and before lines are
// added or removed.
CartItem* Cart::findLocked(std::string_view key) {
  auto found = firstMatch(state_.Items, key);
  return found == state_.Items.end() ? nullptr : &*found;
}

const CartItem* Cart::findLocked(std::string_view key) const {
  auto found = firstMatch(state_.Items, key);
  return found == state_.Items.end() ? nullptr : &*found;
}

// Removes the first match alone and tells whether there was one, which DeclineAgeCheck passes on
// to its caller.
bool Cart::removeLocked(std::string_view key) {
  auto found = firstMatch(state_.Items, key);
  if (found == state_.Items.end()) return false;
  state_.Items.erase(found);
  return true;
}


}  // namespace qb::checkout
