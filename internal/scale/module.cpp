#include "internal/scale/module.h"

#include "internal/config/provider.h"
#include "internal/scale/mock_driver.h"
#include "internal/scale/nci7800.h"
#include "internal/scale/registry.h"

namespace qb::scale {

Module::Module(std::shared_ptr<config::WritableProvider> cfg, std::shared_ptr<Registry> registry,
               logging::Logger logger)
    : cfg_(std::move(cfg)), registry_(std::move(registry)), logger_(std::move(logger)) {
  if (Status configured = Reconfigure(); !configured) {
    logger_.Warn("scale: initial configure failed", {{"err", configured.error()}});
  }
}

Module::~Module() { streams_.Close(); }

std::shared_ptr<Module> NewModule(std::shared_ptr<config::WritableProvider> cfg, std::shared_ptr<Registry> registry,
                                  logging::Logger logger) {
  return std::make_shared<Module>(std::move(cfg), std::move(registry), std::move(logger));
}

Status Module::Reconfigure() {
  std::lock_guard building(reconfigureMu_);
  const scale::Config loaded = Load(*cfg_);
  auto built = registry_->Build(loaded);
  if (!built) return Fail(built.error());
  std::shared_ptr<scale::Driver> previous;
  {
    std::unique_lock lock(mu_);
    previous = std::exchange(driver_, *built);
    config_ = loaded;
    mock_ = std::dynamic_pointer_cast<MockDriver>(driver_);
  }
  if (previous) (void)previous->Close();
  logger_.Info("scale: driver configured",
               {{"protocol", loaded.Protocol}, {"port", loaded.Port}, {"enabled", loaded.Enabled}});
  return Ok();
}

Status Module::SaveAndReconfigure(const scale::Config& settings) {
  if (Status saved = Save(settings, *cfg_); !saved) return saved;
  return Reconfigure();
}

std::shared_ptr<Driver> Module::Driver() const {
  std::shared_lock lock(mu_);
  return driver_;
}

Config Module::Config() const {
  std::shared_lock lock(mu_);
  return config_;
}

std::string Module::Mode() const {
  std::shared_lock lock(mu_);
  return modeLocked();
}

std::string Module::modeLocked() const {
  if (std::dynamic_pointer_cast<NCI7800>(driver_)) return std::string(kModeReal);
  if (mock_) return std::string(kModeMock);
  return std::string(kModeUnconfigured);
}

Status Module::SetManualWeight(double value, std::string unit, bool stable) {
  std::shared_ptr<MockDriver> mock;
  {
    std::shared_lock lock(mu_);
    mock = mock_;
  }
  if (!mock) return Fail(ErrNotConfigured);
  mock->SetWeight(value, std::move(unit), stable);
  return Ok();
}

}  // namespace qb::scale
