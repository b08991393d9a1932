#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "internal/base/error.h"
#include "internal/jsonx/value.h"

// The backend's cash registers, shifts and safe drops; money and times stay
// the texts the backend sent.
namespace qb::till {

// The status of a shift that is still open.
inline constexpr std::string_view kShiftOpen = "OPEN";

struct CashRegister {
  std::string ID;                    // "id"
  std::string RegisterNumber;        // "register_number"
  std::string Location;              // "location"
  std::string Status;                // "status"
  std::string DefaultOpeningFloat;   // "default_opening_float"

  friend bool operator==(const CashRegister&, const CashRegister&) = default;
};

struct ShiftUser {
  std::int64_t ID = 0;      // "id"
  std::string DisplayName;  // "display_name"
  std::string FirstName;    // "first_name"

  friend bool operator==(const ShiftUser&, const ShiftUser&) = default;
};

struct CashShift {
  std::string ID;                     // "id"
  std::string Status;                 // "status"
  std::string OpenedBy;               // "opened_by": the raw JSON, any form
  std::optional<ShiftUser> OpenedByDetail;  // "opened_by_detail"
  std::optional<ShiftUser> ClosedByDetail;  // "closed_by_detail"
  std::optional<CashRegister> Register;     // "cash_register"
  std::string OpeningFloat;           // "opening_float"
  std::string ExpectedCash;           // "expected_cash"
  std::string ActualCash;             // "actual_cash"
  std::string Variance;               // "variance"
  std::string VarianceStatus;         // "variance_status"
  std::string TotalSales;             // "total_sales"
  std::string TotalRefunds;           // "total_refunds"
  std::string TotalSafeDrops;         // "total_safe_drops"
  std::string ShiftNotes;             // "shift_notes"
  std::string OpenedAt;               // "opened_at"
  std::string ClosedAt;               // "closed_at"
  std::string CreatedAt;              // "created_at"

  friend bool operator==(const CashShift&, const CashShift&) = default;
};

struct SafeDrop {
  std::string ID;         // "id"
  std::string Amount;     // "amount"
  std::string Notes;      // "notes"
  std::string Status;     // "status"
  std::string CreatedAt;  // "created_at"

  friend bool operator==(const SafeDrop&, const SafeDrop&) = default;
};

// Each reads one object as the backend sends it; `path` names it in failures.
[[nodiscard]] Status ReadCashRegister(const jsonx::Value& value, const std::string& path, CashRegister& out);
[[nodiscard]] Status ReadCashShift(const jsonx::Value& value, const std::string& path, CashShift& out);
[[nodiscard]] Status ReadSafeDrop(const jsonx::Value& value, const std::string& path, SafeDrop& out);

}  // namespace qb::till
