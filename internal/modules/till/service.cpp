/*
 * Runs cash register, shift and safe drop operations against the backend's HTTP interface. An
 * operation takes the selected store's ID from the sign-in state, builds a path from escaped
 * identifiers, sends the request and lets a callback fill a local record, which is returned on
 * success. Amounts become fixed text before sending, so a bad one stops the call without a
 * request. Opening and closing a shift are also tracked as analytics events, once the backend has
 * accepted them.
 */
#include "internal/modules/till/service.h"

#include <fmt/format.h>

#include <utility>

#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/urlx/escape.h"

namespace qb::till {

const Error ErrNoStoreSelected = Error::Sentinel("no store selected");

namespace {

// The amount's text as the backend takes it.
Result<std::string> SentText(const decimal::Decimal& amount, AmountFloor floor) {
  // The floor is judged on the amount as it would be sent: 19.999 goes out as "20.00", -0.004
  // passes kZeroOrMore as "0.00", and 0.004 fails kAboveZero.
  auto sent = SentAmount(amount, floor);
  if (!sent) return Fail(sent.error());
  return sent->StringFixed(kSentPlaces);
}

// Without escaping, a slash or question mark in an ID would change the path: "4/2" becomes
// "4%2F2".
std::string Segment(std::string_view id) { return urlx::PathSegmentEscape(id); }

// The list under "results" of a list reply; a record that cannot be read is
// left out and logged.
template <typename Item, typename Read>
connect::Output ReadResults(std::vector<Item>& items, jsonx::RecordListLog log, Read read) {
  // The items are held by reference, so the caller's vector must outlive the request.
  return [&items, log = std::move(log), read](const jsonx::Value& reply) -> Status {
    jsonx::ObjectReader r(reply);
    jsonx::ReadRecordsMember(r, "results", items, log, read);
    return r.Outcome();
  };
}

template <typename Record, typename Read>
connect::Output ReadRecord(Record& record, Read read) {
  return [&record, read](const jsonx::Value& reply) { return read(reply, "", record); };
}

}  // namespace

Service::Service(std::shared_ptr<auth::AuthState> sign_in, std::shared_ptr<connect::APIClient> client,
                 logging::Logger logger)
    : signIn_(std::move(sign_in)), client_(std::move(client)), logger_(std::move(logger)) {}

Result<std::string> Service::StoreID() const {
  auto store = signIn_->Store();
  // A missing store and one with an empty ID end alike, since an empty ID would leave a gap in the
  // request path.
  if (!store || store->ID.empty()) return Fail(ErrNoStoreSelected);
  return store->ID;
}

void Service::TrackForStore(std::string_view event, std::string_view key, const std::string& store_id) const {
  const analytics::Facade analytics = signIn_->Analytics();
  // The selected store may have changed while the request ran; the event is then dropped instead
  // of being counted for the wrong store.
  if (analytics.Attribution().StoreID != store_id) return;
  analytics.TrackOnce(event, key, {{"store_id", store_id}});
}

Result<std::vector<CashRegister>> Service::ListRegisters(const Context& ctx) {
  auto store = StoreID();
  if (!store) return Fail(store.error());
  std::vector<CashRegister> registers;
  Status got = client_->Get(ctx, fmt::format("/v1/api/cash-registers/{}/", Segment(*store)),
                            ReadResults(registers, {logger_, "cash registers"}, ReadCashRegister));
  if (!got) return FailWrap(got.error(), "list registers");
  return registers;
}

Result<std::vector<CashShift>> Service::MyShifts(const Context& ctx) {
  auto store = StoreID();
  if (!store) return Fail(store.error());
  std::vector<CashShift> shifts;
  Status got = client_->Get(ctx, fmt::format("/v1/api/cash-shifts/{}/my-shifts/", Segment(*store)),
                            ReadResults(shifts, {logger_, "cash shifts"}, ReadCashShift));
  if (!got) return FailWrap(got.error(), "list my shifts");
  return shifts;
}

Result<std::optional<CashShift>> Service::CurrentOpenShift(const Context& ctx) {
  auto shifts = MyShifts(ctx);
  // The error passes on as MyShifts wrapped it, so it reads "list my shifts: ..." with no second
  // prefix.
  if (!shifts) return Fail(shifts.error());
  for (CashShift& shift : *shifts) {
    if (shift.Status == kShiftOpen) return std::optional<CashShift>(std::move(shift));
  }
  // No open shift is a success with an empty optional, which callers must tell apart from a
  // failure.
  return std::optional<CashShift>();
}

Result<CashShift> Service::GetShift(const Context& ctx, std::string_view shift_id) {
  auto store = StoreID();
  if (!store) return Fail(store.error());
  CashShift shift;
  Status got = client_->Get(ctx, fmt::format("/v1/api/cash-shifts/{}/{}/", Segment(*store), Segment(shift_id)),
                            ReadRecord(shift, ReadCashShift));
  if (!got) return FailWrap(got.error(), "get shift");
  return shift;
}

Result<CashShift> Service::OpenShift(const Context& ctx, std::string_view register_id,
                                     const decimal::Decimal& opening_float) {
  auto store = StoreID();
  if (!store) return Fail(store.error());
  // The amount is checked after the store, so a call with neither reports the missing store.
  auto amount = SentText(opening_float, AmountFloor::kZeroOrMore);
  if (!amount) return FailWrap(amount.error(), "open shift");
  CashShift shift;
  Status sent = client_->Post(ctx, fmt::format("/v1/api/cash-shifts/{}/", Segment(*store)),
                              jsonx::TextObject({{"cash_register_id", register_id}, {"opening_float", *amount}}),
                              ReadRecord(shift, ReadCashShift));
  if (!sent) return FailWrap(sent.error(), "open shift");
  // The key is the new shift's ID from the reply, since the caller has none to give.
  TrackForStore("register_opened", shift.ID, *store);
  logger_.Info("shift opened", {{"shift_id", shift.ID}, {"register", register_id}});
  return shift;
}

Result<CashShift> Service::CloseShift(const Context& ctx, std::string_view shift_id, const decimal::Decimal& counted,
                                      std::string_view notes) {
  auto store = StoreID();
  if (!store) return Fail(store.error());
  auto total = SentText(counted, AmountFloor::kZeroOrMore);
  if (!total) return FailWrap(total.error(), "close shift");
  CashShift shift;
  // The third value on the notes marks a field to leave out when empty, so empty notes add no
  // "shift_notes" member.
  Status sent =
      client_->Post(ctx, fmt::format("/v1/api/cash-shifts/{}/{}/close/", Segment(*store), Segment(shift_id)),
                    jsonx::TextObject({{"total", *total}, {"shift_notes", notes, true}}),
                    ReadRecord(shift, ReadCashShift));
  if (!sent) return FailWrap(sent.error(), "close shift");
  // The key here is the ID the caller passed, not the one in the reply.
  TrackForStore("register_closed", shift_id, *store);
  logger_.Info("shift closed", {{"shift_id", shift_id}, {"counted", *total}});
  return shift;
}

Result<SafeDrop> Service::CreateSafeDrop(const Context& ctx, std::string_view shift_id,
                                         const decimal::Decimal& amount, std::string_view notes) {
  auto store = StoreID();
  if (!store) return Fail(store.error());
  // Zero is refused for a drop, though an opening float or a closing count may be zero.
  auto text = SentText(amount, AmountFloor::kAboveZero);
  if (!text) return FailWrap(text.error(), "create safe drop");
  SafeDrop drop;
  Status sent = client_->Post(ctx, fmt::format("/v1/api/safe-drops/{}/", Segment(*store)),
                              jsonx::TextObject({{"cash_shift_id", shift_id}, {"amount", *text},
                                                 {"notes", notes, true}}),
                              ReadRecord(drop, ReadSafeDrop));
  if (!sent) return FailWrap(sent.error(), "create safe drop");
  logger_.Info("safe drop created", {{"drop_id", drop.ID}, {"amount", *text}});
  return drop;
}

}  // namespace qb::till
