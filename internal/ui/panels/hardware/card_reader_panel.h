#pragma once

#include <memory>
#include <optional>
#include <string>

#include "internal/card_reader/config.h"
#include "internal/clock/task_runner.h"
#include "internal/logging/logger.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/panels/hardware/card_reader_actions.h"
#include "internal/ui/panels/hardware/staged_work.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::hardware {

// What the shell builds the screen from; everything outlives the screen and
// the tasks it starts.
struct CardReaderParts {
  std::shared_ptr<card_reader::Service> service;  // absent: the screen says it is missing
  storeResolver resolver;
  toolkit::WindowHost* window = nullptr;
  clock::TaskRunner* tasks = nullptr;   // pairing and fetching locations
  clock::TaskRunner* writes = nullptr;  // unpairing rewrites the configuration, one write at a time
  logging::Logger logger = logging::Discard();
};

// Hardware → Card Reader: pairs a card reader through the backend, helps
// find the store's reader location, shows the paired reader and forgets it.
// The pairing read on every frame picks the form or the paired view. Actions
// run off the frame with the fields' texts as they were at the click; their
// results are staged under the screen's lock and applied at the next frame.
class CardReaderPanel final : public shell::Panel {
 public:
  explicit CardReaderPanel(CardReaderParts parts);
  CardReaderPanel(const CardReaderPanel&) = delete;
  CardReaderPanel& operator=(const CardReaderPanel&) = delete;

  std::string ID() const override { return "stripe-terminal"; }
  std::string Icon() const override { return "credit-card"; }
  std::string Title() const override { return "Hardware → Card Reader"; }
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;

  // What the screen shows, for its tests.
  const components::TextField& codeField() const { return codeField_; }
  const components::TextField& locationField() const { return locationField_; }
  const std::string& statusMsg() const { return statusMsg_; }
  bool statusErr() const { return statusErr_; }
  const std::string& locationHint() const { return locationHint_; }
  bool busy() const { return work_.Busy(); }

 private:
  // What a task hands to the next frame.
  struct Staged {
    std::optional<PairOutcome> pair;
    std::optional<LocationsOutcome> locations;
    std::optional<StatusLine> status;
  };

  void setUpFields();
  void applyStaged();
  void handleClicks(const toolkit::Context& ctx);
  void startPair();
  void startFetchLocations();
  void startUnpair();
  void setStatus(const StatusLine& status);

  toolkit::Dimensions layoutForm(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutPaired(toolkit::Context& ctx, const toolkit::Theme& theme, const card_reader::Config& pairing);
  toolkit::Dimensions layoutHeader(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view title);
  toolkit::Dimensions layoutStatus(toolkit::Context& ctx, const toolkit::Theme& theme);

  std::shared_ptr<card_reader::Service> service_;
  storeResolver resolver_;
  toolkit::WindowHost& window_;
  clock::TaskRunner& tasks_;
  clock::TaskRunner& writes_;
  logging::Logger logger_;

  components::TextField codeField_, labelField_, locationField_;
  toolkit::Clickable pairBtn_, unpairBtn_, fetchBtn_;
  toolkit::List page_;
  std::string statusMsg_;
  bool statusErr_ = false;
  std::string locationHint_;
  bool fieldsSetUp_ = false;
  StagedWork<Staged> work_;  // pairing, fetching locations and unpairing, one at a time
};

}  // namespace qb::hardware
