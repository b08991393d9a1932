/*
 * Gathers what a void is judged by: the staff member, when their shift opened, whether the sale
 * reached a station, and the time. EvaluatePolicy is the online form of evaluate, which asks
 * shiftOpenedAt and hands everything to EvaluateVoidPolicy. The shift comes from the backend if
 * possible, then from memory, then from the stored setting. A fetched answer is written to both,
 * so it outlasts a restart.
 */
#include "internal/jsonx/document.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/utf8/letter_case.h"

// The policy's inputs as the manager gathers them, with the shift opening
// remembered so that the judgement also works offline.
namespace qb::checkout {
namespace {

using namespace std::chrono_literals;

// The deadline put on one fetch, after which the judgement falls back on what is remembered.
constexpr auto kShiftFetchLimit = 5s;

std::string encodeShiftMemo(VoidTime openedAt) {
  jsonx::Writer w;
  w.BeginObject();
  w.Key("opened_at");
  w.String(FormatJSONTime(openedAt));
  w.EndObject();
  return w.Take();
}

// Reads back what encodeShiftMemo wrote, so the key must stay the same in both.
Result<VoidTime> decodeShiftMemo(std::string_view text) {
  auto document = jsonx::Parse(text);
  if (!document) return Fail(document.error());
  std::string openedAt;
  jsonx::ObjectReader r(document->Root());
  r.Text("opened_at", openedAt);
  if (Status outcome = r.Outcome(); !outcome) return Fail(outcome.error());
  return ParseJSONTime(openedAt);
}

}  // namespace

VoidPolicyResult VoidManager::EvaluatePolicy(const Context& ctx, const VoidTarget& target) {
  return evaluate(ctx, false, target);
}

// An unknown shift is flagged only for an offline judgement. Online it goes in as the zero time,
// just like a shift known not to be open.
VoidPolicyResult VoidManager::evaluate(const Context& ctx, bool offline, const VoidTarget& target) {
  const VoidActor who = actor();
  const shiftOpening shift = shiftOpenedAt(ctx, who);
  return EvaluateVoidPolicy({.Target = target,
                             .ActorID = who.ID,
                             .ActorEmail = who.Email,
                             .ActorRole = who.Role,
                             .ShiftOpenedAt = shift.Known ? shift.OpenedAt : VoidTime{},
                             .ShiftUnknown = offline && !shift.Known,
                             .StationSent = deps_.StationSent && deps_.StationSent(ctx, target),
                             .Now = now_->Now(),
                             .Zone = std::nullopt});
}

shiftOpening VoidManager::shiftOpenedAt(const Context& ctx, const VoidActor& actor) {
  const std::string key = actor.ID + "|" + utf8::LowerEachRune(actor.Email);
  const std::string settingKey = "void.shift." + key;
  // This is the manager's own offline(), not the parameter of evaluate, so an offline judgement
  // still fetches while the backend can be reached.
  if (deps_.ShiftOpenedAt && !offline() && (!actor.ID.empty() || !actor.Email.empty())) {
    auto [limited, cancel] = WithTimeout(ctx, kShiftFetchLimit);
    Result<VoidTime> fetched = deps_.ShiftOpenedAt(limited);
    cancel();
    // A zero time is a good answer too: it is remembered as "no shift open" and returned as known.
    if (fetched) {
      {
        std::lock_guard lock(mu_);
        shifts_.insert_or_assign(key, *fetched);
      }
      (void)repo_.setSetting(ctx, settingKey, encodeShiftMemo(*fetched));
      return {*fetched, true};
    }
  }
  {
    std::lock_guard lock(mu_);
    if (auto it = shifts_.find(key); it != shifts_.end()) return {it->second, true};
  }
  std::optional<std::string> stored = repo_.getSetting(ctx, settingKey);
  if (!stored) return {};
  Result<VoidTime> remembered = decodeShiftMemo(*stored);
  // An unreadable memo counts as an unknown shift, not as an error.
  if (!remembered) return {};
  {
    std::lock_guard lock(mu_);
    shifts_.insert_or_assign(key, *remembered);
  }
  return {*remembered, true};
}

}  // namespace qb::checkout
