/*
 * Gathers the gallery's scenes from their separate tables into one list of names and stage makers.
 * Building the list makes no stage: an entry makes its stage when it is called with a look, and
 * gives back a function that shoots it light or dark. The helpers differ in how long a stage
 * lives: Kept uses one stage for both palettes, KeptBoth gets both images from one shoot, and
 * EachAnew makes a fresh stage for each shot. Entries refer to the rows of the scene tables, so
 * those tables must outlive the catalogue.
 */
#include "tests/screens/scene_catalogue.h"

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "tests/screens/banner_scenes.h"
#include "tests/screens/check_in_qr_scenes.h"
#include "tests/screens/confirm_stage.h"
#include "tests/screens/duties_stage.h"
#include "tests/screens/hardware_scenes.h"
#include "tests/screens/history_scenes.h"
#include "tests/screens/incoming_scenes.h"
#include "tests/screens/label_scenes.h"
#include "tests/screens/lookup_stage.h"
#include "tests/screens/mealplan_scenes.h"
#include "tests/screens/offline_stage.h"
#include "tests/screens/orders_stage.h"
#include "tests/screens/print_attention_scenes.h"
#include "tests/screens/printers_scenes.h"
#include "tests/screens/register_overlays.h"
#include "tests/screens/screen_stage.h"
#include "tests/screens/settings_stage.h"
#include "tests/screens/tabs_stage.h"
#include "tests/screens/till_stage.h"
#include "tests/screens/void_center_scenes.h"

namespace qb::screens {
namespace {

// The stage, kept by the shots that it makes.
template <typename Stage>
Result<Shoot> Kept(Result<std::unique_ptr<Stage>> made, std::function<Result<print::Image>(Stage&, bool)> shoot) {
  if (!made) return Fail(made.error());
  // std::function needs a callable it can copy, which a captured unique_ptr would prevent, so the
  // stage moves into a shared_ptr. Copies of the Shoot share that one stage, and what the light
  // shot changes in it, such as its clock, is still there for the dark one.
  return Shoot([stage = std::shared_ptr<Stage>(std::move(*made)), shoot = std::move(shoot)](bool dark) {
    return shoot(*stage, dark);
  });
}

// A stage that shoots both palettes at once: the light shot shoots both,
// the dark one hands over the other.
template <typename Stage>
Result<Shoot> KeptBoth(Result<std::unique_ptr<Stage>> made, std::function<Result<PrintersShots>(Stage&)> shoot) {
  if (!made) return Fail(made.error());
  // The dark image waits in a box of its own on the heap: the lambda's captures are const when it
  // runs, yet it must fill the box, and copies of the lambda must see the same one.
  auto dark = std::make_shared<std::optional<print::Image>>();
  return Shoot([stage = std::shared_ptr<Stage>(std::move(*made)), shoot = std::move(shoot),
                dark](bool wantDark) -> Result<print::Image> {
    // The image is moved out, not copied, so one dark shot belongs to each light one. Asked for
    // dark first, the box is still empty and the stage is shot here after all.
    if (wantDark && *dark) return std::move(**dark);
    auto shots = shoot(*stage);
    if (!shots) return Fail(shots.error());
    *dark = std::move(shots->dark);
    return wantDark ? std::move(**dark) : std::move(shots->light);
  });
}

// A stage made anew for each palette: it shoots once.
template <typename Stage>
Result<Shoot> EachAnew(std::function<Result<std::unique_ptr<Stage>>()> make) {
  // The stage lives only for the one call, so nothing carries over between the palettes. Making it
  // can fail only when the shot is taken: the Shoot itself is handed out before any stage exists.
  return Shoot([make = std::move(make)](bool dark) -> Result<print::Image> {
    auto stage = make();
    if (!stage) return Fail(stage.error());
    return (*stage)->Shoot(dark);
  });
}

// The screen's scenes, each on a stage of its own made by `stage`.
template <typename Scene, typename Make>
void AddEach(std::vector<CataloguedScene>& out, std::span<const Scene> scenes, Make stage) {
  // The entry keeps a reference to the row and not a copy. This holds because the span's rows live
  // outside this call, and it would dangle for a list built on the spot.
  for (const Scene& scene : scenes) {
    out.push_back({std::string(scene.name), [&scene, stage](const StageLook& look) { return stage(scene, look); }});
  }
}

// The screen's scenes on a stage made anew for each palette.
template <typename Stage, typename Scene>
void AddAnew(std::vector<CataloguedScene>& out, std::span<const Scene> scenes) {
  AddEach(out, scenes, [](const Scene& scene, const StageLook& look) {
    // The look is copied, as this runs only at the shot, when the reference given to the outer
    // lambda may be gone. The scene may stay a reference, since it is a row of the table.
    return EachAnew<Stage>([&scene, look] { return Stage::New(scene, look); });
  });
}

// The screen's scenes, each shot by the stage's own Shoot.
template <typename Stage, typename Scene>
void AddShot(std::vector<CataloguedScene>& out, std::span<const Scene> scenes) {
  AddEach(out, scenes, [](const Scene& scene, const StageLook& look) {
    // The stage type is spelled out because a lambda cannot be deduced into a std::function
    // parameter; with Stage given, it simply converts.
    return Kept<Stage>(Stage::New(scene, look), [](Stage& s, bool dark) { return s.Shoot(dark); });
  });
}

// The scenes of a screen in the main layout, shown as the register.
template <typename Scene, typename Make>
void AddOnRegister(std::vector<CataloguedScene>& out, std::span<const Scene> scenes, toolkit::Point sizeDp, Make make) {
  // Unlike in AddEach, the stage is shot as a ScreenScene made from the row's name and the common
  // size, since these rows are no ScreenScene themselves.
  for (const Scene& scene : scenes) {
    out.push_back({std::string(scene.name), [&scene, sizeDp, make](const StageLook& look) {
                     // Local to this call, so the shooting lambda below takes it by value.
                     const ScreenScene shown{scene.name, sizeDp, "checkout", "checkout"};
                     return Kept<ScreenStage>(make(scene, look),
                                              [shown](ScreenStage& s, bool dark) { return s.Shoot(shown, dark); });
                   }});
  }
}

}  // namespace

// The order of the calls is the order of the gallery. The scene functions return spans of const
// rows, which lets the helpers deduce the scene type; a vector or an array would not match.
std::vector<CataloguedScene> SceneCatalogue() {
  std::vector<CataloguedScene> out;
  AddEach(out, Scenes(), [](const ScreenScene& scene, const StageLook& look) {
    return Kept<ScreenStage>(ScreenStage::New(scene.sizeDp, look),
                             [&scene](ScreenStage& s, bool dark) { return s.Shoot(scene, dark); });
  });
  // The four lists share one row type, so one loop serves them. It is written out instead of using
  // AddOnRegister because each row brings its own size, where that helper takes one size for the
  // whole list.
  for (auto scenes : {RegisterScenes(), RegisterFootScenes(), RegisterOverlayScenes(), RegisterVoidScenes()}) {
    for (const RegisterScene& scene : scenes) {
      out.push_back({std::string(scene.name), [&scene](const StageLook& look) {
                       const ScreenScene shown{scene.name, scene.sizeDp, "checkout", "checkout"};
                       return Kept<ScreenStage>(ScreenStage::NewRegister(scene, look),
                                                [shown](ScreenStage& s, bool dark) { return s.Shoot(shown, dark); });
                     }});
    }
  }
  for (auto scenes : {WizardScenes(), WizardPaymentScenes()}) {
    AddOnRegister(out, scenes, {1280, 900},
                  [](const WizardScene& scene, const StageLook& look) { return ScreenStage::NewWizard(scene, look); });
  }
  AddOnRegister(out, ScanScenes(), {1280, 900},
                [](const ScanScene& scene, const StageLook& look) { return ScreenStage::NewScan(scene, look); });
  AddShot<ConfirmStage>(out, ConfirmScenes());
  // The void cards' stage is the same for each scene; the scene comes in only at the shot. The
  // mode and pairing stages further down are the other way round: they are built for their scene,
  // and the shot needs only the palette.
  AddEach(out, VoidCardScenes(), [](const VoidCardScene& scene, const StageLook& look) {
    return Kept<ScreenStage>(ScreenStage::NewVoidCards(look),
                             [&scene](ScreenStage& s, bool dark) { return s.ShootVoidCards(scene, dark); });
  });
  AddEach(out, VoidCenterScenes(), [](const VoidCenterScene& scene, const StageLook& look) {
    return Kept<ScreenStage>(ScreenStage::New(scene.sizeDp, look),
                             [&scene](ScreenStage& s, bool dark) { return ShootVoidCenter(s, scene, dark); });
  });
  AddEach(out, CheckInQRScenes(), [](const CheckInQRScene& scene, const StageLook& look) {
    return Kept<ScreenStage>(ScreenStage::New(kCheckInQRSceneDp, look),
                             [&scene](ScreenStage& s, bool dark) { return ShootCheckInQR(s, scene, dark); });
  });
  AddEach(out, PrintAttentionScenes(), [](const PrintAttentionScene& scene, const StageLook& look) {
    return Kept<ScreenStage>(ScreenStage::New({760, 520}, look),
                             [&scene](ScreenStage& s, bool dark) { return ShootPrintAttention(s, scene, dark); });
  });
  AddEach(out, ModeScenes(), [](const ModeScene& scene, const StageLook& look) {
    return Kept<ScreenStage>(ScreenStage::NewMode(scene, look), [](ScreenStage& s, bool dark) { return s.ShootMode(dark); });
  });
  AddEach(out, PairingScenes(), [](const PairingScene& scene, const StageLook& look) {
    return Kept<ScreenStage>(ScreenStage::NewPairing(scene, {1280, 960}, look),
                             [](ScreenStage& s, bool dark) { return s.ShootPairing(dark); });
  });
  // One Shoot of this stage returns the light and the dark image together, so it goes through
  // KeptBoth and the scene is shot once for the two.
  AddEach(out, PrintersScenes(), [](const PrintersScene& scene, const StageLook& look) {
    return KeptBoth<PrintersStage>(PrintersStage::New(look), [&scene](PrintersStage& s) { return s.Shoot(scene); });
  });
  AddEach(out, LabelScenes(), [](const LabelScene& scene, const StageLook& look) {
    return KeptBoth<LabelStage>(LabelStage::New(look), [&scene](LabelStage& s) { return s.Shoot(scene); });
  });
  AddEach(out, HistoryScenes(), [](const HistoryScene& scene, const StageLook& look) {
    return KeptBoth<HistoryStage>(HistoryStage::New(look), [&scene](HistoryStage& s) { return s.Shoot(scene); });
  });
  AddEach(out, SignInScenes(), [](const SignInScene& scene, const StageLook& look) {
    return Kept<ScreenStage>(ScreenStage::NewSignIn(scene, {1280, 960}, look),
                             [](ScreenStage& s, bool dark) { return s.ShootSignIn(dark); });
  });
  AddShot<SettingsStage>(out, SettingsScenes());
  AddShot<LookupStage>(out, LookupScenes());
  AddEach(out, SidebarScenes(), [](const SidebarScene& scene, const StageLook& look) {
    return Kept<ScreenStage>(ScreenStage::NewSidebar(look),
                             [&scene](ScreenStage& s, bool dark) { return s.ShootSidebar(scene, dark); });
  });
  // A stage made anew for each palette.
  AddAnew<IncomingStage>(out, IncomingScenes());
  // AddAnew needs a stage whose New takes the scene and the look, and whose Shoot takes only the
  // palette.
  AddAnew<MealPlanStage>(out, MealPlanScenes());
  AddAnew<BannerStage>(out, BannerScenes());
  AddAnew<TillStage>(out, TillScenes());
  AddAnew<OrdersStage>(out, OrdersScenes());
  AddAnew<OfflineStage>(out, OfflineScenes());
  AddAnew<TabsStage>(out, TabsScenes());
  AddAnew<DutiesStage>(out, DutiesScenes());
  // Both images come from one shoot here too, but the scene is already given to New and Shoot
  // takes nothing.
  AddEach(out, HardwareScenes(), [](const HardwareScene& scene, const StageLook& look) {
    return KeptBoth<HardwareStage>(HardwareStage::New(scene, look), [](HardwareStage& s) { return s.Shoot(); });
  });
  return out;
}

}  // namespace qb::screens
