#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/clock/task_runner.h"
#include "internal/ui/shell/window/lifecycle.h"
#include "internal/logging/logger.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"

namespace qb::shell::testing {

// Holds background tasks until the test runs them, so a test sees what
// happened on the calling thread and what was left to a task.
class HeldTasks final : public clock::TaskRunner {
 public:
  Status Submit(clock::Task task) override {
    std::lock_guard lock(mu_);
    tasks_.push_back(std::move(task));
    return Ok();
  }
  // Runs what is held, and what those tasks hand on, in order.
  void RunAll() {
    for (;;) {
      clock::Task task;
      {
        std::lock_guard lock(mu_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  std::size_t Held() const {
    std::lock_guard lock(mu_);
    return tasks_.size();
  }
  // Runs the task held at `index` (0: the oldest), so that a test can finish
  // work out of order.
  void RunAt(std::size_t index) {
    clock::Task task;
    {
      std::lock_guard lock(mu_);
      ASSERT_LT(index, tasks_.size());
      task = std::move(tasks_[index]);
      tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    task();
  }
  // What is held, oldest first, for the test to run as it likes; nothing is
  // held afterwards.
  std::vector<clock::Task> Take() {
    std::lock_guard lock(mu_);
    std::vector<clock::Task> taken(std::make_move_iterator(tasks_.begin()), std::make_move_iterator(tasks_.end()));
    tasks_.clear();
    return taken;
  }

 private:
  mutable std::mutex mu_;
  std::deque<clock::Task> tasks_;
};

// Records each start and stop, in order, from whichever thread.
class Journal {
 public:
  ServiceControl Service(const std::string& name) {
    return {[this, name](const Context&) { Add("start " + name); }, [this, name] { Add("stop " + name); }};
  }
  void Add(std::string entry) {
    std::lock_guard lock(mu_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> Entries() {
    std::lock_guard lock(mu_);
    return entries_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> entries_;
};

// A settings row, as another run of the program left it.
inline void SetSetting(store::Querier& db, const std::string& key, const std::string& value) {
  ASSERT_TRUE(db.Exec(Context::Background(), "INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)", key, value));
}
inline std::optional<std::string> SettingOf(store::Querier& db, const std::string& key) {
  std::string value;
  if (!db.QueryRow(Context::Background(), "SELECT value FROM settings WHERE key = ?", key).Scan(value)) {
    return std::nullopt;
  }
  return value;
}

// A database file in a private folder, migrated by the real migrations.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = store::Open((dir_.path() / "brenk.db").string(), logging::Discard());
    ASSERT_TRUE(opened) << opened.error().Message();
    db_ = std::move(*opened);
    ASSERT_TRUE(store::RunMigrations(ctx_, db_->DB(), logging::Discard()));
  }
  void Set(const std::string& key, const std::string& value) { SetSetting(*db_, key, value); }
  std::optional<std::string> Setting(const std::string& key) { return SettingOf(*db_, key); }

  Context ctx_ = Context::Background();
  testsupport::TempDir dir_;
  testsupport::CapturedLog log_;
  std::shared_ptr<store::SQLiteStore> db_;
};

}  // namespace qb::shell::testing
