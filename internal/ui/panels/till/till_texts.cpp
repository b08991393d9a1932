/*
 * Turns a cash shift into the words the till screen shows: a row title, an optional over/short
 * result with its colour, and the label and value lines of the details. The functions only read
 * the shift and share no state, so they can be called in any order. Times go through
 * ShiftTimeText, amounts through checkout::FormatMoney in the caller's currency.
 */
#include "internal/ui/panels/till/till_texts.h"

#include "internal/modules/checkout/cart/money_format.h"
#include "internal/ui/components/palette.h"
#include "internal/utf8/utf8.h"

namespace qb::till_panel {
namespace {

constexpr std::size_t kShortTimeLength = 15;

}  // namespace

std::string ShiftTimeText(std::string_view time) {
  // Where each character starts, by the backend's reading of UTF-8.
  std::vector<std::size_t> starts;
  // Steps by the decoded width, so the loop ends only while that width is at least 1 for the bytes
  // left.
  for (std::size_t i = 0; i < time.size(); i += utf8::DecodeRune(time, i).width) starts.push_back(i);
  if (starts.size() <= kShortTimeLength) return std::string(time);
  // Needs `from` below starts.size(). Past the return above there are at least 16 starts, so 0 and
  // 11 both hold; `to` may equal the count, and the end is then the end of the text.
  auto characters = [&](std::size_t from, std::size_t to) {  // [from, to), counted from 0
    const std::size_t end = to < starts.size() ? starts[to] : time.size();
    return time.substr(starts[from], end - starts[from]);
  };
  std::string text(characters(0, 10));
  text += ' ';
  // Index 10, the "T" of "2026-11-18T02:24", falls between the two pieces and is dropped.
  text += characters(11, 16);
  return text;
}

std::string ShiftRowTitle(const till::CashShift& shift) {
  if (!shift.Register) return shift.Status;
  return "Register " + shift.Register->RegisterNumber + " · " + shift.Status;
}

std::optional<ShiftResult> ShiftRowResult(const till::CashShift& shift, std::string_view currency) {
  if (shift.Variance.empty() || shift.Status == till::kShiftOpen) return std::nullopt;
  if (shift.VarianceStatus == "OVER") {
    return ShiftResult{"Over " + checkout::FormatMoney(shift.Variance, currency), components::StatusWarning};
  }
  if (shift.VarianceStatus == "SHORT") {
    return ShiftResult{"Short " + checkout::FormatMoney(shift.Variance, currency), components::StatusDanger};
  }
  // Reached by every status other than the exact "OVER" and "SHORT". The amount is not looked at,
  // so "12.50" with "over" still reads Balanced.
  return ShiftResult{"Balanced", components::StatusSuccess};
}

std::vector<DetailLine> ShiftDetailLines(const till::CashShift& shift, std::string_view currency) {
  auto money = [&](std::string_view amount) { return checkout::FormatMoney(amount, currency); };
  std::vector<DetailLine> lines{{"Status", shift.Status}, {"Opened", ShiftTimeText(shift.OpenedAt)}};
  if (!shift.ClosedAt.empty()) lines.push_back({"Closed", ShiftTimeText(shift.ClosedAt)});
  lines.push_back({"Opening Float", money(shift.OpeningFloat)});
  lines.push_back({"Expected Cash", money(shift.ExpectedCash)});
  if (!shift.ActualCash.empty()) lines.push_back({"Counted Cash", money(shift.ActualCash)});
  if (!shift.Variance.empty()) {
    // The status goes into the label as it stands, and the amount keeps its own sign.
    lines.push_back({"Variance (" + shift.VarianceStatus + ")", money(shift.Variance)});
  }
  lines.push_back({"Total Sales", money(shift.TotalSales)});
  lines.push_back({"Total Safe Drops", money(shift.TotalSafeDrops)});
  return lines;
}

}  // namespace qb::till_panel
