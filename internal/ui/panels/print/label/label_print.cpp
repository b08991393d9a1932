/*
 * Carries one click on Print from form check to submitted jobs, working on its own copy of the
 * request. The order is validation, optional draft batch, label payload, printer lookup, then
 * submission, and the first failure ends the run with a status text. What was learned before that
 * point, such as field errors or a new batch, still goes back in the outcome.
 */
#include "internal/ui/panels/print/label/label_print.h"

#include <fmt/format.h>

#include "internal/base/context.h"
#include "internal/modules/print/jobs/label_spooler.h"

namespace qb::print_panels {

namespace {

// Gives null for an index outside the list, such as the -1 of an empty selection. The pointer
// leads into the vector, so it holds only while the vector is unchanged.
template <typename T>
const T* at(const std::vector<T>& items, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < items.size() ? &items[static_cast<std::size_t>(index)]
                                                                      : nullptr;
}

}  // namespace

std::string_view itemTypeOf(LabelMode mode) {
  switch (mode) {
    case LabelMode::kProduct:
      return "product";
    case LabelMode::kMaterial:
      return "material";
    case LabelMode::kAsset:
      return "asset";
    case LabelMode::kManual:
      break;
  }
  return "manual";
}

std::string_view labelNoun(int count) { return count == 1 ? "label" : "labels"; }

LabelPrintOutcome RunLabelPrint(print::Spooler& spooler, LabelPrintRequest request, clock::SystemTime now,
                                std::chrono::year_month_day today, const DraftBatchFunc& draft) {
  const LabelFormValues& form = request.form;
  // A material or asset label never needs a price, even with the price switched on.
  const bool priceRequired =
      form.showPrice && (request.mode == LabelMode::kProduct || request.mode == LabelMode::kManual);
  FieldErrors errors = ValidateLabelForm(form.productName, form.price, priceRequired, barcodeTypeAt(form.barcode),
                                         form.barcodeValue, !request.printers.empty());
  LabelPrintOutcome outcome;
  // Read before the errors are moved into the outcome. On success the moved set is empty but
  // present, which tells the screen to clear its old messages.
  const bool valid = errors.empty();
  outcome.fieldErrors = std::move(errors);
  if (!valid) {
    outcome.status = {"Please fix the errors above", true};
    return outcome;
  }

  // Nobody can make the batch, so the label is printed without one.
  if (request.draftBatch && !draft) request.batchMode = BatchMode::kNone;
  if (request.draftBatch && draft) {
    Result<connect::LocalBatch> made = draft(request);
    if (!made) {
      outcome.status = {"Failed to create batch: " + made.error().Message(), true};
      return outcome;
    }
    // The new batch replaces the whole list, so its index is 0. It is also put into the outcome at
    // once, so the screen hears of it even if a later step fails.
    request.batches = {std::move(*made)};
    request.batch = 0;
    outcome.batches = request.batches;
  }
  // Points into the request's own list, which must not change before the batch ID is read for
  // submission.
  const connect::LocalBatch* batch =
      request.batchMode == BatchMode::kNone ? nullptr : at(request.batches, request.batch);
  // Must precede building the payload, which takes the batch number from the form; no batch leaves
  // it empty.
  request.form.batchNumber = batch ? batch->BatchNumber : "";

  std::optional<print::LabelPayload> payload = buildPayload(request.form, today);
  const print::Printer* printer = at(request.printers, request.printer);
  if (printer == nullptr) {
    outcome.status = {"No printer selected", true};
    return outcome;
  }
  print::SubmitRequest submit{
      .IdempotencyKey =
          fmt::format("ui-{}", std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count()),
      .PrinterID = printer->ID,
      .Payload = payload.value_or(print::LabelPayload{}),
      .LabelSpec = {.WidthMM = printer->LabelWidthMM,
                    .HeightMM = printer->LabelHeightMM,
                    .DPI = printer->DPI,
                    .Layout = std::string(request.sideBySide ? print::kLayoutSideBySide : print::kLayoutColumn)},
      .Copies = request.copies,
      .BatchID = batch ? batch->ID : "",
      .ItemType = std::string(itemTypeOf(request.mode)),
      .ItemPublicID = request.itemPublicID,
      .PrintDate = form.includePrintDate ? currentPrintDate(form, today) : "",
  };
  Result<std::vector<std::string>> jobs = spooler.Submit(Context::Background(), submit);
  if (!jobs) {
    outcome.status = {"Print failed: " + jobs.error().Message(), true};
    return outcome;
  }
  // Success with no jobs means the spooler had already taken this key, so it is reported without
  // the error flag and leaves nothing to follow.
  if (jobs->empty()) {
    outcome.status = {"Already submitted (duplicate)", false};
    return outcome;
  }
  outcome.jobs = std::move(*jobs);
  outcome.copies = request.copies;
  outcome.status = {fmt::format("Printing {} {}...", request.copies, labelNoun(request.copies)), false};
  return outcome;
}

}  // namespace qb::print_panels
