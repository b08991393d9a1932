/*
 * Brings the card reader or the scale panel into a named state and shoots it in the light and dark
 * palettes. HardwareStage::New makes the window stage, a configuration and a headless driver, then
 * builds only the panel that the scene's view asks for. The panel is clicked and typed into
 * through the headless driver, and the same panel object is then registered with the window, so
 * that Shoot finds it in the state reached. Work the panel hands off goes to held task queues kept
 * beside it in Parts.
 */
#include "tests/screens/hardware_scenes.h"

#include <chrono>
#include <optional>
#include <string>

#include "internal/card_reader/config.h"
#include "internal/card_reader/dresk_client.h"
#include "internal/card_reader/service.h"
#include "internal/config/defaults.h"
#include "internal/config/file_provider.h"
#include "internal/httpx/client.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/connect/client/reachability.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/connect/testing/stored_pairing.h"
#include "internal/platform/key_store.h"
#include "internal/protect/protector.h"
#include "internal/scale/module.h"
#include "internal/scale/registry.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/panels/hardware/card_reader_panel.h"
#include "internal/ui/panels/hardware/scale_panel.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/fakes/http_fake.h"
#include "tests/screens/scene_hands.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {
namespace {

using View = HardwareScene::View;
using connect::testing::Json;

constexpr toolkit::Point kHardwareSizeDp{1280, 900};

// The gallery test looks shots up by these names, so a renamed scene has to be renamed there too.
constexpr HardwareScene kHardwareScenes[] = {
    {"card-reader-form", View::kReaderForm},     {"card-reader-pairing", View::kReaderPairing},
    {"card-reader-paired", View::kReaderPaired}, {"scale-status", View::kScaleStatus},
    {"scale-error", View::kScaleError},          {"scale-missing", View::kScaleMissing},
};

// New builds the scale for whatever this does not list, so a further card reader view has to be
// added here.
bool ShowsReader(View view) {
  return view == View::kReaderForm || view == View::kReaderPairing || view == View::kReaderPaired;
}

}  // namespace

std::span<const HardwareScene> HardwareScenes() { return kHardwareScenes; }

// Members go in reverse order of declaration, and a scene fills only its own half: reader scenes
// leave scale null, scale scenes leave backend, credentials and reader null.
struct HardwareStage::Parts {
  HardwareScene scene{};
  testsupport::TempDir dir;
  std::unique_ptr<ScreenStage> stage;
  std::unique_ptr<fakes::HttpFake> backend;
  std::shared_ptr<config::WritableProvider> cfg;
  std::shared_ptr<connect::AuthStore> credentials;
  std::shared_ptr<card_reader::Service> reader;
  std::shared_ptr<scale::Module> scale;
  std::unique_ptr<toolkit::testing::Headless> ui;
  shell::testing::HeldTasks tasks, writes;
  shell::testing::HeldTasks untouched;  // stands in for the tasks a scene leaves running
  std::shared_ptr<shell::Panel> panel;

  [[nodiscard]] Status buildReader() {
    backend = fakes::HttpFake::Start();
    backend->Script("GET", "/v1/api/payment/card-present/42/terminal/locations",
                    {Json(200, R"({"locations":[{"id":"tml_F4x9","display_name":"Front counter"},)"
                               R"({"id":"tml_B2k7","display_name":""}]})")});
    // The refusal that the form scene ends on; the pairing scene's request is left waiting, so it
    // does not get this far.
    backend->Script("POST", "/v1/api/payment/card-present/42/terminal/readers",
                    {Json(400, R"({"error":"registration code not recognised"})")});
    // A clock of its own, started at the stage's time: it does not follow later advances of the
    // stage's clock.
    auto clock = std::make_shared<clock::FakeClock>(stage->Clock().Now());
    credentials = std::make_shared<connect::AuthStore>(
        stage->Database(),
        std::make_shared<protect::Protector>(platform::NewFileKeyStore(dir.path() / "keys"), "device-credentials"),
        clock);
    if (auto saved = connect::testing::SaveStoredPairing(*credentials, clock->Now()); !saved) return saved;
    auto rest = std::make_shared<connect::APIClient>(backend->BaseUrl(), credentials, logging::Discard(), "0.0.0",
                                                     httpx::NewClient(), clock);
    rest->SetUserToken("id-token");
    rest->SetSessionToken("session-1");
    reader =
        std::make_shared<card_reader::Service>(card_reader::NewAPIClientDreskClient(rest), cfg, logging::Discard());
    // Saved before the panel is made, so that it finds a reader already paired in its
    // configuration.
    if (scene.view == View::kReaderPaired) {
      if (auto saved = card_reader::Save({.ReaderID = "tmr_FNm2bq7Cz4"}, *cfg); !saved) return saved;
    }
    panel = std::make_shared<hardware::CardReaderPanel>(hardware::CardReaderParts{
        .service = reader,
        .resolver = {.AuthStore = credentials, .Reachability = connect::NewReachability(nullptr, std::nullopt, clock)},
        .window = ui.get(),
        .tasks = &tasks,
        .writes = &writes});
    return Ok();
  }

  void buildScale() {
    // For the missing scene scale stays null, and the panel is given that null module.
    if (scene.view != View::kScaleMissing) {
      scale = scale::NewModule(cfg, scale::NewBuiltinRegistry(stage->Clock()), logging::Discard(), stage->Clock());
    }
    panel = std::make_shared<hardware::ScalePanel>(
        hardware::ScaleParts{.module = scale, .window = ui.get(), .tasks = &tasks, .writes = &writes});
  }

  // Drives the panel to the scene's state, with a frame first so that there is something drawn to
  // click. A step that fails ends the drive, and New reports it under the scene's name. For the
  // pairing scene the panel still queues on tasks while hands holds the empty untouched queue, so
  // the request stays waiting.
  [[nodiscard]] Status reach() {
    // The pairing scene's own task stays where the scene left it.
    SceneHands hands(*panel, *ui, scene.view == View::kReaderPairing ? untouched : tasks);
    if (auto drawn = hands.Frame(); !drawn) return drawn;
    switch (scene.view) {
      case View::kReaderForm:
        if (auto typed = hands.Type("Registration code", "puppies-plug-again"); !typed) return typed;
        if (auto typed = hands.Type("Reader label", "Front counter"); !typed) return typed;
        if (auto fetched = hands.Click("Fetch locations"); !fetched) return fetched;
        return hands.Click("Pair reader");
      case View::kReaderPairing:
        if (auto typed = hands.Type("Registration code", "puppies-plug-again"); !typed) return typed;
        return hands.Click("Pair reader");
      case View::kScaleStatus:
        // The empty weight editor takes the focus through its hint.
        if (auto focused = hands.Click("0.512"); !focused) return focused;
        // The hint and the typed weight are the same text, so the click has to come first, while
        // 0.512 is still only the hint.
        ui->Text("0.512");
        if (auto typed = hands.Frame(); !typed) return typed;
        return hands.Click("Set manual weight");
      case View::kScaleError:
        return hands.Click("Test read");
      case View::kReaderPaired:
      case View::kScaleMissing:
        return Ok();
    }
    return Ok();
  }
};

HardwareStage::HardwareStage() : parts_(std::make_unique<Parts>()) {}

// The panel points at ui, tasks and writes, which are declared after stage and would be gone
// before it. Dropping the stage and then the panel here releases the panel while they still exist.
HardwareStage::~HardwareStage() {
  parts_->stage.reset();
  parts_->panel.reset();
}

Result<std::unique_ptr<HardwareStage>> HardwareStage::New(const HardwareScene& scene, const StageLook& look) {
  std::unique_ptr<HardwareStage> made(new HardwareStage());
  Parts& p = *made->parts_;
  p.scene = scene;
  auto stage = ScreenStage::New(kHardwareSizeDp, look);
  if (!stage) return Fail(stage.error());
  p.stage = std::move(*stage);
  config::Store defaults;
  config::LoadDefaults(defaults);
  // The file lies in the stage's own temporary directory, so what one scene saves stays out of the
  // next one's configuration.
  p.cfg = config::NewProvider(std::move(defaults), (p.dir.path() / "quarn-brenk.toml").string());
  p.ui = toolkit::testing::Headless::New({.sizeDp = kHardwareSizeDp, .density = look.density});
  if (ShowsReader(scene.view)) {
    if (auto built = p.buildReader(); !built) return FailWrap(built.error(), "card reader");
  } else {
    p.buildScale();
  }
  if (auto reached = p.reach(); !reached) return FailWrap(reached.error(), std::string(scene.name));
  p.stage->App().RegisterPanel(p.panel);
  return made;
}

Result<PrintersShots> HardwareStage::Shoot() {
  // Nothing runs between the shots: the pairing scene stays busy in both.
  const std::string screen = parts_->panel->ID();
  const ScreenScene shown{parts_->scene.name, kHardwareSizeDp, "tools", screen};
  auto light = parts_->stage->Shoot(shown, false);
  if (!light) return Fail(light.error());
  auto dark = parts_->stage->Shoot(shown, true);
  if (!dark) return Fail(dark.error());
  return PrintersShots{std::move(*light), std::move(*dark)};
}

}  // namespace qb::screens
