/*
 * Turns a parsed order detail and its timeline into the finished strings and colours that the
 * cards draw. makeDetailTexts gathers them: the fulfilment, payment and meal plan helpers each
 * decide whether their part shows and which source wins, and mapStr reads amounts and IDs out of
 * the channel's raw JSON. detailTextCache sits on top and calls the makers again only when its
 * input changes. Apart from that cache the functions keep no state.
 */
#include "internal/ui/panels/incoming/detail_texts.h"

#include <fmt/format.h>

#include <utility>

#include "internal/modules/checkout/cart/money_format.h"
#include "internal/modules/incoming_orders/model/free_object.h"
#include "internal/modules/incoming_orders/model/labels.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/time_format.h"
#include "internal/ui/panels/incoming/order_card.h"
#include "internal/ui/panels/incoming/plan_texts.h"
#include "internal/utf8/letter_case.h"
#include "internal/utf8/white_space.h"

namespace qb::incoming {
namespace {

constexpr toolkit::Color kPendingGrey = components::Rgb(0x6B7280);

// A value counts when it is neither empty nor exactly "0".
bool counts(std::string_view value) { return !value.empty() && value != "0"; }

// The member when it is a JSON object, as its text.
std::optional<std::string> objectMember(std::string_view object, std::string_view key) {
  std::optional<std::string> json = incoming_orders::MemberJSON(object, key);
  // Trimming serves only the test for the opening brace; the text is returned as it was read. A
  // string, number or array under the key counts as no object.
  if (!json || !utf8::TrimWhiteSpace(*json).starts_with('{')) return std::nullopt;
  return json;
}

std::optional<fulfillmentTexts> fulfillmentOf(const incoming_orders::IncomingOrderDetail& d) {
  const incoming_orders::IncomingOrderEntry& entry = d.Entry;
  const std::optional<incoming_orders::Fulfillment>& f = d.Fulfillment;
  // Its history alone is not worth a card.
  const bool shown = !entry.FulfillmentMethod.Empty() ||
                     (f && (!f->Channel.Empty() || f->Status || f->Date || f->Time));
  if (!shown) return std::nullopt;

  // Null without a current status; detail() then answers "" for any key, which sends the rows
  // below to their fallbacks. The pointer looks into `d`, so it must not outlive this call.
  const incoming_orders::FulfillmentEvent* event = f && f->Status ? &*f->Status : nullptr;
  auto detail = [&](std::string_view key) { return event ? event->Detail(key) : std::string(); };
  // The fulfilment's own channel wins over the method recorded on the order.
  const std::string method = f && !f->Channel.Empty() ? f->Channel.String() : entry.FulfillmentMethod.String();
  std::string recipient = detail("recipient_name");
  if (recipient.empty()) recipient = entry.CustomerName;
  std::string phone = detail("recipient_phone");
  if (phone.empty()) phone = entry.CustomerPhone.String();
  std::string scheduled = components::JoinDateTime(detail("scheduled_date"), detail("scheduled_time"));
  // Date and time are replaced as a pair, only when the event gives neither. An event with just a
  // date is never completed with the fulfilment's time, which may belong to another plan.
  if (scheduled.empty() && f) scheduled = components::JoinDateTime(f->Date.value_or(""), f->Time.value_or(""));
  std::string address;
  // The first key with a value that is not blank wins. A delivery_address of spaces is passed
  // over, so it cannot hide a usable delivery_address_detail.
  for (std::string_view key : {"delivery_address", "delivery_address_detail", "address_name"}) {
    std::string value = detail(key);
    if (!utf8::IsBlank(value)) {
      address = std::move(value);
      break;
    }
  }
  // A status event with an empty status falls back to the order's status. The colour is chosen
  // from this raw status, not from the prettified badge text.
  const std::string badgeStatus = event && !event->Status.empty() ? event->Status : entry.OrderStatus.String();

  fulfillmentTexts texts{.badge = prettyStatus(badgeStatus), .badgeColor = fulfillmentColor(badgeStatus), .rows = {}};
  for (kvText row : {kvText{"Method", prettyStatus(method)}, kvText{"Scheduled", std::move(scheduled)},
                     kvText{"Recipient", std::move(recipient)}, kvText{"Phone", std::move(phone)},
                     kvText{"Address", std::move(address)}, kvText{"Instructions", detail("delivery_instructions")}}) {
    // A row without a value is left out, so the card shows no label standing alone.
    if (!row.value.empty()) texts.rows.push_back(std::move(row));
  }
  return texts;
}

std::optional<paymentTexts> paymentOf(const incoming_orders::IncomingOrderDetail& d) {
  const std::optional<std::string> fees = objectMember(d.ChannelDetail, "fee_breakdown");
  const std::optional<std::string> paid = objectMember(d.ChannelDetail, "customer_paid");
  // One of the two objects is enough for a card; the rows of the other are then missing.
  if (!fees && !paid) return std::nullopt;
  const std::string& currency = d.Entry.Currency;
  // Dereferences `object` unchecked, so it may be called only inside the `if` that tested the same
  // object.
  auto money = [&](const std::optional<std::string>& object, std::string_view key) {
    return checkout::FormatMoney(mapStr(*object, key), currency);
  };
  paymentTexts texts;
  if (paid) texts.rows.push_back({"Subtotal", money(paid, "subtotal"), false});
  if (fees) {
    const std::string rate = mapStr(*fees, "commission_rate");
    // A rate of "7.50" gives "Commission (7.5%)"; a missing rate or exactly "0" gives the bare
    // label. The row itself stays either way.
    texts.rows.push_back({counts(rate) ? fmt::format("Commission ({}%)", trimZeros(rate)) : "Commission",
                          money(fees, "commission_amount"), false});
    texts.rows.push_back({"Processing fee (est.)", money(fees, "estimated_processing_fee"), false});
    if (counts(mapStr(*fees, "fulfillment_cost"))) {
      texts.rows.push_back({"Delivery (passed through)", money(fees, "fulfillment_cost"), false});
    }
    texts.rows.push_back({"Your payout", money(fees, "estimated_net_payout"), true});
    texts.note = mapStr(*fees, "note");
  }
  // `paid` is tested a second time because its rows enclose the fees: the subtotal comes first and
  // what the customer paid comes last.
  if (paid) {
    if (counts(mapStr(*paid, "service_charge"))) {
      texts.rows.push_back({"Customer service charge", money(paid, "service_charge"), false});
    }
    texts.rows.push_back({"Customer paid", money(paid, "total_paid"), false});
  }
  return texts;
}

std::string mealPlanLineOf(const incoming_orders::IncomingOrderEntry& entry) {
  const std::optional<incoming_orders::ScheduledLink>& plan = entry.ScheduledCommerce;
  if (!plan) return "";
  // Any service kind other than "standing_order", an absent one included, reads as a meal plan.
  const std::string_view prefix = plan->ServiceKind == "standing_order" ? "Standing order" : "Meal plan";
  // The presence of a receipt time alone marks the order as handed over and replaces the
  // instruction to scan the pass.
  if (plan->ReceivedAt) return fmt::format("{} · Handed over {}", prefix, components::FormatTimestamp(*plan->ReceivedAt));
  return fmt::format("{} · {} · Tap Verify collection and scan the customer's pass to hand over", prefix,
                     executionText(plan->ExecutionStatus));
}

}  // namespace

std::string prettyStatus(std::string_view status) {
  std::string spaced(status);
  // Underscores become spaces before the trim, so "_" ends up empty and a leading or trailing "_"
  // leaves no space behind.
  for (char& c : spaced) {
    if (c == '_') c = ' ';
  }
  const std::string_view trimmed = utf8::TrimWhiteSpace(spaced);
  if (trimmed.empty()) return "";
  return utf8::UpperFirstRune(utf8::LowerEachRune(trimmed));
}

toolkit::Color fulfillmentColor(std::string_view status) {
  // Case is ignored but white space is not: "FULFILLED" is green, while " pending" falls through
  // to the default colour.
  const std::string lower = utf8::LowerEachRune(status);
  if (lower == "pending") return kPendingGrey;
  if (lower == "delivered" || lower == "fulfilled" || lower == "completed") return components::StatusSuccess;
  if (lower == "cancelled" || lower == "failed") return components::StatusDanger;
  return components::BrandPrimary;
}

std::string shortID(std::string_view id) {
  std::string bare;
  for (char c : id) {
    if (c != '-') bare += c;
  }
  // The dashes are gone before counting, so "ab-cd-ef-gh" has exactly 8 characters left and is not
  // cut. The count is in bytes.
  return bare.size() <= 8 ? bare : bare.substr(bare.size() - 8);
}

std::string mapStr(std::string_view object, std::string_view key) {
  const std::optional<std::string> json = incoming_orders::MemberJSON(object, key);
  // Compares the raw JSON, where the string "null" still has its quotes and so passes as text.
  if (!json || *json == "null") return "";
  if (std::optional<std::string> text = incoming_orders::MemberText(object, key)) return *text;
  // Numbers, booleans and nested values come out as their JSON text, never through a
  // floating-point type, so 12.50 keeps its last zero.
  return std::string(utf8::TrimWhiteSpace(*json));
}

std::string trimZeros(std::string_view text) {
  // Without a point the zeros are significant: "20" must not become "2". With one, the zeros go
  // first and the point after them, so "100.00" stops at "100." and ends as "100".
  if (text.find('.') == std::string_view::npos) return std::string(text);
  while (text.ends_with('0')) text.remove_suffix(1);
  while (text.ends_with('.')) text.remove_suffix(1);
  return std::string(text);
}

std::string linkedOrderID(const incoming_orders::IncomingOrderDetail& detail) {
  if (detail.ChannelDetail.empty()) return "";
  for (std::string_view key : {"linked_order_id", "order_id"}) {
    std::string id = mapStr(detail.ChannelDetail, key);
    // Blankness only decides whether to try the next key; the chosen ID keeps any spaces around
    // it.
    if (!utf8::IsBlank(id)) return id;
  }
  return "";
}

detailTexts makeDetailTexts(const incoming_orders::IncomingOrderDetail& d) {
  const incoming_orders::IncomingOrderEntry& entry = d.Entry;
  detailTexts texts{.notes = d.Notes(),
                    .items = {},
                    .total = checkout::FormatMoney(entry.Total.String(), entry.Currency),
                    .fulfillment = fulfillmentOf(d),
                    .customerName = entry.CustomerName.empty() ? "Walk-in customer" : entry.CustomerName,
                    .customerPhone = entry.CustomerPhone.String(),
                    .payment = paymentOf(d),
                    .linkedOrderID = linkedOrderID(d),
                    .linkText = "",
                    .channelBadge = utf8::ToUpper(incoming_orders::ChannelLabel(entry.Channel)),
                    .statusBadge = utf8::ToUpper(incoming_orders::StatusLabel(entry.Status)),
                    .channelColor = channelBadgeColor(entry.Channel),
                    .statusColor = statusBadgeColor(entry.Status),
                    .storeName = d.Store ? d.Store->Name : "",
                    .mealPlanLine = mealPlanLineOf(entry)};
  // Has to wait until the struct is built, since it reads the linkedOrderID set there. It stays ""
  // when there is no link.
  if (!texts.linkedOrderID.empty()) texts.linkText = "View order #" + shortID(texts.linkedOrderID);
  // DisplayItems chooses the lines; when it yields none, `items` stays empty and the total set
  // above is still shown.
  for (const incoming_orders::LineItem& line : d.DisplayItems()) {
    texts.items.push_back({.name = line.Name,
                           .quantity = line.Qty.Display() + "×",
                           .amount = checkout::FormatMoney(line.Amount().String(), entry.Currency)});
  }
  return texts;
}

std::vector<timelineText> makeTimelineTexts(const std::vector<incoming_orders::TimelineEvent>& events) {
  std::vector<timelineText> texts;
  texts.reserve(events.size());
  for (const incoming_orders::TimelineEvent& event : events) {
    std::string when = components::FormatTimestamp(event.CreatedAt);
    // The separator is added together with the actor, so an event without one ends at its time.
    if (std::string actor = event.ActorName(); !actor.empty()) when += "  ·  " + actor;
    texts.push_back({.label = event.Label(), .when = std::move(when), .terminal = event.IsTerminal()});
  }
  return texts;
}

const detailTexts& detailTextCache::For(const std::shared_ptr<const incoming_orders::IncomingOrderDetail>& detail) {
  // Compares the object's address, not its contents, so a reload with equal data builds again. A
  // null detail returns the last texts, or empty ones before the first build. The reference points
  // into the cache, and the next build overwrites what it shows.
  if (detail && detail != detailFor_) {
    texts_ = makeDetailTexts(*detail);
    detailFor_ = detail;
    ++builds_;
  }
  return texts_;
}

const std::vector<timelineText>& detailTextCache::For(const std::vector<incoming_orders::TimelineEvent>& timeline) {
  // Compares the events by value, because a timeline is a plain vector copied with each state
  // snapshot and its address says nothing about its contents. An empty timeline on a fresh cache
  // matches the empty initial one and needs no build.
  if (timeline != timelineFor_) {
    timeline_ = makeTimelineTexts(timeline);
    timelineFor_ = timeline;
  }
  return timeline_;
}

}  // namespace qb::incoming
