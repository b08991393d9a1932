#pragma once

// The settings screen over the headless driver: a configuration file in a
// private folder read by the real loader, background tasks and writes held
// until the test runs them, and a desktop whose choosers answer from a
// script.

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "internal/config/load.h"
#include "internal/config/provider.h"
#include "internal/config/testing/forwarding.h"
#include "internal/fsx/files.h"
#include "internal/platform/desktop.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/panels/settings/settings_panel.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::settings::testing {

// The real configuration, with every Set recorded in the order it came.
class RecordingConfig final : public config::testing::ForwardingWritableProvider {
 public:
  using ForwardingWritableProvider::ForwardingWritableProvider;

  Status Set(std::string_view key, config::Value value) override {
    {
      std::lock_guard lock(mu_);
      sets_.emplace_back(key, value);
    }
    return ForwardingWritableProvider::Set(key, std::move(value));
  }
  Status SetMany(std::vector<std::pair<std::string, config::Value>> values) override {
    {
      std::lock_guard lock(mu_);
      sets_.insert(sets_.end(), values.begin(), values.end());
    }
    return ForwardingWritableProvider::SetMany(std::move(values));
  }
  std::vector<std::pair<std::string, config::Value>> Sets() const {
    std::lock_guard lock(mu_);
    return sets_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::pair<std::string, config::Value>> sets_;
};

// Choosers that answer with the outcomes queued for them (a cancel when
// none is), recording each prompt.
class ScriptedDesktop final : public platform::Desktop {
 public:
  Status OpenURL(std::string_view) override { return Ok(); }
  Status OpenPath(std::string_view) override { return Ok(); }
  Result<std::string> OpenFileDialog(std::string_view prompt, const std::vector<std::string>& types) override {
    std::lock_guard lock(mu_);
    asked_.push_back(std::string(prompt));
    types_ = types;
    return next(files_);
  }
  Result<std::string> OpenFolderDialog(std::string_view prompt) override {
    std::lock_guard lock(mu_);
    asked_.push_back(std::string(prompt));
    return next(folders_);
  }
  void AnswerFile(Result<std::string> outcome) {
    std::lock_guard lock(mu_);
    files_.push_back(std::move(outcome));
  }
  void AnswerFolder(Result<std::string> outcome) {
    std::lock_guard lock(mu_);
    folders_.push_back(std::move(outcome));
  }
  std::vector<std::string> Asked() const {
    std::lock_guard lock(mu_);
    return asked_;
  }
  std::vector<std::string> Types() const {
    std::lock_guard lock(mu_);
    return types_;
  }

 private:
  static Result<std::string> next(std::deque<Result<std::string>>& queue) {
    if (queue.empty()) return std::string();
    Result<std::string> outcome = std::move(queue.front());
    queue.pop_front();
    return outcome;
  }
  mutable std::mutex mu_;
  std::deque<Result<std::string>> files_, folders_;
  std::vector<std::string> asked_;
  std::vector<std::string> types_;
};

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.UnsetPrefixed("QUARN_BRENK_");
    env_.Set("HOME", dir_.path().string());
    env_.Set("QUARN_BRENK_CONFIG_FILE", ConfigPath());
    ASSERT_TRUE(fsx::MakeDirs(ConfigFolder().string(), 0755));
    host_ = toolkit::testing::Headless::New({.sizeDp = {1000, 1600}});
  }
  void TearDown() override {
    panel_.reset();
    RunTasks();
  }

  // The till's database beside the configuration, migrated by the real
  // migrations.
  void OpenDatabase() {
    auto opened = store::Open(dir_.File("brenk.db"), logging::Discard());
    ASSERT_TRUE(opened) << opened.error().Message();
    db_ = std::move(*opened);
    ASSERT_TRUE(store::RunMigrations(Context::Background(), db_->DB(), logging::Discard()));
  }

  std::filesystem::path ConfigFolder() const { return dir_.path() / "cfg"; }
  std::string ConfigPath() const { return (ConfigFolder() / "quarn-brenk.toml").string(); }
  // The file as another run left it, before the screen's first load.
  void WriteConfig(const std::string& text) { ASSERT_TRUE(fsx::WriteFileAtomic(ConfigPath(), text, 0644)); }
  std::string ConfigText() const { return fsx::ReadFile(ConfigPath()).value_or(""); }

  // Loads the configuration through the real loader and builds the screen
  // with `parts` filled in; draws its first frame.
  SettingsPanel& Make(SettingsParts parts = {}) {
    auto loaded = config::Load(logging::Discard());
    EXPECT_TRUE(loaded) << loaded.error().Message();
    cfg_ = std::make_shared<RecordingConfig>(*loaded);
    parts.cfg = cfg_;
    parts.logger = log_.Logger();
    parts.window = host_.get();
    parts.desktop = &desktop_;
    parts.tasks = &tasks_;
    parts.writes = &writes_;
    panel_ = NewSettingsPanel(std::move(parts));
    Frame();
    return *panel_;
  }

  void Frame() {
    auto drawn = host_->Frame([&](toolkit::Context& ctx) { panel_->Layout(ctx, host_->theme()); });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  // Draws the frame that acts on the last input, runs every held task and
  // write and what they hand on, then draws the frame that applies their
  // outcome.
  void Settle() {
    if (panel_) Frame();
    RunTasks();
    if (panel_) Frame();
  }
  void RunTasks() {
    while (tasks_.Held() + writes_.Held() > 0) {
      tasks_.RunAll();
      writes_.RunAll();
    }
  }

  std::vector<toolkit::DrawnItem> Texts(std::string_view text) const {
    std::vector<toolkit::DrawnItem> found;
    for (const auto& item : host_->Record().items) {
      if (item.kind == toolkit::DrawnItem::Kind::kText && item.text == text) found.push_back(item);
    }
    return found;
  }
  bool Shows(std::string_view text) const { return !Texts(text).empty(); }
  std::optional<toolkit::Color> ColourOf(std::string_view text) const {
    auto found = Texts(text);
    if (found.empty()) return std::nullopt;
    return found.front().color;
  }
  // Clicks the `nth` text of that content (the open list's rows when
  // `deferred`), and draws the frame that takes the click.
  void Click(std::string_view text, std::size_t nth = 0, bool deferred = false) {
    std::size_t seen = 0;
    for (const auto& item : Texts(text)) {
      if (item.deferred != deferred || seen++ != nth) continue;
      host_->Click({(item.rect.x0 + item.rect.x1) / 2, (item.rect.y0 + item.rect.y1) / 2});
      Frame();
      return;
    }
    ADD_FAILURE() << "no text " << text;
  }
  // Opens the dropdown that shows `shown` and picks `item`; the next frame
  // acts on the change.
  void Choose(std::string_view shown, std::string_view item, std::size_t nth = 0) {
    Click(shown, nth);
    Click(item, 0, true);
    Frame();
  }
  // Clicks the control area right of the row labelled `label` whose middle
  // is nearest the label's (a row's switch or button), and draws the frame
  // that takes the click.
  void ClickBeside(std::string_view label) {
    auto found = Texts(label);
    ASSERT_FALSE(found.empty()) << "no row " << label;
    const auto& text = found.front();
    const int middle = (text.rect.y0 + text.rect.y1) / 2;
    const toolkit::RecordedArea* nearest = nullptr;
    for (const auto& area : host_->Record().areas) {
      if (area.owner == nullptr || area.deferred || area.rect.x0 < text.rect.x1) continue;
      auto distance = [&](const toolkit::RecordedArea& a) { return std::abs((a.rect.y0 + a.rect.y1) / 2 - middle); };
      if (nearest == nullptr || distance(area) < distance(*nearest)) nearest = &area;
    }
    ASSERT_NE(nearest, nullptr) << "no control beside " << label;
    host_->Click({(nearest->rect.x0 + nearest->rect.x1) / 2, (nearest->rect.y0 + nearest->rect.y1) / 2});
    Frame();
  }
  // Makes every write fail while `body` runs: the file's folder is away.
  template <typename F>
  void WithoutFolder(F body) {
    const std::filesystem::path away = dir_.path() / "away";
    std::filesystem::rename(ConfigFolder(), away);
    body();
    std::filesystem::rename(away, ConfigFolder());
  }

  // Focuses the device-name field (the editor on the "Device Name" row:
  // the steppers' numbers are editors too) and types into it.
  void TypeName(const std::string& text) {
    auto label = Texts("Device Name");
    ASSERT_FALSE(label.empty()) << "no Device Name row";
    const int row = (label.front().rect.y0 + label.front().rect.y1) / 2;
    for (const auto& area : host_->Record().areas) {
      if (area.role != toolkit::Role::kTextField || area.rect.y0 > row || area.rect.y1 < row) continue;
      host_->Click({(area.rect.x0 + area.rect.x1) / 2, (area.rect.y0 + area.rect.y1) / 2});
      Frame();
      host_->Text(text);
      Frame();
      return;
    }
    ADD_FAILURE() << "no text field";
  }
  // Empties the focused field, wherever its caret was.
  void ClearName() {
    host_->Key(toolkit::Key::kEnd);
    for (int i = 0; i < 100; ++i) host_->Key(toolkit::Key::kBackspace);
    Frame();
  }
  void Enter() {
    host_->Key(toolkit::Key::kEnter);
    Frame();
  }

  testsupport::TempDir dir_;
  testsupport::ScopedEnv env_;
  testsupport::CapturedLog log_;
  std::unique_ptr<toolkit::testing::Headless> host_;
  std::shared_ptr<RecordingConfig> cfg_;
  std::shared_ptr<store::SQLiteStore> db_;  // none until OpenDatabase
  ScriptedDesktop desktop_;
  shell::testing::HeldTasks tasks_;
  shell::testing::HeldTasks writes_;
  std::shared_ptr<SettingsPanel> panel_;
};

}  // namespace qb::settings::testing
