/*
 * Collects a printer's settings in a form, checks them and stores them. PrinterForm::Values takes
 * a copy of the widgets' contents, SavePrinter validates and stores that copy, and ShowErrors puts
 * the resulting messages back under the fields. The printer type steers all of it: a receipt
 * printer skips the label checks and rows, a label printer skips the receipt profile, and "both"
 * goes through the two. Stored types and layouts are tied to dropdown positions by the order of
 * parallel arrays.
 */
#include "internal/ui/panels/print/printers/printer_forms.h"

#include <array>
#include <cmath>

#include "internal/base/text.h"
#include "internal/events/topic.h"
#include "internal/modules/print/drivers/topics.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::print_panels {

namespace {

// Position is the only link between a shown item and its stored value, so this array and kTypes
// must keep the same order and length.
constexpr std::array<std::string_view, 3> kTypeItems{"Label", "Receipt", "Both"};
constexpr std::array<std::string_view, 3> kTypes{print::kPrinterTypeLabel, print::kPrinterTypeReceipt,
                                                 print::kPrinterTypeBoth};
// Same pairing as the types: entry i here is stored as entry i of kLayouts.
constexpr std::array<std::string_view, 2> kLayoutItems{"Column", "Side-by-Side"};
constexpr std::array<std::string_view, 2> kLayouts{"column", "sidebyside"};

// A positive finite number, as a label size must be.
bool validSize(std::string_view text) {
  // The finite check matters because infinity would pass the test for being positive. "0" and "-5"
  // fail on the sign.
  const std::optional<double> value = ParseDecimal(text);
  return value && std::isfinite(*value) && *value > 0;
}

// The rule for one label field: blank, or not a value in range.
void checkField(FieldErrors& errors, std::string_view key, std::string_view text, bool valid,
                std::string_view required, std::string_view invalid) {
  // Callers pass trimmed text, so a field of spaces is reported as required, not as invalid.
  if (text.empty()) {
    errors.emplace(key, required);
  } else if (!valid) {
    errors.emplace(key, invalid);
  }
}

std::string messageOf(const FieldErrors& errors, std::string_view key) {
  auto found = errors.find(key);
  return found == errors.end() ? std::string() : found->second;
}

void setUpField(components::TextField& field, std::string_view label, std::string_view hint, bool required) {
  field.Label = label;
  field.Hint = hint;
  field.Required = required;
  field.Editor.SetSingleLine(true);
}

// Two children in equal halves, 8 dp apart.
toolkit::Dimensions halves(toolkit::Context& ctx, toolkit::Widget left, toolkit::Widget right) {
  // The gap is split into 4 dp inside each half, which keeps the two halves equally wide.
  return toolkit::Flex{}.Layout(
      ctx, {toolkit::Flexed(1, [&](toolkit::Context& c) { return toolkit::Inset{.right = 4}.Layout(c, left); }),
            toolkit::Flexed(1, [&](toolkit::Context& c) { return toolkit::Inset{.left = 4}.Layout(c, right); })});
}

}  // namespace

std::string_view TypeOfChoice(int choice) {
  // An index outside the array, such as -1, falls back to the label type instead of reading out of
  // bounds.
  return choice >= 0 && choice < static_cast<int>(kTypes.size()) ? kTypes[choice] : kTypes[0];
}
int ChoiceOfType(std::string_view type) {
  // Starts at 1 because position 0 is also the answer for an unknown type, so it needs no
  // comparison.
  for (int i = 1; i < static_cast<int>(kTypes.size()); ++i) {
    if (kTypes[i] == type) return i;
  }
  return 0;
}
std::string_view LayoutOfChoice(int choice) { return choice == 1 ? kLayouts[1] : kLayouts[0]; }
int ChoiceOfLayout(std::string_view layout) { return layout == kLayouts[1] ? 1 : 0; }

FieldErrors ValidatePrinterForm(std::string_view name, std::string_view type, std::string_view width,
                                std::string_view height, std::string_view dpi) {
  FieldErrors errors;
  if (TrimSpace(name).empty()) errors.emplace("name", "Printer name is required");
  // Returns before the label fields are looked at: they are hidden for this type, and a message on
  // them could not be seen.
  if (type == print::kPrinterTypeReceipt) return errors;
  width = TrimSpace(width);
  height = TrimSpace(height);
  dpi = TrimSpace(dpi);
  checkField(errors, "width", width, validSize(width), "Label width is required", "Invalid label width");
  checkField(errors, "height", height, validSize(height), "Label height is required", "Invalid label height");
  const std::optional<int> resolution = ParseInteger(dpi);
  // Unlike width and height, the resolution must be a whole number: "0" gives "Invalid DPI" and
  // blank gives "DPI is required".
  checkField(errors, "dpi", dpi, resolution && *resolution > 0, "DPI is required", "Invalid DPI");
  return errors;
}

void publishPrintersChanged(events::Bus* bus) {
  // A null bus makes this a no-op. The event goes out under a background context, so cancelling
  // the save's own context does not carry over to it.
  if (bus != nullptr) (void)events::Publish(*bus, Context::Background(), print::kPrinterConfigChanged);
}

SaveOutcome SavePrinter(const Context& ctx, print::PrinterRepo& repo, events::Bus* bus, FormKind kind,
                        print::Printer record, const PrinterFormValues& values) {
  SaveOutcome outcome;
  const bool receiptOnly = values.type == print::kPrinterTypeReceipt;
  const bool label = values.type == print::kPrinterTypeLabel;
  print::ReceiptConfig profile;
  // The receipt profile is parsed before anything is stored, so bad receipt input leaves the
  // record untouched. This return also leaves `errors` unset, and the field messages from an
  // earlier attempt then stay as they are.
  if (!label) {
    auto parsed = receiptFormConfig(values.receipt.width, values.receipt.dpi, values.receipt.margin);
    if (!parsed) {
      outcome.status = parsed.error().Message();
      outcome.statusErr = true;
      return outcome;
    }
    profile = *parsed;
  }
  FieldErrors errors = ValidatePrinterForm(values.name, values.type, values.width, values.height, values.dpi);
  // Noted before the move below, after which the local map's contents can't be relied on.
  const bool invalid = !errors.empty();
  // Set even when the map is empty, because an empty map is what makes ShowErrors clear old
  // messages.
  outcome.errors = std::move(errors);
  outcome.labelErrors = !receiptOnly;
  if (invalid) return outcome;

  // Only the fields the form edits are overwritten; everything else in `record`, such as its
  // driver and address, is stored as the caller passed it.
  record.Name = std::string(TrimSpace(values.name));
  record.Type = values.type;
  if (receiptOnly) {
    // The hidden label fields may still hold text, so a receipt printer gets zeros and the column
    // layout in place of it.
    record.LabelWidthMM = 0;
    record.LabelHeightMM = 0;
    record.DPI = 0;
    record.DefaultLayout = kLayouts[0];
  } else {
    // Validation parsed these same trimmed texts, so each optional holds a value. Changing the
    // trimming or the checks in one place needs the same change in the other.
    record.LabelWidthMM = *ParseDecimal(TrimSpace(values.width));
    record.LabelHeightMM = *ParseDecimal(TrimSpace(values.height));
    record.DPI = *ParseInteger(TrimSpace(values.dpi));
    record.DefaultLayout = values.layout;
  }
  // A failed save returns before the event, so listeners hear only of records that were stored.
  if (auto saved = repo.Save(ctx, record); !saved) {
    outcome.status = "Failed to save printer: " + saved.error().Message();
    outcome.statusErr = true;
    return outcome;
  }
  // The record is stored: the cloud link registers it even when its profile
  // then fails.
  publishPrintersChanged(bus);
  if (!label) {
    // The profile is keyed by the record's ID, so it comes after Save, to which a new printer is
    // passed with an empty ID. On failure `done` stays false and the form stays open, although the
    // printer itself is stored.
    if (auto stored = repo.SaveReceiptConfig(ctx, record.ID, profile); !stored) {
      outcome.status = "Printer saved; receipt settings failed: " + stored.error().Message();
      outcome.statusErr = true;
      return outcome;
    }
  }
  outcome.status = kind == FormKind::kAdd ? "Printer added" : "Printer updated";
  outcome.done = true;
  return outcome;
}

PrinterForm::PrinterForm(FormKind kind) {
  const bool add = kind == FormKind::kAdd;
  // The add form shows sample values as hints (60 by 40 mm at 203 DPI). They are not input: a
  // field left blank still fails as required.
  setUpField(name, add ? "Friendly Name" : "Name", "", true);
  setUpField(width, "Label Width (mm)", add ? "60" : "", true);
  setUpField(height, "Label Height (mm)", add ? "40" : "", true);
  setUpField(dpi, "DPI", add ? "203" : "", true);
  for (components::TextField* field : {&name, &width, &height, &dpi}) {
    // The handler only raises a flag, so no save runs in the middle of a layout. It captures
    // `this`, so the form must stay at the same address for as long as its fields are used.
    field->OnSubmit = [this] { submitted = true; };
  }
  type.Label = "Printer Type";
  type.Items.assign(kTypeItems.begin(), kTypeItems.end());
  type.Selected = 0;
  layout.Label = "Default Layout";
  layout.Items.assign(kLayoutItems.begin(), kLayoutItems.end());
  layout.Selected = 0;
}

PrinterFormValues PrinterForm::Values() const {
  // Texts are copied untrimmed, since SavePrinter trims them itself. The copy is independent of
  // the widgets, so later typing does not alter a save under way.
  return {.name = name.Text(),
          .type = std::string(TypeOfChoice(type.Selected)),
          .width = width.Text(),
          .height = height.Text(),
          .dpi = dpi.Text(),
          .layout = std::string(LayoutOfChoice(layout.Selected)),
          .receipt = receipt.Texts()};
}

void PrinterForm::ShowErrors(const SaveOutcome& outcome) {
  // No map means the validation did not run, so the messages on show are kept.
  if (!outcome.errors) return;
  const FieldErrors& errors = *outcome.errors;
  // A key without a message yields an empty string, which clears what the field showed before.
  name.Error = messageOf(errors, "name");
  // After a receipt-only save the label fields were not checked, so their messages are left alone.
  if (!outcome.labelErrors) return;
  width.Error = messageOf(errors, "width");
  height.Error = messageOf(errors, "height");
  dpi.Error = messageOf(errors, "dpi");
}

toolkit::Dimensions PrinterForm::Layout(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view title,
                                        std::optional<toolkit::Widget> queueRow) {
  // Read after the type choice took the frame's clicks: the frame of a
  // choice draws the rows of the type chosen, and nothing of the others.
  auto labelRows = [&] { return TypeOfChoice(type.Selected) != print::kPrinterTypeReceipt; };
  auto receiptRows = [&] { return TypeOfChoice(type.Selected) != print::kPrinterTypeLabel; };
  // Each part with the 8 dp that follows it; a part not shown takes none.
  auto spaced = [](toolkit::Context& c, bool shown, toolkit::Widget w) {
    if (!shown) return toolkit::Dimensions{};
    return toolkit::Inset{.bottom = 8}.Layout(c, w);
  };
  auto heading = [&](toolkit::Context& c) {
    return spaced(c, true, [&](toolkit::Context& in) {
      return toolkit::LayoutLabel(in, theme,
                                  {.stack = toolkit::FontStack::kHeading,
                                   .weight = toolkit::Weight::kSemiBold,
                                   .sizeSp = theme.textSize * 20 / 16,
                                   .color = theme.palette.fg},
                                  title);
    });
  };
  auto queue = [&](toolkit::Context& c) {
    // With no queue row this part takes no height, and no stray gap appears between heading and
    // name.
    if (!queueRow) return toolkit::Dimensions{};
    return spaced(c, true, *queueRow);
  };
  auto nameField = [&](toolkit::Context& c) {
    return spaced(c, true, [&](toolkit::Context& in) { return name.Layout(in, theme); });
  };
  auto typeChoice = [&](toolkit::Context& c) {
    return spaced(c, true, [&](toolkit::Context& in) { return type.Layout(in, theme); });
  };
  auto widthField = [&](toolkit::Context& c) { return width.Layout(c, theme); };
  auto heightField = [&](toolkit::Context& c) { return height.Layout(c, theme); };
  auto dpiField = [&](toolkit::Context& c) { return dpi.Layout(c, theme); };
  auto layoutChoice = [&](toolkit::Context& c) { return layout.Layout(c, theme); };
  auto sizes = [&](toolkit::Context& c) {
    // No bottom gap here: the top inset of the resolution row below supplies the 8 dp, and both
    // rows show or hide together.
    if (!labelRows()) return toolkit::Dimensions{};
    return halves(c, widthField, heightField);
  };
  auto resolution = [&](toolkit::Context& c) {
    if (!labelRows()) return toolkit::Dimensions{};
    return toolkit::Inset{.top = 8, .bottom = 8}.Layout(c, [&](toolkit::Context& in) {
      return halves(in, dpiField, layoutChoice);
    });
  };
  auto receiptFields = [&](toolkit::Context& c) {
    return spaced(c, receiptRows(), [&](toolkit::Context& in) { return receipt.Layout(in, theme); });
  };
  auto buttons = [&](toolkit::Context& c) {
    return toolkit::Flex{}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.right = 8}.Layout(
                  b, [&](toolkit::Context& in) { return components::PrimaryButton(in, theme, save, "Save"); });
            }),
            toolkit::Rigid([&](toolkit::Context& b) { return components::SecondaryButton(b, theme, cancel, "Cancel"); })});
  };
  // The parts capture this call's locals by reference, so they must be run within this call and
  // not kept. List order is the order on screen.
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid(heading), toolkit::Rigid(queue), toolkit::Rigid(nameField), toolkit::Rigid(typeChoice),
            toolkit::Rigid(sizes), toolkit::Rigid(resolution), toolkit::Rigid(receiptFields),
            toolkit::Rigid(buttons)});
}

}  // namespace qb::print_panels
