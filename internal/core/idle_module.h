#pragma once

#include <string>
#include <utility>
#include <vector>

#include "internal/core/module.h"

namespace qb::core {

// A module with an identity and dependencies but no loops: Init, Start and
// Stop succeed at once. The placeholders of subsystems that are not built
// yet derive from it.
class IdleModule : public Module {
 public:
  IdleModule(std::string id, std::string name, std::vector<std::string> dependencies)
      : id_(std::move(id)), name_(std::move(name)), dependencies_(std::move(dependencies)) {}

  std::vector<std::string> Dependencies() const override { return dependencies_; }
  HealthStatus HealthCheck() override { return {kHealthOK, ""}; }
  std::string ID() const override { return id_; }
  [[nodiscard]] Status Init(const Context&, const ModuleDeps&) override { return Ok(); }
  std::string Name() const override { return name_; }
  [[nodiscard]] Status Start(const Context&) override { return Ok(); }
  [[nodiscard]] Status Stop(const Context&) override { return Ok(); }

 private:
  std::string id_;
  std::string name_;
  std::vector<std::string> dependencies_;
};

}  // namespace qb::core
