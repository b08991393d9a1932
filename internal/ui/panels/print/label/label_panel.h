#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/clock/task_runner.h"
#include "internal/config/provider.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/mirrors/asset_sync.h"
#include "internal/modules/connect/mirrors/batch_sync.h"
#include "internal/modules/connect/mirrors/material_sync.h"
#include "internal/modules/connect/mirrors/product_sync.h"
#include "internal/modules/print/printer.h"
#include "internal/ui/components/inputs/dropdown.h"
#include "internal/ui/components/row_index.h"
#include "internal/ui/components/inputs/stepper.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/components/inputs/toggle.h"
#include "internal/ui/panels/print/label/label_choices.h"
#include "internal/ui/panels/print/label/label_form.h"
#include "internal/ui/panels/print/label/label_preview.h"
#include "internal/ui/panels/print/label/label_print.h"
#include "internal/ui/panels/print/label/label_search.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/texture.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::connect {
class Module;
}
namespace qb::platform {
class Desktop;
}
namespace qb::print {
class PrinterRepo;
class Renderer;
class Spooler;
}  // namespace qb::print

namespace qb::print_panels {

class LabelWork;
struct LabelStaged;

// What the Print Label screen is built from; all of it outlives the screen
// and the tasks it starts.
struct LabelParts {
  print::Spooler* spooler = nullptr;  // the label print queue
  std::shared_ptr<print::PrinterRepo> printerRepo;
  std::shared_ptr<const print::Renderer> renderer;  // the preview's; may be absent
  std::shared_ptr<events::Bus> bus;                 // may be absent: no job is followed
  toolkit::WindowHost* window = nullptr;
  logging::Logger logger = logging::Discard();
  std::shared_ptr<connect::Module> connectModule;  // may be absent
  std::shared_ptr<config::Provider> cfg;           // required; written only when writable
  clock::TaskRunner* tasks = nullptr;              // printer loads and prints
  clock::TaskRunner* writes = nullptr;             // one task at a time, in order
  clock::Clock* clock = nullptr;                   // wall time: print keys and the store's date; the delays
  platform::Desktop* desktop = nullptr;            // the logo's file chooser; may be absent
};

// Where staff build a product, material, asset or free-form label and send
// it to a label printer, then see how the job goes. The form column on the
// left; the preview and the print settings on the right.
class LabelPanel final : public shell::Panel, public shell::Refreshable {
 public:
  explicit LabelPanel(LabelParts parts);
  ~LabelPanel() override;
  LabelPanel(const LabelPanel&) = delete;
  LabelPanel& operator=(const LabelPanel&) = delete;

  std::string ID() const override { return "print_label"; }
  std::string Title() const override { return "Print Label"; }
  std::string Icon() const override { return "print"; }
  // Reloads the printers.
  void Refresh() override;
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;

  // What the screen holds, for its tests.
  LabelMode labelMode() const { return labelMode_; }
  BatchMode batchMode() const { return batchMode_; }
  DateMode dateMode() const { return dateMode_; }
  const components::Toggle& includePrintDate() const { return includePrintDate_; }
  const components::Toggle& showPrice() const { return showPrice_; }
  const components::Stepper& dateDayStepper() const { return dateDayStepper_; }
  const components::Stepper& dateMonthStepper() const { return dateMonthStepper_; }
  const components::Stepper& dateYearStepper() const { return dateYearStepper_; }
  const components::Stepper& copyStepper() const { return copyStepper_; }
  const components::Dropdown& printerDropdown() const { return printerDropdown_; }
  const components::Dropdown& layoutDropdown() const { return layoutDropdown_; }
  const std::string& statusMsg() const { return statusMsg_; }
  const std::optional<connect::LocalProduct>& selectedProduct() const { return selectedProduct_; }
  const std::optional<connect::LocalMaterial>& selectedMaterial() const { return selectedMaterial_; }
  const std::optional<connect::LocalAsset>& selectedAsset() const { return selectedAsset_; }
  bool refreshing() const { return refreshing_; }
  LabelFormValues form() const { return formValues(); }
  const components::TextField& labelTitle() const { return labelTitle_; }
  const components::Dropdown& batchDropdown() const { return batchDropdown_; }
  bool statusErr() const { return statusErr_; }
  const std::vector<std::uint8_t>& logo() const { return logoData_; }
  const std::string& logoFilename() const { return logoFilename_; }
  bool usingCustomLogo() const { return usingCustomLogo_; }
  // Invalid until the first preview is drawn.
  const toolkit::Texture& preview() const { return previewOp_.Texture(); }

 private:
  // The page's sections of the form column.
  enum class Section : std::uint8_t { kModes, kItem, kBatch, kLabel, kBarcode, kOptions };

  bool paired() const;
  // The form applies: not paired, Manual mode, or an item of the mode picked.
  bool hasSelectedItem(bool paired) const;
  // Why Print cannot run: no label printer set up or none chosen; empty
  // once one is chosen.
  std::string_view printBlocker() const;
  void apply(LabelStaged staged);
  void handleClicks(const toolkit::Context& ctx, bool paired);
  void handleChoices(const toolkit::Context& ctx);
  void switchMode(LabelMode mode);
  void dropSelections();

  // The catalogue search: the text typed, the debounced searches, the
  // manual sync, picking a listed item and "Change".
  void applyHits(CatalogueHits hits);
  void handleSearchInput();
  void handleSearchClicks(const toolkit::Context& ctx);
  void cancelSearch();
  void clearSearch();
  void refreshData();
  void fillForm(const LabelFill& fill);
  void selectProduct(connect::LocalProduct product);
  void selectMaterial(connect::LocalMaterial material);
  void selectAsset(connect::LocalAsset asset);
  void changeItem();
  toolkit::Dimensions layoutSearchSection(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutResults(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutItemCard(toolkit::Context& ctx, const toolkit::Theme& theme);
  void loadBatches();
  // Queues the label texts of the picked item once they rest.
  void checkWritebackChanges();
  toolkit::Dimensions layoutBatchSection(toolkit::Context& ctx, const toolkit::Theme& theme);

  // The live preview: a changed form is drawn again once it rests.
  PreviewInputs previewInputs() const;
  void checkInputChanges();
  void schedulePreview();
  void showPreview(const print::Image& image);
  toolkit::Dimensions layoutPreview(toolkit::Context& ctx, const toolkit::Theme& theme);

  // The logo: an uploaded file, else the configured default one.
  void handleLogoClicks(const toolkit::Context& ctx);
  void refreshDefaultLogo();
  void applyLogo(LabelStaged& staged);
  void dropLogo();
  toolkit::Dimensions layoutLogoField(toolkit::Context& ctx, const toolkit::Theme& theme);
  void loadPrinters();
  void onPrint();
  void resetForm();
  void clearFormFields();
  LabelFormValues formValues() const;
  std::string selectedItemID() const;

  toolkit::Dimensions layoutPage(toolkit::Context& ctx, const toolkit::Theme& theme, bool paired);
  std::vector<Section> sections(bool paired) const;
  toolkit::Dimensions layoutFormColumn(toolkit::Context& ctx, const toolkit::Theme& theme, bool paired);
  toolkit::Dimensions layoutSection(toolkit::Context& ctx, const toolkit::Theme& theme, Section section, bool paired);
  toolkit::Dimensions layoutModePills(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutItemSection(toolkit::Context& ctx, const toolkit::Theme& theme, bool paired);
  toolkit::Dimensions layoutManualFields(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutLabelSection(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutBarcodeSection(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutOptionsSection(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutCustomDate(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutPrintColumn(toolkit::Context& ctx, const toolkit::Theme& theme);

  print::Spooler& spooler_;
  std::shared_ptr<print::PrinterRepo> printerRepo_;
  std::shared_ptr<const print::Renderer> renderer_;
  std::shared_ptr<events::Bus> bus_;
  toolkit::WindowHost& window_;
  logging::Logger logger_;
  std::shared_ptr<config::Provider> cfg_;
  std::shared_ptr<connect::Module> connectModule_;
  clock::Clock& clock_;
  platform::Desktop* desktop_;
  LabelChoiceWrites choiceWrites_;
  std::shared_ptr<LabelWork> work_;

  LabelMode labelMode_ = LabelMode::kManual;
  toolkit::Clickable productModeBtn_, materialModeBtn_, manualModeBtn_;

  // The catalogue search and the picked item.
  components::TextField searchField_;
  std::vector<connect::LocalProduct> searchResults_;
  std::optional<connect::LocalProduct> selectedProduct_;
  std::optional<clock::Timer> searchTimer_;
  toolkit::List searchList_;
  std::deque<toolkit::Clickable> resultClicks_;
  std::string lastSearchQuery_;
  toolkit::Clickable clearProductBtn_;
  std::vector<connect::LocalMaterial> searchMaterialResults_;
  std::optional<connect::LocalMaterial> selectedMaterial_;
  std::deque<toolkit::Clickable> materialResultClicks_;
  toolkit::Clickable clearMaterialBtn_;
  toolkit::Clickable assetModeBtn_;
  std::vector<connect::LocalAsset> searchAssetResults_;
  std::optional<connect::LocalAsset> selectedAsset_;
  std::deque<toolkit::Clickable> assetResultClicks_;
  toolkit::Clickable clearAssetBtn_;
  toolkit::Clickable refreshDataBtn_;
  bool refreshing_ = false;
  // The rows of the last frame, which the row clicks of this one pick from.
  components::RowIndex<connect::LocalProduct> shownProducts_;
  components::RowIndex<connect::LocalMaterial> shownMaterials_;
  components::RowIndex<connect::LocalAsset> shownAssets_;

  // Batches of the picked item.
  std::vector<connect::LocalBatch> batches_;
  components::Dropdown batchDropdown_;
  BatchMode batchMode_ = BatchMode::kNone;
  toolkit::Clickable batchNoneBtn_, batchExistingBtn_, batchNewBtn_;

  // Label options.
  components::Toggle includePrintDate_;
  components::Toggle showPrice_;
  DateMode dateMode_ = DateMode::kToday;
  toolkit::Clickable dateTodayBtn_, dateCustomBtn_;
  components::Stepper dateDayStepper_, dateMonthStepper_, dateYearStepper_;
  LabelChoices written_;  // the saved choices as last read or written

  // The label texts written back to the catalogue.
  std::optional<clock::Timer> writebackTimer_;
  std::string lastLabelTitle_, lastLabelDesc_;

  // The form.
  components::TextField productName_, price_, labelTitle_, description_, barcodeValue_;
  components::Dropdown currencyDropdown_, barcodeDropdown_, layoutDropdown_, printerDropdown_;
  components::Stepper copyStepper_;

  // The logo.
  toolkit::Clickable chooseLogoBtn_, useDefaultLogoBtn_, clearLogoBtn_;
  std::vector<std::uint8_t> logoData_;
  std::string logoFilename_;
  bool usingCustomLogo_ = false;
  std::string lastDefaultPath_;

  // The preview: the last rendered label as a texture, made on this thread
  // from the image the render staged.
  PreviewTexture previewOp_;
  std::optional<clock::Timer> previewTimer_;
  std::string lastInput_;

  toolkit::Clickable printBtn_, clearBtn_, refreshPrintersBtn_;
  std::string statusMsg_;
  bool statusErr_ = false;
  std::vector<events::UnsubscribeFunc> unsubscribers_;
  toolkit::List formList_;
  std::vector<print::Printer> printers_;
  bool printersReady_ = false;
};

// The screen in its mode (Product on a paired till, else Manual), following
// the label jobs it submits, with the saved choices read.
std::shared_ptr<LabelPanel> NewLabelPanel(LabelParts parts);

}  // namespace qb::print_panels
