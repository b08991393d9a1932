#pragma once

// The Print Label screen over the headless driver, for its tests: a
// configuration file in a private folder read by the real loader, a migrated
// database with the real printer and job repositories, the real label
// spooler over the CUPS driver (started only by the tests that print), the
// cloud link over the fake backend when a test asks for one, and background
// tasks and writes held until the test runs them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/config/file_provider.h"
#include "internal/config/load.h"
#include "internal/config/testing/forwarding.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/fsx/files.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/testing/mirror_fixture.h"
#include "internal/modules/connect/testing/stored_pairing.h"
#include "internal/modules/print/drivers/cups_driver.h"
#include "internal/modules/print/jobs/label_job_repo.h"
#include "internal/modules/print/jobs/label_spooler.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/testing/database.h"
#include "internal/modules/print/testing/receipts.h"
#include "internal/platform/key_store.h"
#include "internal/platform/testing/scripted_chooser.h"
#include "internal/storetime/storetime.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/panels/print/label/label_panel.h"
#include "internal/ui/panels/print/label/label_search.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "internal/ui/toolkit/testing/recording_textures.h"

namespace qb::print_panels::testing {

class LabelScreenTest : public print::testing::DatabaseTest {
 protected:
  // 10:00 UTC on the 5th of March 2027, the store's zone UTC.
  static constexpr auto kNow = std::chrono::sys_days{std::chrono::year{2027} / 3 / 5} + std::chrono::hours(10);

  void SetUp() override {
    DatabaseTest::SetUp();
    env_.UnsetPrefixed("QUARN_BRENK_");
    env_.Set("HOME", dir_.path().string());
    env_.Set("QUARN_BRENK_CONFIG_FILE", ConfigPath());
    // Nothing reaches a scheduler unless a test names one.
    env_.Set("CUPS_SERVER", "127.0.0.1:1");
    ASSERT_TRUE(fsx::MakeDirs(ConfigFolder().string(), 0755));
    ASSERT_TRUE(storetime::SetLocation("UTC"));
    ui_->Wall().Set(kNow);
    ui_->SetTextures(&textures_);
    repo_ = std::make_shared<print::PrinterRepo>(*db_, clock_);
    jobs_ = std::make_unique<print::JobRepo>(*db_, clock_);
    UseBus(std::make_shared<events::testing::RecordingBus>());
  }
  void TearDown() override {
    panel_.reset();
    tasks_.RunAll();
    writes_.RunAll();
    if (spooler_) spooler_->Stop();
    if (bus_) bus_->Stop();
    if (connect_) {
      EXPECT_TRUE(connect_->Stop(Context::Background()));
    }
  }

  // The spooler the screen submits to, over this bus; `cfg` as the
  // spooler takes it.
  void UseBus(std::shared_ptr<events::Bus> bus, print::SpoolerConfig cfg = {}) {
    if (spooler_) spooler_->Stop();
    if (bus_) bus_->Stop();
    bus_ = std::move(bus);
    spooler_ =
        std::make_unique<print::Spooler>(*jobs_, *repo_, print::NewCUPSDriver(logging::Discard(), clock_),
                                         print::testing::SharedRenderer(), *bus_, logging::Discard(), cfg, clock_);
  }

  // The cloud link over this database and the fake backend, not paired.
  void UseCloudLink() {
    backend_ = fakes::HttpFake::Start();
    auto opened = store::Open((dir_.path() / "brenk.db").string(), logging::Discard());
    ASSERT_TRUE(opened) << opened.error().Message();
    linkDb_ = std::move(*opened);
    linkClock_ = std::make_shared<clock::FakeClock>(print::testing::WholeSecondsNow());
    connect_ = connect::NewModule({.Keys = platform::NewFileKeyStore(dir_.path() / "keys"), .Clock = linkClock_});
    core::ModuleDeps deps{
        .Store = linkDb_,
        .EventBus = bus_,
        .Config = config::NewProvider({{"connect.base_url", backend_->BaseUrl()}}, "")->Sub("connect"),
        .DeviceID = "01HZXW3QEXAMPLE0000000000",
        .AppVersion = "1.2.3"};
    ASSERT_TRUE(connect_->Init(Context::Background(), deps));
  }
  void Pair() {
    if (!connect_) UseCloudLink();
    ASSERT_TRUE(connect::testing::SaveStoredPairing(*connect_->AuthStore(), linkClock_->Now()));
  }

  // A product "p-<id>" of the backend's catalogue; `extra` members are added.
  static std::string ProductJson(int id, const std::string& name, const std::string& extra = "") {
    return fmt::format(R"({{"id":{0},"public_id":"p-{0}","name":"{1}","enabled":true,"updated_at":"2027-01-01"{2}}})",
                       id, name, extra);
  }
  // Stores the products through the cloud link's own sync.
  void StoreProducts(const std::vector<std::string>& products) {
    backend_->Script("GET", "/v1/api/brenk/catalog/products/",
                     {connect::testing::Json(200, connect::testing::Page(products, false))});
    ASSERT_TRUE(connect_->ProductSync()->Sync(Context::Background()));
  }

  // Loads the configuration through the real loader, builds the screen and
  // draws its first frame.
  void Make() {
    auto loaded = config::Load(logging::Discard());
    ASSERT_TRUE(loaded) << loaded.error().Message();
    cfg_ = *loaded;
    Build(cfg_);
  }
  void MakeReadOnly(config::Store values) {
    Build(std::make_shared<config::testing::ForwardingProvider>(config::NewProvider(values, "")));
  }
  void Build(std::shared_ptr<config::Provider> cfg) {
    panel_.reset();
    panel_ = NewLabelPanel({.spooler = spooler_.get(),
                            .printerRepo = repo_,
                            .renderer = print::testing::SharedRenderer(),
                            .bus = bus_,
                            .window = ui_.get(),
                            .logger = log_.Logger(),
                            .connectModule = connect_,
                            .cfg = std::move(cfg),
                            .tasks = &tasks_,
                            .writes = &writes_,
                            .clock = &ui_->Wall(),
                            .desktop = &chooser_});
    Frame();
  }

  LabelPanel& Panel() { return *panel_; }
  shell::testing::HeldTasks& Tasks() { return tasks_; }
  shell::testing::HeldTasks& Writes() { return writes_; }
  clock::FakeClock& Wall() { return ui_->Wall(); }
  testsupport::CapturedLog& Log() { return log_; }
  toolkit::testing::Headless& UI() { return *ui_; }

  void Frame() {
    auto drawn = ui_->Frame([&](toolkit::Context& ctx) { panel_->Layout(ctx, ui_->theme()); });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  // The frame that acts on the last input, the tasks it started, and the
  // frame that applies their outcome.
  void Settle() {
    Frame();
    tasks_.RunAll();
    Frame();
  }
  void RunWrites() { writes_.RunAll(); }

  std::vector<toolkit::DrawnItem> Texts(std::string_view text, bool deferred = false) const {
    std::vector<toolkit::DrawnItem> found;
    for (const auto& item : ui_->Record().items) {
      if (item.kind == toolkit::DrawnItem::Kind::kText && item.text == text && item.deferred == deferred) {
        found.push_back(item);
      }
    }
    return found;
  }
  bool Shows(std::string_view text) const { return !Texts(text).empty(); }
  static toolkit::Point Middle(const toolkit::Rect& r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }

  // Clicks the nth text drawn so and draws the frame that takes the click.
  void Click(std::string_view text, std::size_t nth = 0, bool deferred = false) {
    auto found = Texts(text, deferred);
    ASSERT_GT(found.size(), nth) << "no text " << text;
    ui_->Click(Middle(found[nth].rect));
    Frame();
  }
  // Opens the dropdown that shows `shown` and picks `item`.
  void Choose(std::string_view shown, std::string_view item) {
    Click(shown);
    Click(item, 0, true);
    Frame();
  }
  // The topmost control area of `role` whose middle row is level with the
  // caption's middle or below it, nearest to it.
  std::optional<toolkit::RecordedArea> AreaBy(std::string_view caption, toolkit::Role role) const {
    auto texts = Texts(caption);
    if (texts.empty()) texts = Texts(std::string(caption) + " *");  // the required mark
    if (texts.empty()) return std::nullopt;
    const toolkit::Rect at = texts.front().rect;
    std::optional<toolkit::RecordedArea> nearest;
    for (const auto& area : ui_->Record().areas) {
      if (area.role != role || area.deferred || area.rect.y1 < Middle(at).y || area.rect.x1 < at.x0) continue;
      if (!nearest || area.rect.y0 < nearest->rect.y0 ||
          (area.rect.y0 == nearest->rect.y0 && area.rect.x0 < nearest->rect.x0)) {
        nearest = area;
      }
    }
    return nearest;
  }
  // Replaces the text of the field captioned `label`.
  void Type(std::string_view label, const std::string& text) {
    auto field = AreaBy(label, toolkit::Role::kTextField);
    ASSERT_TRUE(field) << "no field " << label;
    ui_->Click(Middle(field->rect));
    Frame();
    ui_->Key(toolkit::Key::kCharacter, toolkit::kCtrl, U'a');
    ui_->Key(toolkit::Key::kBackspace);
    if (!text.empty()) ui_->Text(text);
    Frame();
    ui_->Key(toolkit::Key::kEscape);
    Frame();
  }
  // Clicks the control right of the caption on its row: a toggle's switch.
  void ClickSwitchOf(std::string_view label) {
    auto texts = Texts(label);
    ASSERT_FALSE(texts.empty()) << "no caption " << label;
    const toolkit::Rect at = texts.front().rect;
    const toolkit::RecordedArea* nearest = nullptr;
    for (const auto& area : ui_->Record().areas) {
      if (area.owner == nullptr || area.deferred || area.rect.x0 < at.x1 || area.rect.y0 > Middle(at).y ||
          area.rect.y1 < Middle(at).y) {
        continue;
      }
      if (nearest == nullptr || area.rect.x0 < nearest->rect.x0) nearest = &area;
    }
    ASSERT_NE(nearest, nullptr) << "no switch beside " << label;
    ui_->Click(Middle(nearest->rect));
    Frame();
  }
  // Clicks "+" or "-" of the stepper right of the caption.
  void ClickStepper(std::string_view caption, std::string_view button) {
    const std::string shown = button == "-" ? "\u2212" : std::string(button);
    auto label = Texts(caption);
    ASSERT_FALSE(label.empty()) << "no caption " << caption;
    const toolkit::Rect at = label.front().rect;
    for (const auto& item : Texts(shown)) {
      if (item.rect.x0 > at.x1 && item.rect.y0 < at.y1 && item.rect.y1 > at.y0) {
        ui_->Click(Middle(item.rect));
        Frame();
        return;
      }
    }
    FAIL() << "no " << button << " beside " << caption;
  }

  std::filesystem::path ConfigFolder() const { return dir_.path() / "cfg"; }
  std::string ConfigPath() const { return (ConfigFolder() / "quarn-brenk.toml").string(); }
  void WriteConfig(const std::string& text) { ASSERT_TRUE(fsx::WriteFileAtomic(ConfigPath(), text, 0644)); }
  // The key's value in the configuration the screen was made with.
  std::string Saved(std::string_view key) const { return cfg_->GetString(key); }
  std::string ConfigText() const { return fsx::ReadFile(ConfigPath()).value_or(""); }
  // Every write fails while `body` runs: the file's folder is away.
  template <typename F>
  void WithoutConfigFolder(F body) {
    const std::filesystem::path away = dir_.path() / "away";
    std::filesystem::rename(ConfigFolder(), away);
    body();
    std::filesystem::rename(away, ConfigFolder());
  }

  void AddLabelPrinter(const std::string& id, const std::string& name, const std::string& type, double width = 60,
                       double height = 40, int dpi = 203, const std::string& queue = "") {
    Exec(
        "INSERT INTO printers (id, name, address, printer_type, label_width_mm, label_height_mm, dpi) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        id, name, queue.empty() ? name + "_Queue" : queue, type, width, height, dpi);
  }
  void JobEvent(const events::Topic<print::PrintJobEvent>& topic, print::PrintJobEvent event) {
    ASSERT_TRUE(events::Publish(*bus_, Context::Background(), topic, std::move(event)));
  }

  toolkit::testing::RecordingTextures textures_;  // outlives the driver that draws with it
  std::unique_ptr<toolkit::testing::Headless> ui_ = toolkit::testing::Headless::New({.sizeDp = {1280, 1600}});
  platform::testing::ScriptedChooser chooser_;
  shell::testing::HeldTasks tasks_;
  shell::testing::HeldTasks writes_;
  testsupport::CapturedLog log_;
  std::shared_ptr<events::Bus> bus_;
  std::shared_ptr<print::PrinterRepo> repo_;
  std::unique_ptr<print::JobRepo> jobs_;
  std::unique_ptr<print::Spooler> spooler_;
  std::shared_ptr<store::SQLiteStore> linkDb_;
  std::shared_ptr<clock::FakeClock> linkClock_;
  std::unique_ptr<fakes::HttpFake> backend_;
  std::shared_ptr<connect::Module> connect_;
  std::shared_ptr<config::WritableProvider> cfg_;  // the one Make loaded
  std::shared_ptr<LabelPanel> panel_;
};

// A paired till in Product mode with the catalogue the test stores.
class LabelCatalogueTest : public LabelScreenTest {
 protected:
  void SetUp() override {
    LabelScreenTest::SetUp();
    Pair();
  }
  // The screen with its first tasks done.
  void Open() {
    Make();
    Tasks().RunAll();
    Frame();
  }
  // Lists the matches of `text` and picks the one named `name`, with its
  // batches loaded.
  void Pick(const std::string& text, std::string_view name) {
    Search(text);
    Settle();
    Click(name);
    Settle();
  }
  // Stores the materials and the assets through the cloud link's own syncs.
  void StoreMaterials(const std::vector<std::string>& materials) {
    backend_->Script("GET", "/v1/api/brenk/catalog/materials/",
                     {connect::testing::Json(200, R"({"sync_cursor":"c1","next_after_id":0,)" +
                                                      connect::testing::Page(materials, false).substr(1))});
    ASSERT_TRUE(connect_->MaterialSync()->Sync(Context::Background()));
  }
  void StoreAssets(const std::vector<std::string>& assets) {
    backend_->Script("GET", "/v1/api/brenk/catalog/assets/",
                     {connect::testing::Json(200, connect::testing::Page(assets, false))});
    ASSERT_TRUE(connect_->AssetSync()->Sync(Context::Background()));
  }
  // A material or an asset of the backend's catalogue; `extra` members are added.
  static std::string MaterialJson(int id, const std::string& name, const std::string& extra = "") {
    return fmt::format(R"({{"id":{},"name":"{}","enabled":true,"updated_at":"u1"{}}})", id, name, extra);
  }
  static std::string AssetJson(int id, const std::string& name, const std::string& code,
                               const std::string& extra = "") {
    return fmt::format(R"({{"id":{0},"public_id":"a-{0}","name":"{1}","asset_code":"{2}","status":"active",)"
                       R"("condition":"good","updated_at":"2027-01-01"{3}}})",
                       id, name, code, extra);
  }
  // Switches to the mode of `pill` and types `text` into its search.
  void SearchIn(std::string_view pill, std::string_view field, const std::string& text) {
    Click(pill);
    Type(field, text);
    Wall().Advance(kSearchDelay);
    Settle();
  }
  // Stores the batches through the cloud link's own sync.
  void StoreBatches(const std::vector<std::string>& batches) {
    backend_->Script("GET", "/v1/api/brenk/batches/",
                     {connect::testing::Json(200, connect::testing::Page(batches, false))});
    ASSERT_TRUE(connect_->BatchSync()->Sync(Context::Background()));
  }
  // An available batch of product "p-<product>"; `extra` members are added.
  static std::string BatchJson(const std::string& number, int product, const std::string& extra = "") {
    return fmt::format(R"({{"id":"b-{0}","batch_number":"{0}","batch_type":"stock","product_public_id":"p-{1}",)"
                       R"("current_quantity":"5","status":"available","updated_at":"2027-01-01"{2}}})",
                       number, product, extra);
  }
  // Types the search text and lets `wait` pass.
  void Search(const std::string& text, std::chrono::milliseconds wait = kSearchDelay) {
    Type("Search Products", text);
    Wall().Advance(wait);
  }
  // How many texts drawn start with `prefix`.
  std::size_t CountStarting(std::string_view prefix) const {
    std::size_t count = 0;
    for (const auto& item : UIRecord()) {
      if (item.kind == toolkit::DrawnItem::Kind::kText && !item.deferred && item.text.starts_with(prefix)) ++count;
    }
    return count;
  }
  const std::vector<toolkit::DrawnItem>& UIRecord() const { return ui_->Record().items; }
};

}  // namespace qb::print_panels::testing
