/*
 * Holds the state of the label form and drives it frame by frame. Layout first applies what work_
 * has staged since the last frame, then handles clicks, then compares the widgets with remembered
 * values to find edits, and draws last. Jobs such as printing and loading printers or batches are
 * handed to work_, and their results reach the widgets through apply. Edited texts of a picked
 * item are held back by a timer before they are queued, while choices such as the date are written
 * out as soon as they differ from written_.
 */
#include "internal/ui/panels/print/label/label_panel.h"

#include <fmt/format.h>

#include "internal/base/context.h"
#include "internal/base/text.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/connect/module.h"
#include "internal/ui/panels/print/label/label_batches.h"
#include "internal/ui/panels/print/label/label_work.h"

namespace qb::print_panels {

namespace {

void setUp(components::TextField& field, std::string label, std::string hint, bool singleLine, bool required = false) {
  field.Label = std::move(label);
  field.Hint = std::move(hint);
  field.Required = required;
  field.Editor.SetSingleLine(singleLine);
}

// The first item starts selected, even with an empty list. The batch dropdown begins that way,
// with Selected at 0 and no items, so code that uses the index must check it against the list
// first.
void setUp(components::Dropdown& dropdown, std::string label, std::vector<std::string> items) {
  dropdown.Label = std::move(label);
  dropdown.Items = std::move(items);
  dropdown.Selected = 0;
}

void setUp(components::Stepper& stepper, int value, int min, int max) {
  stepper.Min = min;
  stepper.Max = max;
  stepper.Value = value;
}

// Takes one data member from each entry and keeps the order of the list. That lets a dropdown's
// Selected serve as the index into the source list, as printBlocker and formValues do with
// printers_ and batches_.
template <typename List>
std::vector<std::string> itemsOf(const List& list, auto member) {
  std::vector<std::string> items;
  for (const auto& entry : list) items.emplace_back(entry.*member);
  return items;
}

}  // namespace

// The work object is built from the members and not from parts, whose printerRepo and logger have
// been moved out by then. Members are initialized in the order the class declares them, so those
// it uses must be declared before work_.
LabelPanel::LabelPanel(LabelParts parts)
    : spooler_(*parts.spooler),
      printerRepo_(std::move(parts.printerRepo)),
      renderer_(std::move(parts.renderer)),
      bus_(std::move(parts.bus)),
      window_(*parts.window),
      logger_(std::move(parts.logger)),
      cfg_(std::move(parts.cfg)),
      connectModule_(std::move(parts.connectModule)),
      clock_(*parts.clock),
      desktop_(parts.desktop),
      choiceWrites_(cfg_, *parts.writes, logger_),
      work_(std::make_shared<LabelWork>(spooler_, printerRepo_, window_, *parts.tasks, clock_, logger_)) {
  if (paired()) labelMode_ = LabelMode::kProduct;
  if (bus_) unsubscribers_ = work_->Follow(*bus_);

  setUp(searchField_, "Search Products", "Type to search your catalog...", true);
  setUp(productName_, "Product Name", "e.g. Organic Honey 500g", true, true);
  setUp(price_, "Price", "e.g. 1250", true, true);
  setUp(currencyDropdown_, "Currency", itemsOf(kLabelCurrencies, &LabelCurrency::code));
  setUp(labelTitle_, "Label Title", "Custom title for the label", true);
  setUp(description_, "Label Description", "Custom description for the label", false);
  setUp(barcodeValue_, "Barcode Value", "e.g. 1234567890128", true);
  setUp(barcodeDropdown_, "Barcode Type", itemsOf(kLabelBarcodes, &LabelBarcodeChoice::item));
  setUp(layoutDropdown_, "Layout", {"Column", "Side-by-Side"});
  setUp(copyStepper_, 1, 1, 999);
  setUp(batchDropdown_, "Batch", {});
  includePrintDate_.Label = "Include print date";
  showPrice_.Label = "Show price on label";

  // The store's date is taken once and used both for reading the saved choices and for the year
  // stepper, which runs from this year to kDateYearsAhead years later.
  const std::chrono::year_month_day today = storeDate(clock_.Now());
  const int year = static_cast<int>(today.year());
  const LabelChoices saved = ReadLabelChoices(*cfg_, today);
  batchMode_ = saved.batchMode;
  includePrintDate_.Value = saved.includePrintDate;
  showPrice_.Value = saved.showPrice;
  dateMode_ = saved.dateMode;
  setUp(dateDayStepper_, saved.day, 1, 31);
  setUp(dateMonthStepper_, saved.month, 1, 12);
  setUp(dateYearStepper_, saved.year, year, year + kDateYearsAhead);
  // Starting from the saved values means handleChoices finds no difference until a widget changes,
  // so opening the panel does not write the settings back.
  written_ = saved;
  formList_.SetAxis(toolkit::Axis::kVertical);
}

// The search and the preview timer are stopped before the bus subscriptions are given up. An
// unsubscriber may be empty, hence the test before the call.
LabelPanel::~LabelPanel() {
  cancelSearch();
  if (previewTimer_) previewTimer_->Stop();
  for (auto& unsubscribe : unsubscribers_) {
    if (unsubscribe) unsubscribe();
  }
}

// Paired means that stored credentials can be loaded; no connect module or no store counts as
// unpaired. The store is asked on each call, so Layout asks once and passes the answer down to
// keep a frame consistent.
bool LabelPanel::paired() const {
  if (!connectModule_) return false;
  std::shared_ptr<connect::AuthStore> credentials = connectModule_->AuthStore();
  return credentials && credentials->Load(Context::Background()).has_value();
}

// An unpaired panel is treated as manual whatever labelMode_ says, and manual mode has no pick to
// wait for, so both give true. For example, product mode with no product gives false when paired
// and true when not.
bool LabelPanel::hasSelectedItem(bool isPaired) const {
  switch (isPaired ? labelMode_ : LabelMode::kManual) {
    case LabelMode::kProduct:
      return selectedProduct_.has_value();
    case LabelMode::kMaterial:
      return selectedMaterial_.has_value();
    case LabelMode::kAsset:
      return selectedAsset_.has_value();
    case LabelMode::kManual:
      break;
  }
  return true;
}

void LabelPanel::Refresh() { loadPrinters(); }

void LabelPanel::loadPrinters() {
  // Set when the load is asked for, not when it is done; otherwise Layout would start another load
  // on each frame until the printers arrived.
  printersReady_ = true;
  work_->LoadPrinters();
}

// The parts of a staged result are independent, and one that is absent leaves its widgets as they
// are. Their contents are moved out, so staged must not be read again for a part already applied.
void LabelPanel::apply(LabelStaged staged) {
  if (staged.printers) {
    printers_ = std::move(*staged.printers);
    printerDropdown_.Label = "Printer";
    printerDropdown_.Items = itemsOf(printers_, &print::Printer::Name);
    // A reload that finds printers puts the choice back on the first one. With an empty list the
    // index is left alone, and printBlocker tests for the empty list before it looks at the index.
    if (!printers_.empty()) printerDropdown_.Selected = 0;
  }
  if (staged.fieldErrors) {
    // A field missing from the map gets an empty error, so a new set of errors also clears those
    // that no longer hold.
    auto errorOf = [&](std::string_view key) {
      auto found = staged.fieldErrors->find(key);
      return found == staged.fieldErrors->end() ? std::string() : found->second;
    };
    productName_.Error = errorOf("productName");
    price_.Error = errorOf("price");
    barcodeValue_.Error = errorOf("barcode");
  }
  if (staged.status) {
    statusMsg_ = std::move(staged.status->text);
    statusErr_ = staged.status->failure;
  }
  if (staged.batches) {
    batches_ = std::move(*staged.batches);
    batchDropdown_.Items = itemsOf(batches_, &connect::LocalBatch::BatchNumber);
    batchDropdown_.Selected = batches_.empty() ? -1 : 0;
  }
  // Batches loaded for an item are taken only while that item is still the picked one, so a late
  // answer for an earlier pick is dropped. An empty list selects -1, which formValues reads as no
  // batch.
  if (staged.itemBatches && staged.itemBatches->itemID == selectedItemID()) {
    batches_ = std::move(staged.itemBatches->batches);
    batchDropdown_.Items.clear();
    for (const connect::LocalBatch& batch : batches_) batchDropdown_.Items.push_back(batchItemText(batch));
    batchDropdown_.Selected = batches_.empty() ? -1 : 0;
  }
  if (staged.hits) applyHits(std::move(*staged.hits));
  // An asset's baseline moves once its texts were queued.
  if (staged.assetEditQueued && labelMode_ == LabelMode::kAsset && selectedItemID() == staged.assetEditQueued->itemID) {
    lastLabelTitle_ = std::move(staged.assetEditQueued->title);
    lastLabelDesc_ = std::move(staged.assetEditQueued->description);
  }
  if (staged.synced) refreshing_ = false;
  if (staged.preview) showPreview(*staged.preview);
  applyLogo(staged);
}

// The order matters. Staged results go in first, so an upload that has just arrived sets
// usingCustomLogo_ before the default logo is considered, and clicks act on current data. Drawing
// comes last so that it shows what the clicks and edits changed. Search and write-back run only
// when paired, as they concern picked items.
toolkit::Dimensions LabelPanel::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  apply(work_->Take());
  if (!printersReady_) loadPrinters();
  if (!usingCustomLogo_) refreshDefaultLogo();
  const bool isPaired = paired();
  handleClicks(ctx, isPaired);
  handleLogoClicks(ctx);
  if (isPaired) {
    handleSearchClicks(ctx);
    handleSearchInput();
    checkWritebackChanges();
  }
  handleChoices(ctx);
  checkInputChanges();
  return layoutPage(ctx, theme, isPaired);
}

void LabelPanel::handleClicks(const toolkit::Context& ctx, bool isPaired) {
  if (isPaired) {
    const std::pair<toolkit::Clickable*, LabelMode> pills[] = {{&productModeBtn_, LabelMode::kProduct},
                                                               {&materialModeBtn_, LabelMode::kMaterial},
                                                               {&assetModeBtn_, LabelMode::kAsset},
                                                               {&manualModeBtn_, LabelMode::kManual}};
    // The loops drain all clicks waiting on a button. Clicking the pill of the current mode does
    // nothing, since switchMode would clear the form.
    for (auto [pill, mode] : pills) {
      while (pill->Clicked(ctx)) {
        if (mode != labelMode_) switchMode(mode);
      }
    }
  }
  while (refreshPrintersBtn_.Clicked(ctx)) loadPrinters();
  while (printBtn_.Clicked(ctx)) {
    // The blocker is asked again because the button was drawn in an earlier frame, and apply may
    // have replaced the printers since then.
    if (printBlocker().empty()) onPrint();
  }
  while (clearBtn_.Clicked(ctx)) resetForm();
}

void LabelPanel::handleChoices(const toolkit::Context& ctx) {
  // The pills change just the current mode; the comparison with written_ further down does the
  // saving. Two clicks in one frame, New and then None, therefore save None alone, or nothing if
  // None was already saved.
  const std::pair<toolkit::Clickable*, BatchMode> batchPills[] = {
      {&batchNoneBtn_, BatchMode::kNone}, {&batchExistingBtn_, BatchMode::kExisting}, {&batchNewBtn_, BatchMode::kNew}};
  for (auto [pill, mode] : batchPills) {
    while (pill->Clicked(ctx)) batchMode_ = mode;
  }
  while (dateTodayBtn_.Clicked(ctx)) dateMode_ = DateMode::kToday;
  while (dateCustomBtn_.Clicked(ctx)) dateMode_ = DateMode::kCustom;

  // Each choice is written once for every value it takes, and the label
  // drawn again with it.
  auto persistNumber = [&](int& written, const components::Stepper& stepper, std::string_view key) {
    // This runs on each frame, so the remembered value is moved before the write is handed over. A
    // day going from 5 to 7 is saved once as "7", and the next frame finds 7 equal to 7 and stops
    // here.
    if (stepper.Value == written) return;
    written = stepper.Value;
    choiceWrites_.persistString(std::string(key), std::to_string(written));
    schedulePreview();
  };
  auto persistToggle = [&](bool& written, const components::Toggle& toggle, std::string_view key) {
    if (toggle.Value == written) return;
    written = toggle.Value;
    choiceWrites_.persistToggle(std::string(key), written);
    schedulePreview();
  };
  if (batchMode_ != written_.batchMode) {
    written_.batchMode = batchMode_;
    choiceWrites_.persistString(std::string(kBatchModeKey), std::string(BatchModeText(batchMode_)));
    schedulePreview();
  }
  if (dateMode_ != written_.dateMode) {
    written_.dateMode = dateMode_;
    choiceWrites_.persistString(std::string(kDateModeKey), std::string(DateModeText(dateMode_)));
    schedulePreview();
  }
  persistNumber(written_.day, dateDayStepper_, kDateDayKey);
  persistNumber(written_.month, dateMonthStepper_, kDateMonthKey);
  persistNumber(written_.year, dateYearStepper_, kDateYearKey);
  persistToggle(written_.includePrintDate, includePrintDate_, kIncludePrintDateKey);
  persistToggle(written_.showPrice, showPrice_, kShowPriceKey);
}

void LabelPanel::loadBatches() {
  if (!connectModule_) return;
  work_->LoadBatches(connectModule_, labelMode_, selectedItemID());
}

// Finds edits by comparing the trimmed texts with the last known ones, so adding a space at the
// end is no edit. Each further edit restarts the delay. For products and materials the baseline
// moves here at once; for assets it moves in apply, when the queued texts are reported back.
void LabelPanel::checkWritebackChanges() {
  // Layout calls this only when paired, hence the true. The test for a pick also guards the
  // dereference of the selected product or material further down.
  if (!connectModule_ || labelMode_ == LabelMode::kManual || !hasSelectedItem(true)) return;
  std::string title(TrimSpace(labelTitle_.Text()));
  std::string description(TrimSpace(description_.Text()));
  if (title == lastLabelTitle_ && description == lastLabelDesc_) return;
  const bool asset = labelMode_ == LabelMode::kAsset;
  // One write-back is pending at a time, whichever item it is for; it
  // fires even after the pick is dropped.
  if (writebackTimer_) writebackTimer_->Stop();
  // The texts are copied into the edit, as the baseline below still needs them. The callback then
  // holds its own edit, work object and module, and does not touch the panel when it fires.
  LabelTextEdit edit{.mode = labelMode_, .itemID = selectedItemID(), .title = title, .description = description};
  writebackTimer_ = clock_.AfterFunc(asset ? kAssetWritebackDelay : kItemWritebackDelay,
                                     [work = work_, link = connectModule_, edit = std::move(edit)]() mutable {
                                       work->QueueEdit(std::move(link), std::move(edit));
                                     });
  if (asset) return;  // re-armed every frame until the queued texts come back
  const std::string& name = labelMode_ == LabelMode::kProduct ? selectedProduct_->Name : selectedMaterial_->Name;
  // With the title emptied, the name on the label falls back to the item's own: a title of spaces
  // trims to nothing, and a product called "Honey" shows as "Honey" again.
  productName_.Editor.SetText(title.empty() ? name : title);
  lastLabelTitle_ = std::move(title);
  lastLabelDesc_ = std::move(description);
}

// The batches and their dropdown items are cleared together, since one index serves both. Selected
// keeps its old value, which formValues then rejects because batches_ is empty.
void LabelPanel::dropSelections() {
  selectedProduct_.reset();
  selectedMaterial_.reset();
  selectedAsset_.reset();
  clearSearch();
  batches_.clear();
  batchDropdown_.Items.clear();
}

// The picks and texts of the old mode are dropped, so an item picked in one mode cannot be taken
// for one of another. Manual mode leaves the search texts as they were, as its section draws no
// search.
void LabelPanel::switchMode(LabelMode mode) {
  labelMode_ = mode;
  dropSelections();
  clearFormFields();
  switch (mode) {
    case LabelMode::kProduct:
      searchField_.Label = "Search Products";
      searchField_.Hint = "Type to search your catalog...";
      break;
    case LabelMode::kMaterial:
      searchField_.Label = "Search Materials";
      searchField_.Hint = "Type to search materials...";
      break;
    case LabelMode::kAsset:
      searchField_.Label = "Search Assets";
      searchField_.Hint = "Type to search assets...";
      break;
    case LabelMode::kManual:
      break;
  }
}

void LabelPanel::clearFormFields() {
  for (components::TextField* field : {&productName_, &price_, &labelTitle_, &description_, &barcodeValue_}) {
    field->Editor.SetText("");
  }
  barcodeDropdown_.Selected = 0;
  currencyDropdown_.Selected = 0;
  productName_.Error.clear();
  price_.Error.clear();
  barcodeValue_.Error.clear();
  // The baselines are emptied along with the fields. Were they kept, the next comparison with a
  // picked item would take the cleared texts for an edit and queue them.
  lastLabelTitle_.clear();
  lastLabelDesc_.clear();
}

// Goes further than a mode switch: the logo, layout, copies and status are reset too. The mode,
// the chosen printer and the saved choices, such as the date and batch mode, stay. As dropLogo
// forgets the last path, the next frame loads a configured default logo again.
void LabelPanel::resetForm() {
  clearFormFields();
  dropSelections();
  dropLogo();
  layoutDropdown_.Selected = 0;
  copyStepper_.SetValue(1);
  statusMsg_.clear();
  statusErr_ = false;
  schedulePreview();
}

LabelFormValues LabelPanel::formValues() const {
  LabelFormValues form{.productName = productName_.Text(),
                       .price = price_.Text(),
                       .description = description_.Text(),
                       .barcodeValue = barcodeValue_.Text(),
                       .currency = currencyDropdown_.Selected,
                       .barcode = barcodeDropdown_.Selected,
                       .showPrice = showPrice_.Value,
                       .includePrintDate = includePrintDate_.Value,
                       .dateMode = dateMode_,
                       .day = dateDayStepper_.Value,
                       .month = dateMonthStepper_.Value,
                       .year = dateYearStepper_.Value,
                       .batchNumber = {},
                       .logo = logoData_};
  const int batch = batchDropdown_.Selected;
  // The index is checked against batches_ because it can be -1 for an empty list or left over from
  // a list since cleared. With Selected at 2 and batches_ empty, 2 is not below 0 and the number
  // stays empty.
  if (batchMode_ != BatchMode::kNone && batch >= 0 && static_cast<std::size_t>(batch) < batches_.size()) {
    form.batchNumber = batches_[static_cast<std::size_t>(batch)].BatchNumber;
  }
  return form;
}

// An empty string stands for no pick and for manual mode. A material's numeric ID is turned into
// text, 42 into "42", so that one comparison in apply serves all the modes.
std::string LabelPanel::selectedItemID() const {
  switch (labelMode_) {
    case LabelMode::kProduct:
      return selectedProduct_ ? selectedProduct_->PublicID : "";
    case LabelMode::kMaterial:
      return selectedMaterial_ ? std::to_string(selectedMaterial_->ID) : "";
    case LabelMode::kAsset:
      return selectedAsset_ ? selectedAsset_->PublicID : "";
    case LabelMode::kManual:
      break;
  }
  return "";
}

// An empty view means printing may go ahead. The empty list is tested first, so that someone
// without printers is told to add one and not to choose one.
std::string_view LabelPanel::printBlocker() const {
  if (printers_.empty()) return "Add a label printer under Printers to print";
  const int chosen = printerDropdown_.Selected;
  if (chosen < 0 || static_cast<std::size_t>(chosen) >= printers_.size()) return "Choose a printer to print";
  return {};
}

// Collects the form, the printers and the batches into one request for work_. A draft batch is
// asked for only in product or material mode with a new batch and a connect module; asset mode
// with the batch mode still at kNew gives false.
void LabelPanel::onPrint() {
  const bool itemMode = labelMode_ == LabelMode::kProduct || labelMode_ == LabelMode::kMaterial;
  LabelPrintRequest request{.mode = labelMode_,
                            .form = formValues(),
                            .printers = printers_,
                            .printer = printerDropdown_.Selected,
                            .sideBySide = layoutDropdown_.Selected == 1,
                            .copies = copyStepper_.Value,
                            .batchMode = batchMode_,
                            .batches = batches_,
                            .batch = batchDropdown_.Selected,
                            .itemPublicID = selectedItemID(),
                            .draftBatch = itemMode && batchMode_ == BatchMode::kNew && connectModule_ != nullptr};
  DraftBatchFunc draft;
  if (connectModule_) {
    // The lambda keeps its own copy of the module handle but refers to the clock, so the clock
    // must outlive the print job. The item and mode come from the request it is given, not from
    // the panel, which may have changed by then.
    draft = [link = connectModule_, &clock = clock_](const LabelPrintRequest& print) {
      auto [ctx, cancel] = WithTimeout(Context::Background(), kDraftBatchLimit);
      Result<connect::LocalBatch> made = CreateDraftBatch(ctx, *link, print.mode, print.itemPublicID, clock.Now());
      // The result is kept in made so that the context can be cancelled before returning, whether
      // the draft succeeded or failed, which releases its timeout.
      cancel();
      return made;
    };
  }
  work_->Print(std::move(request), std::move(draft));
}

std::shared_ptr<LabelPanel> NewLabelPanel(LabelParts parts) { return std::make_shared<LabelPanel>(std::move(parts)); }

}  // namespace qb::print_panels
