// What a notice card says of one void: where the cancel stands, and what
// cash or refund the till still owes the customer.
#include <string>

#include "internal/modules/checkout/cart/money_format.h"
#include "internal/modules/checkout/voids/texts/void_reasons.h"
#include "internal/ui/panels/register/voids/void_ui.h"
#include "internal/utf8/white_space.h"

namespace qb::register_panel {
namespace {

using checkout::VoidRecord;

// Returns an owned copy, so the result stays valid after the text it was cut from is gone. Text of
// nothing but white space comes back empty, which lets callers treat a blank note, name or error
// as absent.
std::string trimmedText(std::string_view text) { return std::string(utf8::TrimWhiteSpace(text)); }

// The owed sentences before `sentence`, when there are any.
std::string withOwed(const std::string& owed, const std::string& sentence) {
  // The owed text goes first so that the money still to hand back is read before any explanation.
  // With nothing owed, the sentence is returned without a leading space.
  return owed.empty() ? sentence : owed + " " + sentence;
}

// Tells a withdrawal from a rejection: both arrive with status "rejected", and only the matching
// IDs show that the requester made the decision.
bool decidedByRequester(const VoidRecord& record) {
  // Without the backend's copy or either person there is nothing to compare, so the record counts
  // as rejected by someone else.
  if (!record.Wire || !record.Wire->RequestedBy || !record.Wire->DecidedBy) return false;
  const std::string& requester = record.Wire->RequestedBy->ID;
  // Two empty IDs would compare equal, so an unidentified requester must be ruled out before the
  // match counts.
  return !requester.empty() && requester == record.Wire->DecidedBy->ID;
}

// A held record replaces the usual text completely, because nothing moves until its requester
// signs in. Callers pass their own sentence for the case where it is not held.
std::string heldOr(const VoidRecord& record, std::string otherwise) {
  return record.Held ? "Will send when " + requesterName(record) + " signs in." : otherwise;
}

// Cash only has to be handed over, while the other methods end in "then confirm". A method outside
// the three named ones still gets a sentence, so its money never drops out of the notice: a
// "voucher" leg of €7 reads "Refund €7 to the customer, then confirm."
std::string owedSentence(const checkout::OwedRefund& leg, const std::string& money) {
  if (leg.Method == "cash") return "Return " + money + " cash to the customer.";
  if (leg.Method == "card") return "Refund " + money + " to the customer's card, then confirm.";
  if (leg.Method == "transfer") return "Refund " + money + " to the customer by transfer, then confirm.";
  return "Refund " + money + " to the customer, then confirm.";
}

// Handles both a withdrawal and a real rejection. Either way the sale remains, so a tab "is open
// again" and an order "stands", and the notice can be cleared.
VoidNotice rejected(const VoidRecord& record, const std::string& subject, bool tab) {
  if (decidedByRequester(record)) {
    return {.title = (tab ? "Cancel withdrawn · " : "Void withdrawn · ") + subject,
            .message = subject + (tab ? " is open again." : " stands."),
            .tone = components::ToneInfo,
            .clearable = true};
  }
  // The title grows with what is known: "Void rejected", then " by Grace", then ": keep it". Each
  // part is left out when its text is empty, so no dangling "by" or colon appears.
  std::string title = "Void rejected";
  if (const std::string decider = record.Wire ? record.Wire->DecidedByName() : ""; !decider.empty()) {
    title += " by " + decider;
  }
  if (record.Wire) {
    if (const std::string note = trimmedText(record.Wire->DecisionNote); !note.empty()) title += ": " + note;
  }
  // After an offline void the cash has already left the till, so saying only that the sale stands
  // would mislead; this text wins over both the tab and the order wording.
  std::string message = record.Offline
                            ? subject + " stands in Quarn, but the till already returned the cash. A manager has it to review."
                            : subject + (tab ? " is open again." : " stands.");
  return {.title = title, .message = message, .tone = components::ToneWarning, .clearable = true};
}

VoidNotice completed(const VoidRecord& record, const std::string& subject, bool tab, const std::string& owed) {
  // Money still owed overrides the success text, the approver and the kitchen line. The notice
  // stays a warning that cannot be cleared, so the refund is not dismissed before it is dealt
  // with.
  if (!owed.empty()) {
    return {.title = subject + " voided", .message = owed, .tone = components::ToneWarning, .clearable = false};
  }
  std::string message = tab ? "The kitchen will get a cancel ticket." : "";
  if (record.Wire && record.Wire->ApprovalMode == "manager") {
    if (const std::string decider = record.Wire->DecidedByName(); !decider.empty()) {
      // The trim removes the space left when there is no kitchen sentence: for an order, "Approved
      // by Grace. " becomes "Approved by Grace."
      message = trimmedText("Approved by " + decider + ". " + message);
    }
  }
  return {.title = subject + (tab ? " cancelled" : " voided"),
          .message = message,
          .tone = components::ToneSuccess,
          .clearable = true};
}

}  // namespace

std::string subjectOf(const VoidRecord& record) {
  // The record's own order number wins over the one in its target. The view borrows from the
  // record and is copied into a new string on return.
  std::string_view number = record.OrderNumber.empty() ? record.Target.OrderNumber : record.OrderNumber;
  if (record.Kind == checkout::kVoidKindTab) {
    // A tab number may already carry the word, so "Tab 7" is cut to "7" before the prefix is added
    // back; otherwise the subject would read "Tab Tab 7".
    if (number.starts_with("Tab ")) number.remove_prefix(4);
    return number.empty() ? "Tab" : "Tab " + std::string(number);
  }
  return number.empty() ? "Order" : "Order " + std::string(number);
}

std::string requesterName(const VoidRecord& record) {
  if (std::string name = trimmedText(record.RequestedBy); !name.empty()) return name;
  if (!record.RequestedEmail.empty()) return record.RequestedEmail;
  // Worded to fit inside a sentence, since heldOr puts it between "Will send when" and "signs in."
  return "the cashier who asked";
}

std::string owedText(const VoidRecord& record) {
  std::string text;
  for (const checkout::OwedRefund& leg : record.OwedRefunds()) {
    std::string currency = leg.Currency;
    // Currency is settled per leg: its own first, then the backend's, then the sale's. Legs of one
    // void can therefore print in different currencies.
    if (currency.empty() && record.Wire) currency = record.Wire->Currency;
    if (currency.empty()) currency = record.Target.Currency;
    if (!text.empty()) text += ' ';
    text += owedSentence(leg, checkout::FormatMoney(leg.Amount, currency));
  }
  return text;
}

// The first matching branch wins. Phase is tested before status, because a void that is stranded,
// queued or being sent is described by where it is stuck; status decides only for the remaining
// phases, such as "synced".
VoidNotice describeVoid(const VoidRecord& record) {
  const std::string subject = subjectOf(record);
  const std::string owed = owedText(record);
  const bool tab = record.Kind == checkout::kVoidKindTab;
  const std::string error = trimmedText(record.Error);
  const std::string_view phase = record.Phase;
  const std::string_view status = record.Status;

  if (phase == checkout::kPhaseStranded) {
    const std::string cause = error.empty() ? "Quarn cannot find this sale in the store it was rung up in." : error;
    return {.title = "Void not recorded in Quarn · " + subject,
            .message = withOwed(owed, cause + " The till already voided this sale and will not send it again; tell a manager."),
            .tone = components::ToneDanger,
            .clearable = !record.Open()};
  }
  // Must come before the plain queued_offline branch, which would otherwise catch the same phase
  // and hide the error.
  if (phase == checkout::kPhaseQueuedOffline && !error.empty()) {
    return {.title = "Void not accepted yet · " + subject,
            .message = withOwed(owed, error + " The till already voided this sale; tell a manager. It will keep trying to send it."),
            .tone = components::ToneDanger,
            .clearable = false};
  }
  if (phase == checkout::kPhaseQueuedOffline) {
    return {.title = subject + " voided",
            .message = withOwed(owed, "Voided offline. It will sync when the till is back online."),
            .tone = owed.empty() ? components::ToneSuccess : components::ToneWarning,
            .clearable = false};
  }
  if (phase == checkout::kPhaseQueuedRequest) {
    return {.title = (tab ? "Cancel pending approval · " : "Void request queued · ") + subject,
            .message = heldOr(record, "Will ask for approval when back online."),
            .tone = components::ToneWarning,
            .clearable = false};
  }
  // Attempts separates a first send in progress from one that went out without an answer; the next
  // branch takes every other count.
  if (phase == checkout::kPhaseSending && record.Attempts == 0) {
    return {.title = "Checking with the server… · " + subject,
            .message = heldOr(record, "Not confirmed yet. Do not hand back any money."),
            .tone = components::ToneInfo,
            .clearable = false};
  }
  if (phase == checkout::kPhaseSending) {
    // Sent, but no answer came: the backend may or may not have taken it.
    return {.title = (tab ? "Cancel not confirmed yet · " : "Void not confirmed yet · ") + subject,
            .message = heldOr(record,
                              "The server has not confirmed it. It will be checked again. Do not hand back any money."),
            .tone = components::ToneWarning,
            .clearable = false};
  }
  if (status == "failed") {
    std::string message = error.empty() ? "Quarn could not finish it." : error;
    if (record.Offline) {
      message += " The till already voided it. Quarn recorded the cash returned and asked a manager to review it.";
    }
    return {.title = "Void failed · " + subject, .message = message, .tone = components::ToneDanger, .clearable = true};
  }
  if (status == "pending_approval" || status == "approved") {
    std::string message;
    // Approval is tested before Offline, so an approved void reads as finishing even when it was
    // made offline.
    if (status == "approved") {
      message = "Approved. Finishing the void…";
    } else if (record.Offline) {
      message = "Voided here while offline. The cash is already back with the customer; a manager must approve or reject it.";
    } else {
      message = "Reason: " + std::string(checkout::VoidReasonLabel(record.ReasonCode));
    }
    return {.title = (tab ? "Cancel pending approval · " : "Waiting for approval · ") + subject,
            .message = message,
            .tone = components::ToneInfo,
            .clearable = false};
  }
  // The owed text is not passed on here, unlike for a completed void.
  if (status == "rejected") return rejected(record, subject, tab);
  if (status == "completed") return completed(record, subject, tab, owed);
  // A status with no branch of its own is shown as it came, so the card still says something.
  return {.title = "Void · " + subject,
          .message = std::string(status),
          .tone = components::ToneInfo,
          .clearable = !record.Open()};
}

}  // namespace qb::register_panel
