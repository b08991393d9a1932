#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/modules/print/printer.h"
#include "internal/ui/components/inputs/dropdown.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/panels/print/printers/receipt_profile_fields.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::events {
class Bus;
}
namespace qb::print {
class PrinterRepo;
}

namespace qb::print_panels {

// The stored type of each "Printer Type" choice ("Label", "Receipt",
// "Both"), and the choice of a stored type (Label for any other).
std::string_view TypeOfChoice(int choice);
int ChoiceOfType(std::string_view type);
// The stored layout of each "Default Layout" choice ("Column",
// "Side-by-Side"), and back (Column for any other).
std::string_view LayoutOfChoice(int choice);
int ChoiceOfLayout(std::string_view layout);

// Messages by field key: "name", "width", "height", "dpi".
using FieldErrors = std::map<std::string, std::string, std::less<>>;

// The checks both forms share; empty when the input is valid. A "receipt"
// printer has only a name to check.
FieldErrors ValidatePrinterForm(std::string_view name, std::string_view type, std::string_view width,
                                std::string_view height, std::string_view dpi);

// A form's texts and choices as they stood on the frame of its save.
struct PrinterFormValues {
  std::string name;
  std::string type;  // stored form: "label", "receipt", "both"
  std::string width;
  std::string height;
  std::string dpi;
  std::string layout;  // stored form: "column", "sidebyside"
  ReceiptFieldTexts receipt;
};

// What a save hands back to the frame.
struct SaveOutcome {
  // Set when the validation ran: the name's message (or none) and, when
  // `labelErrors`, those of width, height and resolution.
  std::optional<FieldErrors> errors;
  bool labelErrors = false;
  std::string status;  // empty: nothing to report
  bool statusErr = false;
  bool done = false;  // the form closes and the list reloads
};

enum class FormKind : std::uint8_t { kAdd, kEdit };

// Stores `record` with the form's values over it: a new printer (empty ID,
// its queue's driver and address) or a copy of a shown one. Receipt-capable
// printers get their profile stored after the record. "printer.config.changed"
// is published whenever the record was stored, on `bus` when there is one.
SaveOutcome SavePrinter(const Context& ctx, print::PrinterRepo& repo, events::Bus* bus, FormKind kind,
                        print::Printer record, const PrinterFormValues& values);

// Publishes "printer.config.changed" with no payload; a refusal is dropped.
void publishPrintersChanged(events::Bus* bus);

// The fields, choices and buttons of one printer form, kept across frames.
struct PrinterForm {
  components::TextField name;
  components::Dropdown type;
  components::TextField width;
  components::TextField height;
  components::TextField dpi;
  components::Dropdown layout;
  ReceiptProfileFields receipt;
  toolkit::Clickable save;
  toolkit::Clickable cancel;
  // Enter in a field that saves; the owner takes it after the layout.
  bool submitted = false;

  // The labels, hints and marks of the add or the edit form.
  explicit PrinterForm(FormKind kind);
  PrinterFormValues Values() const;
  // The outcome's messages under their fields.
  void ShowErrors(const SaveOutcome& outcome);
  // Title, the optional queue row (add form), name, type, the label rows
  // unless Receipt, the receipt fields unless Label, Save and Cancel.
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view title,
                             std::optional<toolkit::Widget> queueRow);
};

}  // namespace qb::print_panels
