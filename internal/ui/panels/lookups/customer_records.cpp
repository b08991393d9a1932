/*
 * Turns a backend reply into a page of customers and holds the rules for which phone and amounts
 * are shown. ReadCustomerPage reads the count and passes the entries of "results" to ReadCustomer
 * one by one. The readers gather problems as they go, and Outcome reports them once at the end.
 */
#include "internal/ui/panels/lookups/customer_records.h"

#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/ui/panels/screen_kit/lookup_request.h"

namespace qb::lookups_panel {

namespace {

// A store credit that cannot be read stays empty: no credit line is shown.
Status ReadCustomer(const jsonx::Value& value, const std::string& path, Customer& customer,
                    jsonx::UnknownFields& unknown) {
  jsonx::ObjectReader r(value, path);
  // Keeping the literal text means a 30-digit ID is not rounded, so IDs can be compared exactly.
  r.Scalar("id", customer.ID, screen_kit::KeepText);
  r.Text("display_name", customer.DisplayName);
  r.Text("primary_phone_number", customer.PrimaryPhoneNumber);
  r.Text("pretty_number", customer.PrettyNumber);
  r.Text("email", customer.Email);
  r.Int("total_orders", customer.TotalOrders);
  r.Scalar("total_order_amount", customer.TotalOrderAmount, screen_kit::KeepText);
  r.Scalar("total_debt", customer.TotalDebt, screen_kit::KeepText);
  // The credit has a reader of its own, so an object in its place does not reach r's outcome and
  // the customer is kept. A text in "total_orders" does reach it.
  jsonx::ReadOrLeaveUnknown(value, path, unknown, [&](jsonx::ObjectReader& credit) {
    credit.Scalar("store_credit", customer.StoreCredit, screen_kit::KeepText);
  });
  return r.Outcome();
}

}  // namespace

Result<CustomerPage> ReadCustomerPage(const jsonx::Value& reply, const jsonx::RecordListLog& log) {
  CustomerPage page;
  jsonx::ObjectReader r(reply);
  r.Int("count", page.count);
  jsonx::ReadRecordsMember(r, "results", page.results, log, ReadCustomer);
  if (Status read = r.Outcome(); !read) return Fail(read.error());
  return page;
}

std::string_view CustomerPhone(const Customer& customer) {
  return customer.PrettyNumber.empty() ? customer.PrimaryPhoneNumber : customer.PrettyNumber;
}

// The comparison is on text, not value: "0.000" and "-0" count as amounts to show.
bool AmountLineShown(std::string_view amount) { return !(amount.empty() || amount == "0" || amount == "0.00"); }

}  // namespace qb::lookups_panel
