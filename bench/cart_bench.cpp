// The cart's hot paths on a large sale: its total, the payable the register
// shows (the total and the tax on top of it, worked out once per change of
// the cart), and one tick of the active-cart save when nothing changed
// (snapshot, stored form, compare). Each sits beside a plain loop over the
// same values, the floor that the cart's locking, copying and encoding add to.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "internal/clock/fake_clock.h"
#include "internal/jsonx/writer.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/cart/active_cart.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/payable_per_revision.h"
#include "internal/modules/connect/endpoints/tax_ruleset_wire.h"

namespace {

using qb::decimal::Decimal;
namespace checkout = qb::checkout;

constexpr int kLines = 200;

Decimal D(std::string_view text) { return Decimal::Parse(text).value(); }

// 200 lines of mixed scales, every third with options, under a 12.5 %
// discount.
checkout::CartSnapshot LargeSale() {
  const char* prices[] = {"12.50", "1500", "0.99", "3.25", "1234.5", "0.125", "29.997", "100.00"};
  const char* quantities[] = {"1", "2", "0.5", "1.25", "3", "0.125"};
  checkout::CartSnapshot sale;
  for (int i = 0; i < kLines; ++i) {
    checkout::CartItem line;
    line.ProductID = "product-" + std::to_string(i);
    line.LineID = line.ProductID;
    line.Name = "Product number " + std::to_string(i);
    line.BasePrice = D(prices[i % 8]);
    line.UnitPrice = line.BasePrice;
    line.Quantity = D(quantities[i % 6]);
    line.Currency = "NGN";
    line.ProductType = "PRODUCT";
    line.AvailableStock = "42.000";
    if (i % 3 == 0) {
      line.Options = {{"opt-a", "Large", "Size", D("1"), D("0.75")}, {"opt-b", "Egg", "Extras", D("2"), D("0.3")}};
      line.UnitPrice = line.BasePrice + D("1.35");
      line.LineID += "|opt-ax1|opt-bx2";
    }
    if (i % 7 == 0) line.DiscountAmt = D("0.50");
    sale.Items.push_back(line);
  }
  sale.DiscountAmount = D("12.5");
  sale.DiscountType = "percentage";
  sale.StationReference = "0b8e6f1c-3c1e-4d59-9a53-0c7f6a1b2c3d";
  return sale;
}

// Each line's unit price, quantity and discount, as the plain loops read them.
struct LineValues {
  std::vector<Decimal> unit, quantity, discount;
};

LineValues ReadyValues(const checkout::CartSnapshot& sale) {
  LineValues values;
  for (const auto& line : sale.Items) {
    values.unit.push_back(line.UnitPrice);
    values.quantity.push_back(line.Quantity);
    values.discount.push_back(line.DiscountAmt);
  }
  return values;
}

void BM_CartTotal(benchmark::State& state) {
  checkout::Cart cart;
  cart.Restore(LargeSale());
  for (auto _ : state) benchmark::DoNotOptimize(cart.Total());
}
BENCHMARK(BM_CartTotal);

// The same arithmetic over ready Decimals, without the cart.
void BM_PlainTotalLoop(benchmark::State& state) {
  const checkout::CartSnapshot sale = LargeSale();
  auto [unit, quantity, discount] = ReadyValues(sale);
  const Decimal hundred(100);
  for (auto _ : state) {
    Decimal subtotal;
    for (std::size_t i = 0; i < unit.size(); ++i) subtotal += unit[i] * quantity[i] - discount[i];
    benchmark::DoNotOptimize(subtotal - (subtotal * sale.DiscountAmount).Divide(hundred, 16).value());
  }
}
BENCHMARK(BM_PlainTotalLoop);

// 7.5 % on top of the prices, each line rounded half away from zero to 2
// places.
std::optional<qb::connect::TaxRulesetWire> TaxOnTop() {
  return qb::connect::TaxRulesetWire{.Enabled = true,
                                     .HomeJurisdiction = "NG",
                                     .IsInclusive = false,
                                     .RoundingStrategy = "half_up_line",
                                     .Places = 2,
                                     .Lines = {{.Rate = "7.5", .ChargeBase = "", .Label = "VAT"}},
                                     .Registrations = {}};
}

// The discount of one line, set anew before each payable: every payable is
// worked out afresh.
const Decimal kLineDiscounts[] = {D("0.10"), D("0.20")};

void BM_CartPayableAfterChange(benchmark::State& state) {
  checkout::Cart cart;
  cart.Restore(LargeSale());
  checkout::PayablePerRevision payable(cart);
  const auto rules = TaxOnTop();
  std::size_t turn = 0;
  for (auto _ : state) {
    cart.SetLineDiscount("product-1", kLineDiscounts[++turn % 2]);
    benchmark::DoNotOptimize(payable.For(rules));
  }
}
BENCHMARK(BM_CartPayableAfterChange);

// A frame between changes: the payable of a cart that has not changed.
void BM_CartPayableUnchanged(benchmark::State& state) {
  checkout::Cart cart;
  cart.Restore(LargeSale());
  checkout::PayablePerRevision payable(cart);
  const auto rules = TaxOnTop();
  for (auto _ : state) benchmark::DoNotOptimize(payable.For(rules));
}
BENCHMARK(BM_CartPayableUnchanged);

// The same arithmetic over ready Decimals after the same change: the line
// totals, their sum, the discount and the lines' shares of it (16-place
// divisions), and each line's tax, rounded, summed onto the total.
void BM_PlainPayableLoop(benchmark::State& state) {
  const checkout::CartSnapshot sale = LargeSale();
  auto [unit, quantity, discount] = ReadyValues(sale);
  const Decimal hundred(100);
  const Decimal rate = D("7.5");
  std::vector<Decimal> totals(unit.size());
  std::size_t turn = 0;
  for (auto _ : state) {
    discount[1] = kLineDiscounts[++turn % 2];
    Decimal subtotal;
    for (std::size_t i = 0; i < unit.size(); ++i) {
      totals[i] = unit[i] * quantity[i] - discount[i];
      subtotal += totals[i];
    }
    const Decimal off = (subtotal * sale.DiscountAmount).Divide(hundred, 16).value();
    const Decimal fraction = rate.Divide(hundred, 16).value();
    Decimal given, tax;
    for (std::size_t i = 0; i < totals.size(); ++i) {
      const Decimal share =
          i + 1 < totals.size() ? (off * totals[i]).Divide(subtotal, 16).value().Round(2) : off - given;
      given += share;
      tax += ((totals[i] - share) * fraction).Round(2);
    }
    benchmark::DoNotOptimize(subtotal - off + tax);
  }
}
BENCHMARK(BM_PlainPayableLoop);

// A database that takes every statement and returns no rows; the unchanged
// tick never reaches it after the first save.
class NullQuerier final : public qb::store::Querier {
 protected:
  qb::Result<qb::store::ExecResult> DoExec(const qb::Context&, std::string_view,
                                           std::span<const qb::store::Value>) override {
    return qb::store::ExecResult{};
  }
  qb::Result<qb::store::Rows> DoQuery(const qb::Context&, std::string_view,
                                      std::span<const qb::store::Value>) override {
    return qb::Fail("no rows here");
  }
};

void BM_SaveTickUnchanged(benchmark::State& state) {
  checkout::Cart cart;
  cart.Restore(LargeSale());
  NullQuerier db;
  qb::clock::FakeClock clock;
  checkout::ActiveCart active(cart, db, clock, qb::logging::Discard());
  const qb::Context ctx = qb::Context::Background();
  active.Save(ctx);
  for (auto _ : state) active.Save(ctx);
}
BENCHMARK(BM_SaveTickUnchanged);

// The same lines, every key of them, written from texts rendered beforehand.
void BM_PlainWriterLoop(benchmark::State& state) {
  using Fields = std::vector<std::pair<std::string, std::string>>;
  struct Texts {
    Fields text;
    std::vector<std::pair<std::string, bool>> flags;
    std::vector<Fields> options;
  };
  std::vector<Texts> lines;
  for (const auto& line : LargeSale().Items) {
    Texts texts;
    texts.text = {{"LineID", line.LineID},
                  {"ProductID", line.ProductID},
                  {"Name", line.Name},
                  {"BasePrice", line.BasePrice.String()},
                  {"UnitPrice", line.UnitPrice.String()},
                  {"Quantity", line.Quantity.String()},
                  {"DiscountAmt", line.DiscountAmt.String()},
                  {"Currency", line.Currency},
                  {"Barcode", line.Barcode},
                  {"ImageURL", line.ImageURL},
                  {"ProductType", line.ProductType},
                  {"AvailableStock", line.AvailableStock}};
    texts.flags = {
        {"VariablePrice", line.VariablePrice}, {"AllowFractions", line.AllowFractions}, {"OnDemand", line.OnDemand}};
    for (const auto& option : line.Options) {
      texts.options.push_back({{"OptionID", option.OptionID},
                               {"Name", option.Name},
                               {"GroupName", option.GroupName},
                               {"Quantity", option.Quantity.String()},
                               {"UnitPrice", option.UnitPrice.String()}});
    }
    lines.push_back(std::move(texts));
  }
  auto writeFields = [](qb::jsonx::Writer& w, const Fields& fields) {
    for (const auto& [key, value] : fields) {
      w.Key(key);
      w.String(value);
    }
  };
  for (auto _ : state) {
    qb::jsonx::Writer w;
    w.BeginArray();
    for (const Texts& line : lines) {
      w.BeginObject();
      writeFields(w, line.text);
      for (const auto& [key, flag] : line.flags) {
        w.Key(key);
        w.Bool(flag);
      }
      w.Key("Options");
      w.BeginArray();
      for (const Fields& option : line.options) {
        w.BeginObject();
        writeFields(w, option);
        w.EndObject();
      }
      w.EndArray();
      w.EndObject();
    }
    w.EndArray();
    benchmark::DoNotOptimize(w.Take());
  }
}
BENCHMARK(BM_PlainWriterLoop);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(argc, argv,
                                 qb::bench::RatioReporter({{"BM_CartTotal", "BM_PlainTotalLoop", "total / plain loop"},
                                                           {"BM_CartPayableAfterChange", "BM_PlainPayableLoop",
                                                            "payable after a change / plain loop"},
                                                           {"BM_CartPayableUnchanged", "BM_PlainPayableLoop",
                                                            "payable unchanged / plain loop"},
                                                           {"BM_SaveTickUnchanged", "BM_PlainWriterLoop",
                                                            "unchanged save tick / plain writer"}}));
}
