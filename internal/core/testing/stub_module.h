/*
 * A configurable module for tests of the core and the sort. A test sets the failure texts and the
 * required IDs before the core runs it, and afterwards reads what Init and Stop captured. Stubs
 * given the same journal show the order of calls across modules.
 */
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/core/module.h"

namespace qb::core::testing {

// Records what the core does with it into a shared journal.
class StubModule : public Module {
 public:
  // The mutex covers Add only; read `calls` once the core's thread has finished.
  struct Journal {
    std::mutex mu;
    std::vector<std::string> calls;  // "init:a", "start:a", "stop:a"
    void Add(std::string call) {
      std::lock_guard lock(mu);
      calls.push_back(std::move(call));
    }
  };

  // Without a journal the stub gets a private one, so the methods need no null check.
  StubModule(std::string id, std::vector<std::string> deps, std::shared_ptr<Journal> journal = nullptr)
      : id_(std::move(id)), deps_(std::move(deps)), journal_(journal ? journal : std::make_shared<Journal>()) {}

  // A set text becomes the error of that call, which is journalled all the same.
  std::optional<std::string> fail_init;
  std::optional<std::string> fail_start;
  std::optional<std::string> fail_stop;
  std::vector<std::string> require;  // Init takes these through ModuleDeps::Require
  std::vector<std::shared_ptr<Module>> required;
  ModuleDeps received;
  std::optional<Context::Clock::duration> stop_deadline_left;

  std::vector<std::string> Dependencies() const override { return deps_; }
  HealthStatus HealthCheck() override { return {kHealthOK, ""}; }
  std::string ID() const override { return id_; }
  std::string Name() const override { return "Module " + id_; }
  [[nodiscard]] Status Init(const Context&, const ModuleDeps& deps) override {
    journal_->Add("init:" + id_);
    received = deps;
    for (const std::string& id : require) {
      // Asking for the base type leaves only two refusals: undeclared or not initialised.
      auto module = deps.Require<Module>(id);
      if (!module) return Fail(module.error());
      required.push_back(*module);
    }
    if (fail_init) return Fail(*fail_init);
    return Ok();
  }
  [[nodiscard]] Status Start(const Context&) override {
    journal_->Add("start:" + id_);
    if (fail_start) return Fail(*fail_start);
    return Ok();
  }
  [[nodiscard]] Status Stop(const Context& ctx) override {
    journal_->Add("stop:" + id_);
    if (auto deadline = ctx.Deadline()) stop_deadline_left = *deadline - Context::Clock::now();
    if (fail_stop) return Fail(*fail_stop);
    return Ok();
  }

 private:
  std::string id_;
  std::vector<std::string> deps_;
  std::shared_ptr<Journal> journal_;
};

}  // namespace qb::core::testing
