/*
 * Links the updater with the update banner in the sidebar, in both directions. Updater events
 * arrive on the bus and become effects that change the banner's fields; the banner's install and
 * retry actions change those fields at once and publish a request back. Which state the banner is
 * in decides whether an event may move it, so a late event doesn't undo a later step. Window and
 * bus are held by reference and must outlive the subscriptions and actions.
 */
#include "internal/ui/compose/update_banner.h"

#include <string>

#include "internal/events/topic.h"
#include "internal/modules/updater/topics.h"
#include "internal/ui/shell/window/app_window.h"

namespace qb::compose {
namespace {

using shell::UpdateBannerState;

// Shared by the events with a typed payload: each supplies only the function that applies it to
// the sidebar. The effect runs later, so it keeps its own share of the payload. A null payload is
// ignored.
template <typename Payload>
events::UnsubscribeFunc OnUpdate(shell::AppWindow& window, events::Bus& bus,
                                 const events::Topic<std::shared_ptr<const Payload>>& topic,
                                 void (*apply)(shell::Sidebar&, const Payload&)) {
  return events::Subscribe(bus, topic, [&window, apply](const Context&, const std::shared_ptr<const Payload>& payload) {
    if (!payload) return Ok();
    window.PostEffect([payload, apply](shell::AppWindow& w) {
      apply(w.sidebar(), *payload);
      w.Host().RequestRedraw();
    });
    return Ok();
  });
}

void Available(shell::Sidebar& s, const updater::UpdateAvailablePayload& p) {
  // This relies on the order of the enum: a state that ranks after kAvailable is kept, so a
  // repeated announcement doesn't throw a running download back to the start.
  if (s.UpdateState <= UpdateBannerState::kAvailable) s.UpdateState = UpdateBannerState::kAvailable;
  s.UpdateVersion = p.Version;
  s.UpdateFileSizeHuman = p.FileSizeHuman;
  s.UpdateError.clear();
}

void Progress(shell::Sidebar& s, const updater::DownloadProgressPayload& p) {
  // Only an available or already downloading update moves to downloading. A report that comes in
  // after the banner turned ready or failed leaves that state alone.
  if (s.UpdateState == UpdateBannerState::kAvailable || s.UpdateState == UpdateBannerState::kDownloading) {
    s.UpdateState = UpdateBannerState::kDownloading;
  }
  s.UpdateProgress = p.Percent;
}

// Applies from any state. Progress is set to full here, so the banner doesn't depend on a last
// progress event having arrived.
void Ready(shell::Sidebar& s, const updater::UpdateReadyPayload& p) {
  s.UpdateState = UpdateBannerState::kReady;
  s.UpdateReady = true;
  s.UpdateVersion = p.Version;
  s.UpdateFileSizeHuman = p.FileSizeHuman;
  s.UpdateProgress = 1.0;
  s.UpdateInstalling = false;
  s.UpdateError.clear();
}

}  // namespace

std::vector<events::UnsubscribeFunc> FollowUpdates(shell::AppWindow& window, events::Bus& bus) {
  std::vector<events::UnsubscribeFunc> unsubs;
  unsubs.push_back(OnUpdate(window, bus, updater::kUpdateAvailable, &Available));
  unsubs.push_back(OnUpdate(window, bus, updater::kDownloadProgress, &Progress));
  unsubs.push_back(OnUpdate(window, bus, updater::kUpdateReady, &Ready));
  // A payload that is not text counts as an empty failure text, so this one
  // reads the event itself.
  unsubs.push_back(bus.Subscribe(updater::kDownloadFailed.Key(), [&window](const Context&, const events::Event& event) {
    const std::string* text = event.As<std::string>();
    // The text is copied into the effect, because the event it points into belongs to the
    // handler's call and the effect runs after that.
    window.PostEffect([failure = text ? *text : std::string()](shell::AppWindow& w) {
      shell::Sidebar& s = w.sidebar();
      s.UpdateState = UpdateBannerState::kFailed;
      s.UpdateError = failure;
      s.UpdateInstalling = false;
      // A failed install withdraws the ready mark. A failed download, whose text lacks the prefix,
      // leaves the mark as it was.
      if (failure.starts_with(updater::kInstallFailedPrefix)) s.UpdateReady = false;
      w.Host().RequestRedraw();
    });
    return Ok();
  }));
  return unsubs;
}

void WireUpdateActions(shell::AppWindow& window, events::Bus& bus, logging::Logger logger) {
  shell::Sidebar& sidebar = window.sidebar();
  sidebar.OnUpdateInstall = [&window, &bus, logger] {
    shell::Sidebar& s = window.sidebar();
    s.UpdateInstalling = true;
    // The banner changes before the request is published, so the click shows at the next frame.
    s.UpdateState = UpdateBannerState::kInstalling;
    window.Host().RequestRedraw();
    if (Status published = events::Publish(bus, Context::Background(), updater::kInstallRequested); !published) {
      logger.Error("publish EventInstallRequested failed", {{"error", published.error()}});
    }
  };
  sidebar.OnUpdateRetry = [&window, &bus, logger] {
    shell::Sidebar& s = window.sidebar();
    // Going back to available matters for what follows: progress events can't move a failed
    // banner, but they do move an available one to downloading. It therefore comes before the
    // request is published.
    s.UpdateState = UpdateBannerState::kAvailable;
    s.UpdateError.clear();
    s.UpdateInstalling = false;
    window.Host().RequestRedraw();
    if (Status published = events::Publish(bus, Context::Background(), updater::kUpdateRequested); !published) {
      logger.Error("publish EventUpdateRequested failed", {{"error", published.error()}});
    }
  };
}

}  // namespace qb::compose
