// The Shipping Labels screen over the cloud link and the fake backend, the
// real print activity ledger over a recording driver, a recording desktop
// and a temporary folder of the test's own.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "internal/config/file_provider.h"
#include "internal/fsx/files.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/connect/testing/stored_pairing.h"
#include "internal/platform/key_store.h"
#include "internal/platform/testing/recording_desktop.h"
#include "internal/timetext/timetext.h"
#include "internal/ui/panels/print/history/testing/history_screen.h"
#include "internal/ui/panels/print/shipping/shipping_panel.h"

namespace qb::print_panels {
namespace {

using namespace std::chrono_literals;
using connect::testing::Json;
using fakes::Reply;

// The trailing slash matters because RequestsTo compares whole paths. One label lives at this path
// plus its id and a slash, for example kList + "sh-1/".
constexpr std::string_view kList = "/v1/api/brenk/shipping/labels/";
// It begins with "%PDF-", so it passes as a real PDF, and its 39 bytes are the count a successful
// PDF print must hand to the driver.
const std::string kPDF = "%PDF-1.7\nJane Doe, 1 Main Street\n%%EOF\n";
// It holds no quote or backslash, so the tests can paste it into a JSON string unescaped. A raw
// print must deliver exactly these 28 bytes.
const std::string kZPL = "^XA^FO50,50^FDJane Doe^FS^XZ";

// Adds a cloud link and the shipping screen to the history screen fixture. A test scripts the
// backend first, then calls Open, then drives the screen by its visible text. The link is
// optional: without UseCloudLink or Pair the screen is built with a null module.
class ShippingPanelTest : public testing::HistoryScreenTest {
 protected:
  // The base class goes first, because the driver, the environment and the folder used here come
  // from it.
  void SetUp() override {
    HistoryScreenTest::SetUp();
    UseDriver(driver_);
    // Saved label PDFs must land in the test's own folder, where PDFs() counts them, so the
    // variable is set before any screen is built.
    env_.Set("TMPDIR", Temp().string());
    ASSERT_TRUE(fsx::MakeDirs(Temp().string(), 0700));
  }
  // The order follows the references: the screen goes before the base fixture it draws on, and the
  // link is stopped last, once no panel can call it.
  void TearDown() override {
    // shown_ refers to the panel that shipping_ owns, so it is cleared before that panel is
    // released.
    shown_ = nullptr;
    shipping_.reset();
    HistoryScreenTest::TearDown();
    if (connect_) {
      EXPECT_TRUE(connect_->Stop(Context::Background()));
    }
  }

  std::filesystem::path Temp() const { return dir_.path() / "tmp"; }

  // The cloud link over the fake backend, not paired.
  void UseCloudLink() {
    backend_ = fakes::HttpFake::Start();
    // The link gets a clock of its own, set to the reading of clock_ at this moment. Moving clock_
    // afterwards does not move it.
    connect_ = connect::NewModule({.Keys = platform::NewFileKeyStore(dir_.path() / "keys"),
                                   .Clock = std::make_shared<clock::FakeClock>(clock_.Now())});
    // The key is written as "connect.base_url" and narrowed by Sub("connect"), so the module gets
    // only its own section, pointing at the fake server.
    core::ModuleDeps deps{.Store = linkDb(),
                          .EventBus = busShared_,
                          .Config = config::NewProvider({{"connect.base_url", backend_->BaseUrl()}}, "")->Sub("connect"),
                          .DeviceID = "01HZXW3QEXAMPLE0000000000",
                          .AppVersion = "1.2.3"};
    ASSERT_TRUE(connect_->Init(Context::Background(), deps));
  }
  // Starts the link only if the test has not done so, which lets a test look at the unpaired
  // screen first and pair the same module later. The pairing is written straight to the store,
  // without any backend request.
  void Pair() {
    if (!connect_) UseCloudLink();
    ASSERT_TRUE(connect::testing::SaveStoredPairing(*connect_->AuthStore(), clock_.Now()));
  }
  // Uses EXPECT and a null result because a fatal ASSERT works only in functions that return void.
  // The error text is read only when opening failed.
  std::shared_ptr<store::SQLiteStore> linkDb() {
    auto opened = store::Open((dir_.path() / "brenk.db").string(), logging::Discard());
    EXPECT_TRUE(opened) << opened.error().Message();
    return opened ? std::shared_ptr<store::SQLiteStore>(std::move(*opened)) : nullptr;
  }

  // The backend's list: each label as JSON members.
  void ListLabels(const std::vector<std::string>& labels) {
    std::string body = "[";
    // A body longer than the opening bracket already holds a label and needs a comma. Labels a and
    // b give [{a},{b}], and no labels give [], a valid empty list.
    for (const std::string& label : labels) body += (body.size() > 1 ? "," : "") + ("{" + label + "}");
    backend_->Script("GET", std::string(kList), {Json(200, body + "]")});
  }
  void ServeLabel(const std::string& id, const std::string& members) {
    backend_->Script("GET", std::string(kList) + id + "/", {Json(200, "{" + members + "}")});
  }
  // Matches the whole path, so fetching a single label below kList does not count as a list
  // request. Each comparison adds 0 or 1.
  std::size_t RequestsTo(std::string_view path) const {
    std::size_t count = 0;
    for (const auto& request : backend_->Requests()) count += request.path == path;
    return count;
  }

  // Builds the screen and lets its first loads finish.
  void Open() {
    shipping_ = NewShippingPanel({.connectModule = connect_,
                                  .printerRepo = printers_,
                                  .driver = driver_,
                                  .desktop = &desktop_,
                                  .window = ui_.get(),
                                  .tasks = &tasks_,
                                  .clock = &clock_,
                                  .logger = log_.Logger(),
                                  .backendTimeout = backendTimeout_});
    // Without the ledger every tracked print would fail before it reached the driver.
    shipping_->SetActivity(activity_.get());
    Show(*shipping_);
    Draw();
    // Loads wait in tasks_ until they are run here. The frame after it is the one that takes over
    // their results.
    tasks_.RunAll();
    Draw();
  }
  void Draw() { Frame(); }
  // Clicks the nth text so and runs what the click started.
  void Press(std::string_view text, std::size_t nth = 0) {
    auto found = Texts(text);
    // Stops the helper before it indexes past the texts found. With one match, nth may only be 0.
    ASSERT_GT(found.size(), nth) << "no text " << text;
    ui_->Click(Middle(found[nth].rect));
    Draw();
    tasks_.RunAll();
    Draw();
  }
  const std::string& Status() const { return shipping_->state().statusMsg; }
  bool StatusErr() const { return shipping_->state().statusErr; }
  // Lists every entry in the folder whatever its name, so a count of 0 shows that no file of any
  // kind was left behind.
  std::vector<std::filesystem::path> PDFs() const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(Temp())) found.push_back(entry.path());
    return found;
  }

  // Read once, when Open builds the screen, so a test that wants a shorter limit sets it before
  // that.
  std::chrono::milliseconds backendTimeout_ = ShippingWork::kBackendTimeout;
  platform::testing::RecordingDesktop desktop_;
  std::unique_ptr<fakes::HttpFake> backend_;
  std::shared_ptr<connect::Module> connect_;
  std::shared_ptr<ShippingPanel> shipping_;
};

TEST(ParseShippingTimeTest, ReadsRFC3339AndGivesTheZeroTimeOtherwise) {
  const auto at = *timetext::ParseRFC3339("2027-03-05T10:00:00Z");
  struct Case {
    std::string text;
    std::chrono::system_clock::time_point want;
  };
  // An offset is converted: 11:00 at +01:00 is the same instant as 10:00Z. Fractions are kept, so
  // .250 adds 250 ms. Text that is empty, lacks the RFC 3339 form or is no time at all gives the
  // default time point instead of an error.
  const Case cases[] = {{"2027-03-05T10:00:00Z", at},
                        {"2027-03-05T11:00:00+01:00", at},
                        {"2027-03-05T10:00:00.250Z", at + 250ms},
                        {"", {}},
                        {"2027-03-05 10:00", {}},
                        {"yesterday", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseShippingTime(c.text), c.want);
  }
}

// Walks through three states in turn: no link at all, a link without credentials, and a paired
// link. The first two look the same to the user.
TEST_F(ShippingPanelTest, AnUnpairedDeviceAsksNothingUntilPaired) {
  Open();
  EXPECT_EQ(shipping_->ID(), "print_shipping");
  EXPECT_EQ(shipping_->Title(), "Shipping Labels");
  EXPECT_EQ(shipping_->Icon(), "shipping");
  EXPECT_TRUE(Shows("Pair this device")) << "no cloud link at all";
  // The screen built without a link is dropped here, since the module is handed over at
  // construction and a new one needs a new screen.
  shown_ = nullptr;
  shipping_.reset();

  UseCloudLink();
  ListLabels({R"("shipment_public_id":"sh-1","carrier":"UPS")"});
  Open();
  EXPECT_TRUE(Shows("Pair this device"));
  EXPECT_TRUE(Shows("Connect Brenk to Ostrel to see shipping labels."));
  // The list was scripted and would have been served, so an empty request log shows that the
  // pairing check comes before the network call.
  EXPECT_TRUE(backend_->Requests().empty());
  Pair();
  // Refresh starts the loads again, and this time the label load finds stored credentials. The
  // existing screen is enough; it need not be rebuilt.
  shipping_->Refresh();
  Draw();
  tasks_.RunAll();
  Draw();
  EXPECT_EQ(RequestsTo(kList), 1U);
  EXPECT_TRUE(Shows("UPS"));
}

TEST_F(ShippingPanelTest, RowsShowCarrierTrackingAgeAndWhetherPrinted) {
  // The fixture brings a printer of its own, which would hide the "No label printer configured"
  // hint checked at the end.
  Exec("DELETE FROM printers");
  Pair();
  // The extra 30 seconds put the age past two full hours, so rounding down gives 2 and not 1.
  const std::string twoHoursAgo = timetext::FormatRFC3339(clock_.Now() - 2h - 30s);
  // The first label has every member the row shows. The second lacks carrier, tracking number and
  // printed flag and has an unreadable time, so it exercises each fallback.
  ListLabels({fmt::format(R"("shipment_public_id":"sh-1","tracking_number":"1Z9","carrier":"UPS",)"
                          R"("created_at":"{}","printed":true)",
                          twoHoursAgo),
              R"("shipment_public_id":"sh-2","created_at":"not a time")"});
  Open();
  EXPECT_TRUE(Shows("UPS  \u00b7  1Z9"));
  EXPECT_TRUE(Shows("(unknown carrier)"));
  EXPECT_TRUE(Shows("2 hr ago"));
  // The zero time is the clock's epoch, so the age is the whole days since then. Whole hours
  // divided by 24 round down: 49 hours give 2 days.
  const auto days = std::chrono::duration_cast<std::chrono::hours>(clock_.Now().time_since_epoch()).count() / 24;
  EXPECT_TRUE(Shows(fmt::format("{} days ago", days))) << "an unreadable time is the zero time";
  EXPECT_TRUE(Shows("PRINTED"));
  EXPECT_TRUE(Shows("NOT PRINTED"));
  // A label already printed keeps its button, so it can be printed again.
  EXPECT_EQ(Count("Print ZPL"), 2U);
  EXPECT_TRUE(Shows("No label printer configured"));
  EXPECT_TRUE(Shows("Add one on the Printers page first."));
}

TEST_F(ShippingPanelTest, TheEmptyListAndAFailedLoad) {
  Pair();
  ListLabels({});
  Open();
  EXPECT_TRUE(Shows("No shipping labels yet."));
  EXPECT_TRUE(Shows("Carrier labels are cached for offline reprints when available."));
  // Takes over from the empty list for the next request, so the same screen goes from a good load
  // to a failed one.
  backend_->Script("GET", std::string(kList), {Reply{.status = 500, .body = "down"}});
  Press("Refresh");
  EXPECT_TRUE(Status().starts_with("Failed to load shipping labels: get shipping labels")) << Status();
  EXPECT_TRUE(StatusErr());
  EXPECT_TRUE(log_.Has("failed to load shipping labels"));
  // No tasks are run after this, so the empty line comes from Refresh itself and not from a later
  // successful load.
  shipping_->Refresh();
  Draw();
  EXPECT_EQ(Status(), "") << "Refresh empties the line";
}

// Each print flow's outcome: the status line, what reached the printer or
// the viewer, the ledger row and the reload.
TEST_F(ShippingPanelTest, EachPrintOutcomeIsReportedAndRecorded) {
  const Context ctx = Context::Background();
  Pair();
  const std::string pdfURL = backend_->BaseUrl() + "/files/label.pdf";
  struct Case {
    std::string name;
    std::string button;  // "Print ZPL" or "Print PDF"
    std::string label;   // the backend's label members
    // Without a printer the two flows part: ZPL is refused before anything is fetched, while a PDF
    // goes to the system viewer.
    bool printer = true;
    // Runs after the default replies and the driver are set up and before the screen opens, so it
    // can override any of them.
    std::function<void()> arrange = [] {};
    std::string status;
    bool failure = true;
    std::size_t printed = 0;       // bytes the driver received
    std::string ledger;            // the ledger row's status; empty: no row
    bool viewer = false;           // a PDF opened with the system viewer
    bool reloaded = false;
  };
  const std::string zpl = fmt::format(R"("label_format":"zpl","label_zpl":"{}")", kZPL);
  const std::string pdf = fmt::format(R"("label_format":"pdf","label_url":"{}")", pdfURL);
  // The byte count and the ledger row show how far a print got. An unsupported raw print reaches
  // the driver with 28 bytes and is recorded as failed. A paused printer is recorded as failed
  // with 0 bytes, because the ledger stops it before the driver. An unsupported PDF print has both
  // the driver's bytes and a failed row, and still ends well because the viewer takes over.
  // Failures while fetching or downloading leave no row.
  const std::vector<Case> cases = {
      {.name = "zpl without printer", .button = "Print ZPL", .label = zpl, .printer = false,
       .status = "Select a label printer first"},
      {.name = "zpl fetch fails", .button = "Print ZPL", .label = "", .status = "Fetch failed: get shipping label"},
      {.name = "not zpl", .button = "Print ZPL", .label = pdf,
       .status = "No ZPL available for this label \u2014 use Print PDF instead"},
      {.name = "raw unsupported", .button = "Print ZPL", .label = zpl,
       .arrange = [&] { driver_->print_result = Fail(print::ErrRawUnsupported); },
       .status = "Raw ZPL printing isn't supported on this platform \u2014 use Print PDF instead", .printed = kZPL.size(),
       .ledger = "failed"},
      {.name = "paused printer", .button = "Print ZPL", .label = zpl,
       .arrange = [&] { ASSERT_TRUE(activity_->Pause(ctx, "P1", true)); },
       .status = "Print failed: printer queue is paused", .ledger = "failed"},
      {.name = "zpl sent", .button = "Print ZPL", .label = zpl, .status = "Label sent to Shelf_Queue",
       .failure = false, .printed = kZPL.size(), .ledger = "submitted", .reloaded = true},
      {.name = "no pdf", .button = "Print PDF", .label = zpl, .status = "No PDF available for this label"},
      {.name = "pdf missing", .button = "Print PDF", .label = pdf,
       .arrange = [&] { backend_->Script("GET", "/files/label.pdf", {Reply{.status = 404}}); },
       .status = "Download failed: fetch label file: unexpected status 404"},
      {.name = "pdf too large", .button = "Print PDF", .label = pdf,
       .arrange =
           [&] {
             // The body is 22,020,096 filler bytes behind a valid PDF start, so it is refused for
             // its size and not for its kind.
             backend_->Script("GET", "/files/label.pdf", {Reply{.body = "%PDF-" + std::string(21 << 20, 'x')}});
           },
       .status = "Download failed: fetch label file: body too large"},
      {.name = "not a pdf", .button = "Print PDF", .label = pdf,
       .arrange = [&] { backend_->Script("GET", "/files/label.pdf", {Reply{.body = "<html>sign in</html>"}}); },
       .status = "Download failed: label file is not a PDF"},
      {.name = "pdf sent", .button = "Print PDF", .label = pdf, .status = "Label sent to Shelf_Queue", .failure = false,
       .printed = kPDF.size(), .ledger = "submitted", .reloaded = true},
      {.name = "pdf unsupported", .button = "Print PDF", .label = pdf,
       .arrange = [&] { driver_->print_result = Fail(print::ErrPDFUnsupported); },
       .status = "Opened label PDF for manual printing", .failure = false, .printed = kPDF.size(), .ledger = "failed",
       .viewer = true},
      {.name = "pdf without printer", .button = "Print PDF", .label = pdf, .printer = false,
       .status = "Opened label PDF for manual printing", .failure = false, .viewer = true},
      {.name = "viewer fails", .button = "Print PDF", .label = pdf, .printer = false,
       .arrange = [&] { desktop_.pathError = Error("open: not found"); },
       .status = "Could not open label PDF: open: not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture, so the tables, driver, desktop error and folder are put back
    // first. A paused queue or a leftover PDF would otherwise change the next case.
    Exec("DELETE FROM printers");
    Exec("DELETE FROM print_activity");
    Exec("DELETE FROM print_queue_controls");
    if (c.printer) AddPrinter("P1", "Shelf", "label");
    // An empty string is a successful print without a job id.
    driver_->print_result = std::string();
    driver_->prints.clear();
    desktop_.pathError.reset();
    std::filesystem::remove_all(Temp());
    std::filesystem::create_directories(Temp());
    ListLabels({R"("shipment_public_id":"sh-1","carrier":"UPS")"});
    // A case with no label members stands for a label the backend does not have, which makes the
    // fetch fail with 404.
    if (c.label.empty()) {
      backend_->Script("GET", std::string(kList) + "sh-1/", {Reply{.status = 404}});
    } else {
      ServeLabel("sh-1", R"("shipment_public_id":"sh-1",)" + c.label);
    }
    // The good download is scripted before arrange, so the cases with a bad file can replace it.
    backend_->Script("GET", "/files/label.pdf", {Reply{.body = kPDF, .content_type = "application/pdf"}});
    c.arrange();
    Open();
    // Requests and opened paths pile up over all cases, and Open itself loads the list once.
    // Counting from here leaves only what the click caused.
    const std::size_t lists = RequestsTo(kList);
    const std::size_t viewed = desktop_.OpenedPaths().size();
    Press(c.button);
    // Only the start is compared, because some messages end with error details from the layers
    // below.
    EXPECT_TRUE(Status().starts_with(c.status)) << Status();
    EXPECT_EQ(StatusErr(), c.failure);
    const auto prints = driver_->Prints();
    EXPECT_EQ(prints.empty() ? 0 : prints.front().bytes, c.printed);
    const auto rows = Column("SELECT status || ' ' || kind || ' ' || order_id FROM print_activity");
    if (c.ledger.empty()) {
      EXPECT_TRUE(rows.empty());
    } else {
      // The ledger files the print under the shipment, with the prefix "shipment:" before the id.
      EXPECT_EQ(rows, std::vector<std::string>{c.ledger + " shipping_label shipment:sh-1"});
    }
    EXPECT_EQ(desktop_.OpenedPaths().size() - viewed, c.viewer ? 1U : 0U);
    EXPECT_EQ(RequestsTo(kList) - lists, c.reloaded ? 1U : 0U);
    EXPECT_EQ(shipping_->state().printingIdx, -1);
    // The file is saved before the viewer is asked to open it, so a viewer that fails still leaves
    // one PDF behind.
    EXPECT_EQ(PDFs().size(), c.viewer || c.name == "viewer fails" ? 1U : 0U) << "nothing else is saved";
    // The next case starts with a new screen, free of this one's status line and selection.
    shown_ = nullptr;
    shipping_.reset();
  }
}

// The PDF handed to the viewer is the download, private to this user.
TEST_F(ShippingPanelTest, TheViewersPDFIsANewPrivateFile) {
  Exec("DELETE FROM printers");
  Pair();
  ListLabels({R"("shipment_public_id":"sh-1")"});
  // No label_format is given: the PDF flow goes by the address alone.
  ServeLabel("sh-1", fmt::format(R"("label_url":"{}/files/label.pdf")", backend_->BaseUrl()));
  backend_->Script("GET", "/files/label.pdf", {Reply{.body = kPDF}});
  Open();
  Press("Print PDF");
  const auto opened = desktop_.OpenedPaths();
  ASSERT_EQ(opened.size(), 1U);
  const std::filesystem::path path = opened.front();
  EXPECT_EQ(path.parent_path(), Temp());
  EXPECT_TRUE(path.filename().string().starts_with("quarn-shipping-label-"));
  EXPECT_EQ(path.extension(), ".pdf");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  EXPECT_EQ(fsx::ReadFile(path.string()).value_or(""), kPDF);
  // A second print is another file; the first stays.
  Press("Print PDF");
  ASSERT_EQ(desktop_.OpenedPaths().size(), 2U);
  // A viewer may still have the first file open, so a later print must not write over it.
  EXPECT_NE(desktop_.OpenedPaths()[1], opened.front());
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(ShippingPanelTest, BuildingTheScreenRemovesOnlyItsOwnDayOldPDFs) {
  // This is the clock that file modification times use, so the ages can be subtracted from it
  // directly.
  const auto now = std::filesystem::file_time_type::clock::now();
  struct File {
    std::string name;
    std::chrono::hours age;
    bool kept;
  };
  // Removal needs all three: the name prefix, the .pdf ending and an age over a day. 25 hours is
  // past the limit and 23 is not; the other two files are old enough but fail on the ending or on
  // the prefix.
  const File files[] = {{"quarn-shipping-label-old1.pdf", 25h, false},
                        {"quarn-shipping-label-new1.pdf", 23h, true},
                        {"quarn-shipping-label-old2.txt", 48h, true},
                        {"someone-else-old.pdf", 48h, true}};
  for (const File& f : files) {
    const auto path = Temp() / f.name;
    ASSERT_TRUE(fsx::WriteFileAtomic(path.string(), "%PDF-", 0600));
    // Backdating comes after the write, which would itself set a fresh time.
    std::filesystem::last_write_time(path, now - f.age);
  }
  // A link under the program's name is not followed.
  ASSERT_TRUE(fsx::WriteFileAtomic((dir_.path() / "elsewhere.pdf").string(), "keep", 0600));
  std::filesystem::create_symlink(dir_.path() / "elsewhere.pdf", Temp() / "quarn-shipping-label-link.pdf");
  // Needs no cloud link: the cleanup is queued when the screen is built and runs with its first
  // tasks.
  Open();
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(std::filesystem::exists(Temp() / f.name), f.kept);
  }
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "elsewhere.pdf"));
}

TEST_F(ShippingPanelTest, PrintClicksAreIgnoredWhileARowPrints) {
  Pair();
  ListLabels({R"("shipment_public_id":"sh-1","carrier":"UPS")", R"("shipment_public_id":"sh-2","carrier":"DHL")"});
  ServeLabel("sh-1", fmt::format(R"("label_format":"zpl","label_zpl":"{}")", kZPL));
  ServeLabel("sh-2", fmt::format(R"("label_format":"zpl","label_zpl":"{}")", kZPL));
  Open();
  // Click is used instead of Press so that the print stays queued and the row stays busy.
  Click("Print ZPL", 0);
  Draw();
  EXPECT_EQ(tasks_.Held(), 1U);
  EXPECT_EQ(Count("Printing..."), 2U) << "both buttons of the row printing";
  // The first row's buttons now read "Printing...", so index 0 finds sh-2.
  Click("Print ZPL", 0);  // the second row's, now the only one
  Draw();
  Click("Print PDF");
  Draw();
  // Neither click on the other row queued anything; only the first print is waiting.
  EXPECT_EQ(tasks_.Held(), 1U);
  tasks_.RunAll();
  Draw();
  EXPECT_EQ(Count("Printing..."), 0U);
  EXPECT_EQ(RequestsTo(std::string(kList) + "sh-1/"), 1U);
  EXPECT_EQ(RequestsTo(std::string(kList) + "sh-2/"), 0U);
  EXPECT_EQ(Status(), "Label sent to Shelf_Queue");
}

// A backend that never answers ends the call at its limit, and the row and
// the buttons are free again.
TEST_F(ShippingPanelTest, AHungBackendCallEndsAtItsLimit) {
  // Checks the real default, since the rest of the test runs with a shortened limit and would not
  // notice a change to it.
  EXPECT_EQ(ShippingWork::kBackendTimeout, 30s);
  backendTimeout_ = 300ms;
  Pair();
  ListLabels({R"("shipment_public_id":"sh-1","carrier":"UPS")"});
  const std::string zpl = fmt::format(R"("label_format":"zpl","label_zpl":"{}")", kZPL);
  Reply hung = Json(200, "{" + zpl + "}");
  // Far longer than the 300 ms limit, so only the deadline can end the call within the test's
  // time.
  hung.delay = 1h;
  backend_->Script("GET", std::string(kList) + "sh-1/", {hung});
  Open();
  Press("Print ZPL");
  EXPECT_TRUE(Status().starts_with("Fetch failed: get shipping label: ")) << Status();
  EXPECT_TRUE(Status().ends_with("context deadline exceeded")) << Status();
  EXPECT_TRUE(StatusErr());
  EXPECT_EQ(shipping_->state().printingIdx, -1);
  EXPECT_EQ(Count("Printing..."), 0U);
  EXPECT_TRUE(driver_->Prints().empty());

  // Replaces the hanging reply on the same screen, which shows that the timed-out print left
  // nothing locked.
  ServeLabel("sh-1", zpl);
  Press("Print ZPL");
  EXPECT_EQ(Status(), "Label sent to Shelf_Queue") << "the next click prints";

  // The list load has the same limit but ends differently: loading is switched off and the earlier
  // rows are kept.
  Reply hungList = Json(200, "[]");
  hungList.delay = 1h;
  backend_->Script("GET", std::string(kList), {hungList});
  Press("Refresh");
  EXPECT_TRUE(Status().starts_with("Failed to load shipping labels: get shipping labels: ")) << Status();
  EXPECT_TRUE(Status().ends_with("context deadline exceeded")) << Status();
  EXPECT_FALSE(shipping_->state().loading);
  EXPECT_TRUE(Shows("Refresh"));
  EXPECT_TRUE(Shows("UPS")) << "the labels loaded before stay";
}

TEST_F(ShippingPanelTest, TheSelectedPrinterReturnsToTheFirstWhenTheListShrinks) {
  // "both" counts as a label printer and "receipt" does not, so only Tall joins Shelf in the
  // dropdown.
  AddPrinter("P2", "Tall", "both");
  AddPrinter("P3", "Till", "receipt");
  Open();
  EXPECT_EQ(shipping_->printerDropdown().Items, (std::vector<std::string>{"Shelf", "Tall"}));
  Click("Shelf");
  Click("Tall", 0, true);
  Draw();
  EXPECT_EQ(shipping_->printerDropdown().Selected, 1);
  // Leaves one item while index 1 is still selected. After the reload that index is out of range
  // and must fall back to 0.
  ASSERT_TRUE(printers_->Delete(Context::Background(), "P2"));
  shipping_->Refresh();
  Draw();
  tasks_.RunAll();
  Draw();
  EXPECT_EQ(shipping_->printerDropdown().Items, std::vector<std::string>{"Shelf"});
  EXPECT_EQ(shipping_->printerDropdown().Selected, 0);
}

}  // namespace
}  // namespace qb::print_panels
