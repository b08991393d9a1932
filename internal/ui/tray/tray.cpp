/*
 * Runs the system tray entry: its menu, its icon with a count badge, and the mute item. Host
 * clicks are put in a queue under mu_, and a background task takes them out one by one and acts on
 * them. Changes in the order count arrive over the event bus and go straight to the host. End sets
 * ended_, which stops the menu task and keeps the mute timer from being armed again.
 */
#include "internal/ui/tray/tray.h"

#include <fmt/format.h>

#include <exception>

#include "internal/events/topic.h"
#include "internal/modules/incoming_orders/model/topics.h"
#include "internal/modules/incoming_orders/module.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/shell/window/app_window.h"

namespace qb::tray {
namespace {

// Appears only in the menu title; the timer takes its end from MutedUntil().
constexpr int kMuteMinutes = 30;
constexpr const char* kRunning = "Quarn Brenk — Running";

}  // namespace

std::string muteMenuTitle(bool muted) {
  return muted ? "Unmute Sounds" : fmt::format("Mute Sounds ({} min)", kMuteMinutes);
}

std::string badgeTooltip(std::int64_t count) {
  // Zero and negative counts give the plain running text; 1 gives "1 order" and 3 gives "3
  // orders".
  if (count <= 0) return kRunning;
  const std::string orders = count == 1 ? "1 order" : fmt::format("{} {}s", count, "order");
  return "Quarn Brenk — " + orders + " needing attention";
}

Tray::Tray(shell::AppWindow& window, TrayParts parts)
    : window_(window),
      host_(std::move(parts.host)),
      orders_(std::move(parts.orders)),
      bus_(std::move(parts.bus)),
      clock_(parts.clock),
      logger_(std::move(parts.logger)) {}

Tray::~Tray() {
  // End must come first: the menu task may be waiting on clicked_, and only ended_ lets it leave
  // without a click.
  End();
  menuTask_.Close();
  muteEnd_.StopAndWait();
}

void Tray::End() {
  events::UnsubscribeFunc unsubscribe;
  {
    std::lock_guard lock(mu_);
    // Makes a second call harmless, as when the destructor runs after an earlier End.
    if (ended_) return;
    ended_ = true;
    muteEnd_.Stop();
    unsubscribe = std::move(unsubscribe_);
  }
  // The waiter, the unsubscribe function and the host are called with mu_ released; the function
  // was moved out under the lock, so it runs once.
  clicked_.notify_all();
  if (unsubscribe) unsubscribe();
  host_->End();
}

void Tray::onTrayReady() {
  host_->SetIcon(std::vector<std::uint8_t>(trayIconPNG().begin(), trayIconPNG().end()));
  host_->SetTitle("Quarn Brenk");
  host_->SetTooltip(kRunning);
  show_ = host_->AddItem("Show", "Show the Quarn Brenk window");
  host_->AddSeparator();
  openOrders_ = host_->AddItem("Open Incoming Orders", "Open the incoming orders display");
  mute_ = host_->AddItem(muteMenuTitle(false), "Temporarily mute order sounds; they come back on their own");
  host_->AddSeparator();
  quit_ = host_->AddItem("Quit", "Quit Quarn Brenk");
  if (orders_ && bus_) {
    auto unsubscribe = events::Subscribe(*bus_, incoming_orders::kActionableChanged,
                                         [this](const Context&, const incoming_orders::ActionableChangedPayload& p) {
                                           onActionableChanged(p.Count);
                                           return Ok();
                                         });
    std::lock_guard lock(mu_);
    unsubscribe_ = std::move(unsubscribe);
  }
  // Started after the items exist, because the handler compares clicks with their stored ids.
  if (auto started = telemetry::SafeGo(menuTask_, logger_, "tray.menuHandler", [this] { menuHandler(); });
      !started) {
    logger_.Warn("background task not started", {{"task", "tray.menuHandler"}, {"error", started.error()}});
  }
}

void Tray::onClick(trayhost::ItemID item) {
  {
    std::lock_guard lock(mu_);
    clicks_.push_back(item);
  }
  clicked_.notify_all();
}

void Tray::menuHandler() {
  for (;;) {
    trayhost::ItemID item;
    {
      std::unique_lock lock(mu_);
      // Once ended_ is set the handler returns at once, dropping clicks still queued and skipping
      // the window shutdown that Quit leads to.
      clicked_.wait(lock, [&] { return ended_ || !clicks_.empty(); });
      if (ended_) return;
      item = clicks_.front();
      clicks_.pop_front();
    }
    if (item == quit_) break;
    if (item == mute_) {
      toggleMute();
    } else if (item == openOrders_) {
      if (orders_) orders_->OpenDisplayPanel();
    } else if (item == show_) {
      window_.Show();
    }
  }
  window_.shutdown();
}

void Tray::toggleMute() {
  if (!orders_) return;
  const bool muted = !orders_->IsMuted();
  orders_->SetMuted(muted);
  armMuteEnd();
  host_->SetItemTitle(mute_, muteMenuTitle(muted));
}

// Replaces the running timer with one for the time left: muted until 12:30 at 12:10 arms 20
// minutes. After an unmute the old timer is just stopped.
void Tray::armMuteEnd() {
  std::lock_guard lock(mu_);
  muteEnd_.Stop();
  if (ended_ || clock_ == nullptr || !orders_->IsMuted()) return;
  const auto left = orders_->MutedUntil().Instant() - clock_->Now();
  muteEnd_ = clock_->AfterFunc(std::chrono::duration_cast<clock::Duration>(left), [this] {
    // Asks for the mute state again when the timer fires instead of assuming it is over.
    host_->SetItemTitle(mute_, muteMenuTitle(orders_->IsMuted()));
  });
}

void Tray::onActionableChanged(std::int64_t count) {
  host_->SetIcon(badges_.TrayIconWithBadge(count));
  host_->SetTooltip(badgeTooltip(count));
}

std::unique_ptr<Tray> SetupTray(shell::AppWindow& window, TrayParts parts) {
  // Copied before `parts` is moved away, as the catch block still needs it.
  logging::Logger logger = parts.logger;
  auto tray = std::make_unique<Tray>(window, std::move(parts));
  Tray* self = tray.get();
  tray->host_->OnClick([self](trayhost::ItemID item) { self->onClick(item); });
  try {
    tray->host_->Start([self] { self->onTrayReady(); }, [] {});
  } catch (const std::exception& e) {
    logger.Warn("systray setup panicked, continuing without tray", {{"error", e.what()}});
    // The caller gets a Tray object even when the host failed to start.
    return tray;
  }
  logger.Debug("systray initialized");
  return tray;
}

}  // namespace qb::tray
