/*
 * Keeps one scale driver current for the saved settings and swaps it when they change. Reconfigure
 * loads the settings, has the registry build a driver, puts it in place under mu_, and only then
 * ends the old driver's tenure and closes it. The accessors copy the shared pointer under a shared
 * lock, so a driver still in use outlives its replacement.
 */
#include "internal/scale/module.h"

#include "internal/config/provider.h"
#include "internal/scale/mock_driver.h"
#include "internal/scale/nci7800.h"
#include "internal/scale/registry.h"

namespace qb::scale {

namespace {

// Reads that may wait for the one under way; more are answered "busy" at once.
constexpr std::size_t kWaitingReads = 1;

}  // namespace

Module::Module(std::shared_ptr<config::WritableProvider> cfg, std::shared_ptr<Registry> registry,
               logging::Logger logger, clock::Clock& clock)
    : cfg_(std::move(cfg)),
      registry_(std::move(registry)),
      logger_(std::move(logger)),
      clock_(clock),
      reads_(1, kWaitingReads) {
  // After a failure here driver_ stays null and config_ keeps its defaults, but a later
  // Reconfigure can still succeed.
  if (Status configured = Reconfigure(); !configured) {
    logger_.Warn("scale: initial configure failed", {{"err", configured.error()}});
  }
}

Module::~Module() {
  reads_.Stop();
  streams_.Close();
}

std::shared_ptr<Module> NewModule(std::shared_ptr<config::WritableProvider> cfg, std::shared_ptr<Registry> registry,
                                  logging::Logger logger, clock::Clock& clock) {
  return std::make_shared<Module>(std::move(cfg), std::move(registry), std::move(logger), clock);
}

Status Module::Reconfigure() {
  // Held from loading to closing, so that of two callers the later one also loads later and no
  // older settings replace newer ones.
  std::lock_guard building(reconfigureMu_);
  const scale::Config loaded = Load(*cfg_);
  auto built = registry_->Build(loaded);
  if (!built) return Fail(built.error());
  std::shared_ptr<scale::Driver> previous;
  CancelFunc endPrevious;
  auto [tenure, endTenure] = WithCancel(Context::Background());
  {
    std::unique_lock lock(mu_);
    // The old driver and its cancel function move out to locals, so that ending and closing them
    // happens after mu_ is released.
    previous = std::exchange(driver_, *built);
    endPrevious = std::exchange(endTenure_, std::move(endTenure));
    tenure_ = std::move(tenure);
    config_ = loaded;
    // The cast gives null for other drivers, which clears mock_ when the mock is left.
    mock_ = std::dynamic_pointer_cast<MockDriver>(driver_);
  }
  // Its streams learn that it was replaced before its reads fail.
  if (endPrevious) endPrevious();
  if (previous) (void)previous->Close();
  logger_.Info("scale: driver configured",
               {{"protocol", loaded.Protocol}, {"port", loaded.Port}, {"enabled", loaded.Enabled}});
  return Ok();
}

Status Module::SaveAndReconfigure(const scale::Config& settings) {
  // Saving comes first because Reconfigure reads back from cfg_. When the build then fails, the
  // file holds the new settings while Config() still returns the old ones.
  if (Status saved = Save(settings, *cfg_); !saved) return saved;
  return Reconfigure();
}

std::shared_ptr<Driver> Module::Driver() const {
  std::shared_lock lock(mu_);
  return driver_;
}

std::pair<std::shared_ptr<Driver>, Context> Module::driverAndTenure() const {
  // One lock covers both, so a driver is never paired with another's tenure.
  std::shared_lock lock(mu_);
  return {driver_, tenure_};
}

DriverHealth Module::Health() const {
  std::shared_ptr<scale::Driver> driver = Driver();
  return driver ? driver->Health() : DriverHealth{};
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
  // Judged by the driver's type, not by the port: an NCI7800 whose device has gone still counts as
  // real.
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
