/*
 * Draws the Printers screen and turns clicks into work. Reads, saves, deletions, discovery and
 * test prints go to PrintersWork, and their results come back as a Staged value that the next
 * frame takes. A frame has a fixed order: apply results, grow the button rows, handle clicks
 * against the cards of the previous frame, record the new cards, lay out the sections, then act on
 * Enter. Status events from the bus don't touch the panel's fields; they ask for a reload and a
 * redraw.
 */
#include "internal/ui/panels/print/printers/printers_panel.h"

#include <fmt/format.h>

#include <algorithm>

#include "internal/base/context.h"
#include "internal/base/text.h"
#include "internal/modules/print/drivers/topics.h"
#include "internal/modules/print/service/print_service.h"
#include "internal/ui/components/feedback/badges.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/layout/page.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/print/common/panel_text.h"
#include "internal/ui/panels/print/printers/printers_work.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::print_panels {

namespace {

// The header's button, which the empty list's line names.
constexpr std::string_view kAddLabel = "Add printer";

// "label" reads "Label".
std::string capitalized(std::string_view text) {
  std::string out(text);
  // An empty text has no first character to change. Only that character changes, so "sidebyside"
  // reads "Sidebyside".
  if (!out.empty()) out[0] = AsciiUpper(out[0]);
  return out;
}

// A default "both" printer in columns reads "Both  |  Column layout  |  Default". A receipt
// printer has no layout part.
std::string typeLine(const print::Printer& printer) {
  std::string line = capitalized(printer.Type);
  if (printer.Type != print::kPrinterTypeReceipt) line += "  |  " + capitalized(printer.DefaultLayout) + " layout";
  if (printer.IsDefault) line += "  |  Default";
  return line;
}

// The pointer leads into the given vector, so it must not be kept across apply(), which may
// replace the list. It is null when no printer has that ID.
const print::Printer* findPrinter(const std::vector<print::Printer>& printers, std::string_view id) {
  auto found = std::ranges::find(printers, id, &print::Printer::ID);
  return found == printers.end() ? nullptr : &*found;
}

// Space under each section of the page.
float spaceBelow(int section) {
  // Indexed by the Section values in their declared order: kHeader gets 16, kEmpty 0 and kCard 8.
  // A section added or moved there needs the same change here.
  constexpr float kSpace[] = {16, 8, 16, 16, 16, 12, 0, 8};
  return kSpace[section];
}

// A row of two buttons, 8 dp apart.
toolkit::Dimensions buttonPair(toolkit::Context& ctx, toolkit::Widget first, toolkit::Widget second) {
  // The gap belongs to the first button, so a pair nested as the second widget keeps the same
  // spacing across three buttons.
  return toolkit::Flex{}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) { return toolkit::Inset{.right = 8}.Layout(c, first); }),
            toolkit::Rigid(second)});
}

}  // namespace

// The service, window and task runner are dereferenced here and must be set. Only the bus is
// checked for being absent.
PrintersPanel::PrintersPanel(PrintersParts parts)
    : work_(std::make_shared<PrintersWork>(*parts.printService, parts.printerRepo, parts.bus, *parts.window,
                                           *parts.tasks, parts.logger)) {
  pageList_.SetAxis(toolkit::Axis::kVertical);
  // Filled once here and not on each opening, which lets the add form keep what was typed last.
  add_.receipt.Fill(parts.printService->ReceiptConfig(Context::Background(), "").Config);
  addPrinterDD_.Label = "OS Printer";
  // Without a bus unsubscribe_ stays empty and Cleanup has nothing to do.
  if (parts.bus == nullptr) return;
  // Every poll announces each printer: the reads coalesce.
  unsubscribe_ = parts.bus->Subscribe(print::kPrinterStatusChanged.Key(),
                                      [work = std::weak_ptr(work_), &window = *parts.window](const qb::Context&,
                                                                                             const events::Event&) {
                                        // The callback holds the work weakly and doesn't hold the
                                        // panel, so an event that comes after the work is gone is
                                        // ignored. The window is held by reference and must
                                        // outlive the subscription.
                                        if (auto w = work.lock()) {
                                          w->Reload();
                                          window.RequestRedraw();
                                        }
                                        return Ok();
                                      });
}

PrintersPanel::~PrintersPanel() { Cleanup(); }

void PrintersPanel::Cleanup() {
  // The member is emptied before the call, so an explicit Cleanup followed by the destructor
  // unsubscribes once.
  if (auto unsubscribe = std::exchange(unsubscribe_, {})) unsubscribe();
}

void PrintersPanel::SetHostedStations(HostedStationsFunc hosted, DistributedFunc distributed) {
  hostedStations_ = std::move(hosted);
  distributed_ = std::move(distributed);
}

std::uint64_t PrintersPanel::ListReads() const { return work_->ListReads(); }

// The status line empties at once, but the list changes only when a later frame applies the read.
// The header's Refresh button reloads without touching the status line.
void PrintersPanel::Refresh() {
  work_->Reload();
  report("", false);
}

void PrintersPanel::report(std::string text, bool failure) {
  statusMsg_ = std::move(text);
  statusErr_ = failure;
}

// Each part of the result is optional, and an absent part leaves its fields alone. The order
// decides ties: a save's status replaces the general one, and an edit that opens comes last, so it
// stays open even if an earlier edit's save closed the form in the same batch.
void PrintersPanel::apply(Staged staged) {
  if (staged.printers) printers_ = std::move(*staged.printers);
  if (staged.status) report(std::move(staged.status->text), staged.status->failure);
  if (staged.discoverErr) discoverErr_ = std::move(*staged.discoverErr);
  // The dropdown's items and discovered_ must stay in the same order, because saveNewPrinter uses
  // the selected position as an index into discovered_. A new list also returns the choice to the
  // first queue.
  if (staged.discovered) {
    discovered_ = std::move(*staged.discovered);
    addPrinterDD_.Items.clear();
    for (const print::PrinterInfo& queue : discovered_) addPrinterDD_.Items.push_back(queue.Name);
    addPrinterDD_.Selected = 0;
  }
  if (staged.closeDelete) showDelete_ = false;
  // Treats both forms alike. Field errors come with an empty status, so they leave the status line
  // as it was. Hiding a form doesn't clear its texts. ShowErrors has to run before the status is
  // moved out of the outcome.
  auto saved = [&](std::optional<SaveOutcome>& outcome, PrinterForm& form, bool& shown) {
    if (!outcome) return;
    form.ShowErrors(*outcome);
    if (!outcome->status.empty()) report(std::move(outcome->status), outcome->statusErr);
    if (outcome->done) shown = false;
  };
  saved(staged.addSaved, add_, showAdd_);
  saved(staged.editSaved, edit_, showEdit_);
  if (staged.editOpening) {
    const print::Printer& printer = staged.editOpening->printer;
    // Only the ID is kept; saveEditPrinter looks the record up again when saving.
    editID_ = printer.ID;
    showEdit_ = true;
    showAdd_ = false;
    showDelete_ = false;
    edit_.receipt.Fill(staged.editOpening->profile);
    edit_.name.Editor.SetText(printer.Name);
    // Sizes are shown in whole millimetres, so 50.8 becomes "51".
    edit_.width.Editor.SetText(fmt::format("{:.0f}", printer.LabelWidthMM));
    // A height of 0 gives an empty field, which a label save calls required; a width of 0 shows
    // "0", which it calls invalid.
    edit_.height.Editor.SetText(printer.LabelHeightMM > 0 ? fmt::format("{:.0f}", printer.LabelHeightMM) : "");
    edit_.dpi.Editor.SetText(fmt::format("{}", printer.DPI));
    edit_.type.Selected = ChoiceOfType(printer.Type);
    edit_.layout.Selected = ChoiceOfLayout(printer.DefaultLayout);
  }
}

void PrintersPanel::startEdit(int index) {
  // The index counts the cards last drawn. The form doesn't open here but in apply(), once the
  // printer's receipt profile has been read.
  if (std::optional<print::Printer> printer = shown_.At(index)) work_->OpenEdit(std::move(*printer));
}

void PrintersPanel::saveNewPrinter() {
  print::Printer record;
  record.Driver.clear();  // none unless a discovered queue is chosen
  const int queue = addPrinterDD_.Selected;
  // Selected can be 0 with no queue known, so the bound is checked; the printer is then saved
  // without driver or address.
  if (queue >= 0 && static_cast<std::size_t>(queue) < discovered_.size()) {
    record.Driver = discovered_[static_cast<std::size_t>(queue)].Driver;
    record.Address = discovered_[static_cast<std::size_t>(queue)].Name;
  }
  // The form stays open until apply() sees an outcome that is done.
  work_->Save(FormKind::kAdd, std::move(record), add_.Values());
}

void PrintersPanel::saveEditPrinter() {
  if (editID_.empty()) return;
  // Takes the record from the current list rather than from the moment the form opened, so fields
  // the form doesn't show are the latest read. If the printer has left the list, nothing is saved.
  const print::Printer* printer = findPrinter(printers_, editID_);
  if (printer == nullptr) return;
  work_->Save(FormKind::kEdit, *printer, edit_.Values());
}

void PrintersPanel::confirmDelete() {
  const print::Printer* printer = deleteID_.empty() ? nullptr : findPrinter(printers_, deleteID_);
  if (printer == nullptr) {
    showDelete_ = false;
    report("That printer is no longer available", true);
    return;
  }
  // The confirmation stays up until apply() gets closeDelete, so a failed deletion leaves it open
  // for another try.
  work_->Delete(printer->ID, printer->Name);
}

// Rows are resolved through shown_, because the click was aimed at the cards of the previous frame
// while apply() may have replaced printers_ since. Each loop drains its button, as several clicks
// can wait for one frame.
void PrintersPanel::handleClicks(const toolkit::Context& ctx) {
  while (addBtn_.Clicked(ctx)) {
    showAdd_ = true;
    showEdit_ = false;
    showDelete_ = false;
    // With the old error gone, the queue row reads "Discovering printers..." unless queues from an
    // earlier discovery are still there to show.
    discoverErr_.clear();
    work_->Discover();
  }
  for (int i = 0; i < shown_.Len(); ++i) {
    // In range, because the button rows were grown to the list's length before shown_ recorded it,
    // and they don't shrink.
    const std::size_t at = static_cast<std::size_t>(i);
    while (testBtns_[at].Clicked(ctx)) work_->TestPrint(shown_.At(i)->ID);
    while (editBtns_[at].Clicked(ctx)) startEdit(i);
    while (deleteBtns_[at].Clicked(ctx)) {
      // The ID is kept, not the row, so a reload that reorders the cards doesn't change which
      // printer is deleted. An open form stays open.
      deleteID_ = shown_.At(i)->ID;
      showDelete_ = true;
    }
  }
  while (add_.save.Clicked(ctx)) saveNewPrinter();
  while (edit_.save.Clicked(ctx)) saveEditPrinter();
  while (add_.cancel.Clicked(ctx)) showAdd_ = false;
  while (edit_.cancel.Clicked(ctx)) showEdit_ = false;
  while (confirmDeleteBtn_.Clicked(ctx)) confirmDelete();
  while (cancelDeleteBtn_.Clicked(ctx)) showDelete_ = false;
  while (refreshBtn_.Clicked(ctx)) work_->Reload();
}

std::vector<PrintersPanel::Section> PrintersPanel::sections() const {
  std::vector<Section> shown{Section::kHeader};
  if (!statusMsg_.empty()) shown.push_back(Section::kStatus);
  if (showAdd_) shown.push_back(Section::kAddForm);
  if (showEdit_) shown.push_back(Section::kEditForm);
  if (showDelete_) shown.push_back(Section::kDeleteConfirm);
  if (hostedStations_) shown.push_back(Section::kHosted);
  // An open form hides the empty list's line.
  if (printers_.empty() && !showAdd_ && !showEdit_) shown.push_back(Section::kEmpty);
  // The cards must stay last and in the order of printers_; Layout derives each card's index from
  // that.
  shown.insert(shown.end(), printers_.size(), Section::kCard);
  return shown;
}

toolkit::Dimensions PrintersPanel::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Must come before the button rows are sized, since it may bring a longer list.
  apply(work_->Take());
  if (!loaded_) {
    work_->Reload();
    loaded_ = true;
  }
  // The cards index these rows by position, so they must cover the list before drawing. Growing a
  // deque at its end leaves the existing buttons in place with their state.
  for (auto* buttons : {&testBtns_, &editBtns_, &deleteBtns_}) {
    if (buttons->size() < printers_.size()) buttons->resize(printers_.size());
  }
  handleClicks(ctx);

  // Recorded after the clicks, which needed the former rows; the next frame's clicks are matched
  // with the cards drawn now.
  shown_.Record(printers_);
  const std::vector<Section> shown = sections();
  // With a header, a status line and three cards there are five items and firstCard is 2, so item
  // 3 is card 1. Sections above the cards get a negative index that they don't use.
  const int firstCard = static_cast<int>(shown.size() - printers_.size());
  const toolkit::Dimensions dims =
      pageList_.Layout(ctx, theme, static_cast<int>(shown.size()), [&](toolkit::Context& c, int i) {
        const Section section = shown[static_cast<std::size_t>(i)];
        return toolkit::Inset{.bottom = spaceBelow(static_cast<int>(section))}.Layout(c, [&](toolkit::Context& in) {
          return layoutSection(in, theme, section, i - firstCard);
        });
      });
  // Enter in a field saves with the texts of this frame.
  if (std::exchange(add_.submitted, false) && showAdd_) saveNewPrinter();
  // The flag is cleared even when the form is hidden, so an old Enter can't save when the form
  // next opens.
  if (std::exchange(edit_.submitted, false) && showEdit_) saveEditPrinter();
  return dims;
}

toolkit::Dimensions PrintersPanel::layoutSection(toolkit::Context& ctx, const toolkit::Theme& theme, Section section,
                                                 int card) {
  switch (section) {
    case Section::kHeader:
      return layoutHeader(ctx, theme);
    case Section::kStatus:
      return StatusLine(ctx, theme, statusMsg_, statusErr_);
    case Section::kAddForm:
      return layoutAddForm(ctx, theme);
    case Section::kEditForm:
      return components::Card(ctx, theme, [&](toolkit::Context& c) {
        // No queue row is passed: an edit keeps the driver and address of the stored record.
        return edit_.Layout(c, theme, "Edit Printer", std::nullopt);
      });
    case Section::kDeleteConfirm:
      return layoutDeleteConfirm(ctx, theme);
    case Section::kHosted:
      return layoutHostedStations(ctx, theme);
    case Section::kEmpty:
      return BodyText(ctx, theme, fmt::format("No printers configured. Click \"{}\" to get started.", kAddLabel), 16,
                      components::TextSec(theme));
    case Section::kCard:
      return layoutPrinterCard(ctx, theme, card);
  }
  return {};
}

toolkit::Dimensions PrintersPanel::layoutHeader(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return components::PageHeader(
      ctx, theme,
      {.Kicker = "PRINT HARDWARE",
       .Title = "Printers",
       .Subtitle = "Configure local and server-backed output devices.",
       .Action = [&](toolkit::Context& c) {
         return buttonPair(
             c, [&](toolkit::Context& b) { return components::GhostButton(b, theme, refreshBtn_, "Refresh"); },
             [&](toolkit::Context& b) { return components::PrimaryButton(b, theme, addBtn_, kAddLabel); });
       }});
}

toolkit::Dimensions PrintersPanel::layoutAddForm(toolkit::Context& ctx, const toolkit::Theme& theme) {
  auto queueRow = [&](toolkit::Context& c) {
    // Known queues take precedence over both the error and the progress text, so a later failed
    // discovery doesn't take the choice away.
    if (!discovered_.empty()) return addPrinterDD_.Layout(c, theme);
    return BodyText(c, theme, discoverErr_.empty() ? "Discovering printers..." : discoverErr_, 14,
                    components::TextSec(theme));
  };
  return components::Card(ctx, theme,
                          [&](toolkit::Context& c) { return add_.Layout(c, theme, "Add Printer", queueRow); });
}

toolkit::Dimensions PrintersPanel::layoutPrinterCard(toolkit::Context& ctx, const toolkit::Theme& theme, int index) {
  const print::Printer& printer = printers_[static_cast<std::size_t>(index)];
  const std::size_t at = static_cast<std::size_t>(index);
  // Any other status, such as "offline" or "unknown", gets the red dot.
  const bool online = printer.Status == "online";
  // 50.8 by 25.4 at 300 reads "51×25mm  300 DPI". For a receipt printer the text is empty and the
  // title row leaves it out.
  const std::string size = printer.Type == print::kPrinterTypeReceipt
                               ? std::string()
                               : fmt::format("{:.0f}\u00d7{:.0f}mm  {} DPI", printer.LabelWidthMM,
                                             printer.LabelHeightMM, printer.DPI);
  const std::string lastError = printer.LastError.value_or("");
  // The name is the flexed child and takes the width that the dot and the size leave.
  auto titleRow = [&](toolkit::Context& c) {
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& r) {
              return toolkit::Inset{.right = 8}.Layout(r, [&](toolkit::Context& in) {
                return components::StatusDot(in, 10, online ? kSuccessGreen : kFailureRed);
              });
            }),
            toolkit::Flexed(1, [&](toolkit::Context& r) { return BodyText(r, theme, printer.Name, 16, theme.palette.fg); }),
            toolkit::Rigid([&](toolkit::Context& r) {
              if (size.empty()) return toolkit::Dimensions{};
              return BodyText(r, theme, size, 14, components::TextSec(theme));
            })});
  };
  auto typeRow = [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 4}.Layout(
        c, [&](toolkit::Context& in) { return BodyText(in, theme, typeLine(printer), 12, components::TextSec(theme)); });
  };
  auto errorRow = [&](toolkit::Context& c) {
    if (lastError.empty()) return toolkit::Dimensions{};
    return toolkit::Inset{.top = 4}.Layout(
        c, [&](toolkit::Context& in) { return BodyText(in, theme, "Last error: " + lastError, 12, kFailureRed); });
  };
  auto buttons = [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 8}.Layout(c, [&](toolkit::Context& in) {
      return buttonPair(
          in,
          [&](toolkit::Context& b) { return components::SmallSecondaryButton(b, theme, testBtns_[at], "Test Print"); },
          [&](toolkit::Context& b) {
            return buttonPair(
                b, [&](toolkit::Context& e) { return components::SmallSecondaryButton(e, theme, editBtns_[at], "Edit"); },
                [&](toolkit::Context& d) { return components::SmallDangerButton(d, theme, deleteBtns_[at], "Delete"); });
          });
    });
  };
  return components::Card(ctx, theme, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid(titleRow), toolkit::Rigid(typeRow), toolkit::Rigid(errorRow), toolkit::Rigid(buttons)});
  });
}

toolkit::Dimensions PrintersPanel::layoutDeleteConfirm(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const print::Printer* printer = findPrinter(printers_, deleteID_);
  // A reload can remove the printer while the question is open. The question then says "this
  // printer", and confirming it makes confirmDelete report the loss.
  const std::string question = fmt::format("Delete {}? Pending jobs for this printer will fail.",
                                           Quoted(printer ? printer->Name : "this printer"));
  return components::Card(ctx, theme, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& t) { return BodyText(t, theme, question, 16, theme.palette.fg); }),
            toolkit::Rigid([&](toolkit::Context& r) {
              return toolkit::Inset{.top = 8}.Layout(r, [&](toolkit::Context& in) {
                return buttonPair(
                    in, [&](toolkit::Context& b) { return components::DangerButton(b, theme, confirmDeleteBtn_, "Delete"); },
                    [&](toolkit::Context& b) { return components::SecondaryButton(b, theme, cancelDeleteBtn_, "Cancel"); });
              });
            })});
  });
}

toolkit::Dimensions PrintersPanel::layoutHostedStations(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // hostedStations_ is called unchecked, because sections() lists the banner only while it is set.
  // Both callbacks are asked again whenever the banner is drawn, so their changes show without any
  // notice to the panel.
  const HostedBanner banner = HostedStationsBanner(hostedStations_(), distributed_ && distributed_());
  return components::StatusBanner(ctx, theme, banner.tone, {.Title = banner.title, .Message = banner.message, .Trailing = std::nullopt});
}

std::shared_ptr<PrintersPanel> NewPrintersPanel(PrintersParts parts) {
  return std::make_shared<PrintersPanel>(std::move(parts));
}

}  // namespace qb::print_panels
