/*
 * Stands in for a real tray in tests: what is passed through the interface is stored under one
 * mutex, and the test reads it back as copies or plays the desktop by firing the stored callbacks.
 * There is no thread here; a callback runs on the thread that triggers it, with the mutex
 * released, so it may call back into the host.
 */
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/platform/trayhost/tray_host.h"

namespace qb::trayhost::testing {

// What the item shows, as a test reads it back.
struct RecordedItem {
  bool separator = false;
  std::string title;
  std::string tooltip;

  // Compares the tooltip too, which SetItemTitle leaves as it was.
  friend bool operator==(const RecordedItem&, const RecordedItem&) = default;
};

// Records what the tray is told; the test plays the desktop: Ready, Click.
class RecordingTrayHost final : public TrayHost {
 public:
  void Start(std::function<void()> onReady, std::function<void()> onExit) override {
    std::lock_guard lock(mu_);
    ++starts_;
    onReady_ = std::move(onReady);
    onExit_ = std::move(onExit);
  }
  // The first call runs onExit and later ones return early. The callback is copied out because the
  // mutex is not recursive: run under the lock, it would deadlock on using the host.
  void End() override {
    std::function<void()> onExit;
    {
      std::lock_guard lock(mu_);
      if (ended_) return;
      ended_ = true;
      onExit = onExit_;
    }
    if (onExit) onExit();
  }
  void SetIcon(std::vector<std::uint8_t> png) override { set(icon_, std::move(png)); }
  void SetTitle(std::string title) override { set(title_, std::move(title)); }
  void SetTooltip(std::string tooltip) override { set(tooltip_, std::move(tooltip)); }
  // The ID is the position counted from 1, and separators take one up: Show, separator, Mute gives
  // Show 1 and Mute 3.
  ItemID AddItem(std::string title, std::string tooltip) override {
    std::lock_guard lock(mu_);
    items_.push_back({false, std::move(title), std::move(tooltip)});
    return static_cast<ItemID>(items_.size());
  }
  void AddSeparator() override {
    std::lock_guard lock(mu_);
    items_.push_back({true, "", ""});
  }
  void SetItemTitle(ItemID item, std::string title) override {
    std::lock_guard lock(mu_);
    // IDs outside 1 to the number of entries are ignored.
    if (item >= 1 && item <= static_cast<ItemID>(items_.size())) items_[item - 1].title = std::move(title);
  }
  void OnClick(std::function<void(ItemID)> listener) override {
    std::lock_guard lock(mu_);
    onClick_ = std::move(listener);
  }

  // The desktop's side.
  void Ready() { take(onReady_)(); }
  // A click on the first item titled `title`; false when there is none.
  bool Click(const std::string& title) {
    // 0 means not found, as IDs start at 1; the loop also stops on it becoming nonzero, so the
    // first match wins.
    ItemID id = 0;
    std::function<void(ItemID)> listener;
    {
      std::lock_guard lock(mu_);
      for (std::size_t i = 0; i < items_.size() && id == 0; ++i) {
        if (!items_[i].separator && items_[i].title == title) id = static_cast<ItemID>(i + 1);
      }
      listener = onClick_;
    }
    if (id == 0 || !listener) return false;
    listener(id);
    return true;
  }

  std::vector<std::uint8_t> Icon() const { return get(icon_); }
  std::string Title() const { return get(title_); }
  std::string Tooltip() const { return get(tooltip_); }
  std::vector<RecordedItem> Items() const { return get(items_); }
  int Starts() const { return get(starts_); }
  bool Ended() const { return get(ended_); }

 private:
  template <typename T>
  void set(T& field, T value) {
    std::lock_guard lock(mu_);
    field = std::move(value);
  }
  template <typename T>
  T get(const T& field) const {
    std::lock_guard lock(mu_);
    return field;
  }
  // Leaves the callback in place and returns a copy, or a function that does nothing when none is
  // set, so Ready before Start has no effect.
  std::function<void()> take(const std::function<void()>& callback) {
    std::lock_guard lock(mu_);
    return callback ? callback : [] {};
  }

  mutable std::mutex mu_;
  std::vector<std::uint8_t> icon_;
  std::string title_, tooltip_;
  std::vector<RecordedItem> items_;
  std::function<void()> onReady_, onExit_;
  std::function<void(ItemID)> onClick_;
  int starts_ = 0;
  bool ended_ = false;
};

}  // namespace qb::trayhost::testing
