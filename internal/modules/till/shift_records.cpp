/*
 * Turns the backend's JSON objects into the till's plain records. Each function sets up an
 * ObjectReader over one value, names the members it wants and returns the reader's Outcome(). The
 * single calls' results are not looked at, so that Status is where a caller learns of a failure.
 * The nested objects of a shift go through the same kind of function, handed to the reader as a
 * callback.
 */
#include "internal/modules/till/shift_records.h"

#include "internal/jsonx/object_reader.h"

namespace qb::till {

namespace {

// Unlike registers, shifts and drops, whose IDs are text, a user's ID is read as an integer.
Status ReadShiftUser(const jsonx::Value& value, const std::string& path, ShiftUser& out) {
  jsonx::ObjectReader r(value, path);
  r.Int("id", out.ID);
  r.Text("display_name", out.DisplayName);
  r.Text("first_name", out.FirstName);
  return r.Outcome();
}

}  // namespace

Status ReadCashRegister(const jsonx::Value& value, const std::string& path, CashRegister& out) {
  jsonx::ObjectReader r(value, path);
  r.Text("id", out.ID);
  r.Text("register_number", out.RegisterNumber);
  r.Text("location", out.Location);
  r.Text("status", out.Status);
  r.Text("default_opening_float", out.DefaultOpeningFloat);
  return r.Outcome();
}

Status ReadCashShift(const jsonx::Value& value, const std::string& path, CashShift& out) {
  jsonx::ObjectReader r(value, path);
  r.Text("id", out.ID);
  r.Text("status", out.Status);
  // Kept unparsed: the backend sends an ID, a name or a whole user here.
  if (const jsonx::Value* opened_by = r.Member("opened_by")) {
    // The raw text is copied into a string the shift owns; without the member, OpenedBy stays as
    // the caller passed it.
    out.OpenedBy = std::string(opened_by->Raw());
  }
  r.Optional("opened_by_detail", out.OpenedByDetail, ReadShiftUser);
  r.Optional("closed_by_detail", out.ClosedByDetail, ReadShiftUser);
  r.Optional("cash_register", out.Register, ReadCashRegister);
  r.Text("opening_float", out.OpeningFloat);
  r.Text("expected_cash", out.ExpectedCash);
  r.Text("actual_cash", out.ActualCash);
  r.Text("variance", out.Variance);
  r.Text("variance_status", out.VarianceStatus);
  r.Text("total_sales", out.TotalSales);
  r.Text("total_refunds", out.TotalRefunds);
  r.Text("total_safe_drops", out.TotalSafeDrops);
  r.Text("shift_notes", out.ShiftNotes);
  r.Text("opened_at", out.OpenedAt);
  r.Text("closed_at", out.ClosedAt);
  r.Text("created_at", out.CreatedAt);
  return r.Outcome();
}

Status ReadSafeDrop(const jsonx::Value& value, const std::string& path, SafeDrop& out) {
  jsonx::ObjectReader r(value, path);
  r.Text("id", out.ID);
  r.Text("amount", out.Amount);
  r.Text("notes", out.Notes);
  r.Text("status", out.Status);
  r.Text("created_at", out.CreatedAt);
  return r.Outcome();
}

}  // namespace qb::till
