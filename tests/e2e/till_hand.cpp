/*
 * Works the till's window as a user would: it draws frames, looks up texts and fields in the
 * record of the last drawn frame, and clicks or types at the places found. Lookups draw nothing
 * themselves, so a frame must have been drawn before they can find anything. Clicking and typing
 * end with a new frame, which lets the next lookup see their effect. A target that isn't found
 * comes back as false or nullopt, and the caller decides whether that fails the test.
 */
#include "tests/e2e/till_hand.h"

#include <thread>

#include "internal/decimal/decimal.h"
#include "internal/modules/checkout/cart/money_format.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/shell/window/app_window.h"

namespace qb::e2e {
namespace {

bool IsText(const toolkit::DrawnItem& i) { return i.kind == toolkit::DrawnItem::Kind::kText; }
int MiddleY(toolkit::Rect r) { return (r.y0 + r.y1) / 2; }

}  // namespace

Status TillHand::Frame() {
  auto drawn = driver_.Frame([&](toolkit::Context& ctx) { window_.App().layoutFrame(ctx); });
  if (!drawn) return FailWrap(drawn.error(), "frame");
  return Ok();
}

// Draws before it asks `done`, so the condition is judged on a fresh record. A failed frame and a
// passed deadline both give false. With a `done` that is always false it simply keeps the window
// running for the stretched limit. Nothing here advances clock_, so it has to run by itself.
bool TillHand::FramesUntil(const std::function<bool()>& done, clock::Duration limit) {
  const clock::Duration stretched =
      testsupport::Stretched(std::chrono::duration_cast<std::chrono::milliseconds>(limit));
  for (const clock::SteadyTime deadline = clock_.SteadyNow() + stretched; clock_.SteadyNow() < deadline;) {
    if (!Frame()) return false;
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool TillHand::Shows(std::string_view text) const {
  for (const auto& i : driver_.Record().items) {
    if (IsText(i) && i.text == text) return true;
  }
  return false;
}

// Joins the texts in drawing order with a space after each, so "Scan to" and "pay" drawn as two
// lines are found as "Scan to pay".
bool TillHand::ShowsWrapped(std::string_view text) const {
  std::string all;
  for (const auto& i : driver_.Record().items) {
    if (IsText(i)) all += i.text + " ";
  }
  return all.find(text) != std::string::npos;
}

std::optional<std::string> TillHand::TextStartingWith(std::string_view prefix) const {
  for (const auto& i : driver_.Record().items) {
    if (IsText(i) && i.text.starts_with(prefix)) return i.text;
  }
  return std::nullopt;
}

// The click is handed over first so that the frame drawn next can react to it. True means that
// frame was drawn, not that a control took the click.
bool TillHand::clickFrame(toolkit::Rect r) {
  driver_.Click(Middle(r));
  return Frame().has_value();
}

std::optional<toolkit::Rect> TillHand::TextAt(std::string_view text) const {
  for (const auto& i : driver_.Record().items) {
    if (IsText(i) && i.text == text) return i.rect;
  }
  return std::nullopt;
}

std::optional<toolkit::Rect> TillHand::FirstField() const {
  for (const auto& a : driver_.Record().areas) {
    if (a.role == toolkit::Role::kTextField) return a.rect;
  }
  return std::nullopt;
}

std::optional<toolkit::Rect> TillHand::FieldBeside(std::string_view label) const {
  for (const auto& i : driver_.Record().items) {
    if (!IsText(i) || i.text != label) continue;
    // A label at y 100 to 120 has its middle at 110, so a field from 95 to 125 that starts at or
    // after the label's right edge matches.
    const int middle = MiddleY(i.rect);
    for (const auto& a : driver_.Record().areas) {
      if (a.role == toolkit::Role::kTextField && a.rect.y0 <= middle && a.rect.y1 >= middle && a.rect.x0 >= i.rect.x1) {
        return a.rect;
      }
    }
  }
  return std::nullopt;
}

bool TillHand::ClickText(std::string_view text) {
  const std::optional<toolkit::Rect> at = TextAt(text);
  return at && clickFrame(*at);
}

bool TillHand::ClickLastText(std::string_view text) {
  const toolkit::DrawnItem* last = nullptr;
  for (const auto& i : driver_.Record().items) {
    if (IsText(i) && i.text == text) last = &i;
  }
  // The rect is passed by value, so it outlives the record entry `last` points to once the new
  // frame is drawn.
  return last && clickFrame(last->rect);
}

bool TillHand::ClickArea(std::string_view description) {
  for (const auto& a : driver_.Record().areas) {
    if (a.description == description) return clickFrame(a.rect);
  }
  return false;
}

bool TillHand::ClickBeside(std::string_view label, std::string_view text) {
  for (const auto& l : driver_.Record().items) {
    if (!IsText(l) || l.text != label) continue;
    for (const auto& i : driver_.Record().items) {
      const int middle = MiddleY(i.rect);
      // Allows 20 of slack around the label's row: for a label at y 100 to 120, middles from 80 to
      // 140 pass, on either side of it.
      if (IsText(i) && i.text == text && middle >= l.rect.y0 - 20 && middle <= l.rect.y1 + 20) {
        return clickFrame(i.rect);
      }
    }
  }
  return false;
}

bool TillHand::Type(const std::string& text) {
  // With no field on the screen the text is still sent, without a click first.
  if (const std::optional<toolkit::Rect> field = FirstField(); field && !clickFrame(*field)) return false;
  driver_.Text(text);
  return Frame().has_value();
}

bool TillHand::TypeBeside(std::string_view label, const std::string& text) {
  const std::optional<toolkit::Rect> field = FieldBeside(label);
  if (!field || !clickFrame(*field)) return false;
  driver_.Text(text);
  return Frame().has_value();
}

std::optional<toolkit::Rect> TillHand::FieldUnder(std::string_view label) const {
  for (const auto& i : driver_.Record().items) {
    if (!IsText(i) || i.text != label) continue;
    for (const auto& a : driver_.Record().areas) {
      // Tops are compared, so a field level with the label counts as well. The first in the
      // record's order wins, not the nearest.
      if (a.role == toolkit::Role::kTextField && a.rect.y0 >= i.rect.y0) return a.rect;
    }
  }
  return std::nullopt;
}

bool TillHand::TypeUnder(std::string_view label, const std::string& text) {
  // Each try looks the field up again, clicks it and types, until a drawn text equals the whole of
  // `text`. This covers a field that appears late.
  return FramesUntil([&] {
    const std::optional<toolkit::Rect> field = FieldUnder(label);
    if (!field || !clickFrame(*field)) return false;
    driver_.Text(text);
    return Frame().has_value() && Shows(text);
  });
}

// Gives one amount per drawn label that has one, in drawing order; labels without an amount are
// left out.
std::vector<std::string> TillHand::AmountsFor(std::string_view label) const {
  const auto& items = driver_.Record().items;
  std::vector<std::string> amounts;
  for (const auto& l : items) {
    if (!IsText(l) || l.text != label) continue;
    const toolkit::DrawnItem* beside = nullptr;
    const toolkit::DrawnItem* under = nullptr;
    for (const auto& i : items) {
      if (!IsText(i) || i.text.find("£") == std::string::npos) continue;
      const int middle = MiddleY(i.rect);
      if (middle >= l.rect.y0 && middle <= l.rect.y1 && i.rect.x0 >= l.rect.x1) {
        // The rightmost amount in the row wins: from "£2.50" and then "£5.00" beside the label,
        // "£5.00" is taken.
        if (!beside || i.rect.x0 > beside->rect.x0) beside = &i;
      } else if (i.rect.y0 >= l.rect.y1 && i.rect.x0 < l.rect.x1 && i.rect.x1 > l.rect.x0) {
        if (!under || i.rect.y0 < under->rect.y0) under = &i;
      }
    }
    if (!beside && !under) continue;
    const std::string& shown = (beside ? beside : under)->text;
    Result<decimal::Decimal> amount = checkout::ParseAmount(shown);
    // Text that fails to parse stays in the result, so a comparison shows what was drawn.
    amounts.push_back(amount ? amount->StringFixed(2) : "unreadable " + shown);
  }
  return amounts;
}

}  // namespace qb::e2e
