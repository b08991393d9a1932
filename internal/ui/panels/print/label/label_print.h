#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/modules/connect/mirrors/batch_sync.h"
#include "internal/modules/print/printer.h"
#include "internal/ui/panels/print/common/panel_text.h"
#include "internal/ui/panels/print/label/label_form.h"

namespace qb::print {
class Spooler;
}

namespace qb::print_panels {

// One "Print" click as the frame that took it saw the screen.
struct LabelPrintRequest {
  LabelMode mode = LabelMode::kManual;
  LabelFormValues form;  // its batch number is filled from the batch below
  std::vector<print::Printer> printers;
  int printer = -1;  // the printer dropdown's selection
  bool sideBySide = false;
  int copies = 1;
  BatchMode batchMode = BatchMode::kNone;
  std::vector<connect::LocalBatch> batches;
  int batch = -1;            // the batch dropdown's selection
  std::string itemPublicID;  // of the picked item; empty in Manual mode
  bool draftBatch = false;   // a new batch is made for this label first
};

// What a print attempt leaves for the screen.
struct LabelPrintOutcome {
  std::optional<FieldErrors> fieldErrors;  // once the form was checked; absent keys clear their field
  StatusReport status;
  std::optional<std::vector<connect::LocalBatch>> batches;  // the new batch, now the only one
  std::vector<std::string> jobs;                            // the jobs to follow; none for a refusal or a duplicate
  int copies = 0;
};

// Makes the draft batch a "new" batch mode asks for.
using DraftBatchFunc = std::function<Result<connect::LocalBatch>(const LabelPrintRequest&)>;

// The item type a mode prints as.
std::string_view itemTypeOf(LabelMode mode);

// "label" for one, else "labels".
std::string_view labelNoun(int count);

// Checks the form, makes the draft batch when asked (through `draft`, when
// given), builds the label and submits it under the key "ui-" and `now` in
// Unix nanoseconds. `today` is the store's date.
LabelPrintOutcome RunLabelPrint(print::Spooler& spooler, LabelPrintRequest request, clock::SystemTime now,
                                std::chrono::year_month_day today, const DraftBatchFunc& draft);

}  // namespace qb::print_panels
