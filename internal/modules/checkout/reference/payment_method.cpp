/*
 * Turns the backend's array of payment methods into structs, one record at a time, so that a bad
 * record costs only itself.
 */
#include "internal/modules/checkout/reference/payment_method.h"

#include <string>

#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/value.h"

namespace qb::checkout {

namespace {

Status ReadType(const jsonx::Value& value, const std::string& path, PaymentMethodType& type) {
  jsonx::ObjectReader r(value, path);
  r.Int("id", type.ID);
  r.Text("code", type.Code);
  r.Text("name", type.Name);
  r.Bool("is_active", type.IsActive);
  return r.Outcome();
}

Status ReadMethod(const jsonx::Value& value, const std::string& path, PaymentMethod& method) {
  jsonx::ObjectReader r(value, path);
  r.Bool("is_instant_confirmation", method.IsInstantConfirmation);
  r.Int("id", method.ID);
  r.Text("name", method.Name);
  r.Bool("is_active", method.IsActive);
  // Without a "type" the method keeps an empty one. If it is present, its outcome is adopted, so
  // an unreadable type fails the whole method: "is_active": "yes" inside the type is enough.
  if (const jsonx::Value* type = r.Member("type")) r.Adopt(ReadType(*type, r.Path("type"), method.Type));
  return r.Outcome();
}

}  // namespace

Result<std::vector<PaymentMethod>> PaymentMethodsFromJSON(const jsonx::Value& reply,
                                                         const jsonx::RecordListLog& log) {
  return jsonx::ReadRecordList<PaymentMethod>(reply, log, ReadMethod);
}

}  // namespace qb::checkout
