// The Print Label screen following its jobs to the end through a real CUPS
// scheduler (the one CUPS_SERVER names; tools/test.sh starts a private one),
// the real label spooler and the real bus. Without a reachable scheduler
// these tests fail; QB_SKIP_CUPS=1 skips them.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "internal/events/in_memory_bus.h"
#include "internal/modules/print/drivers/testing/cups_scheduler.h"
#include "internal/process/runner.h"
#include "internal/ui/panels/print/label/testing/label_screen.h"

namespace qb::print_panels {
namespace {

using namespace std::chrono_literals;

// The scheduler's administration tools, which live in sbin.
std::string adminTool(const std::string& name) {
  std::string path = "/usr/sbin/" + name;
  return ::access(path.c_str(), X_OK) == 0 ? path : name;
}

bool tool(const std::string& program, std::vector<std::string> args) {
  auto ran = process::Run(Context::Background(), {program, std::move(args), {"LC_ALL=C"}});
  return ran && ran->Success();
}

class LabelPanelCUPSTest : public testing::LabelScreenTest {
 protected:
  void SetUp() override {
    if (!scheduler_.Use()) return;
    LabelScreenTest::SetUp();
    env_.Set("CUPS_SERVER", scheduler_.Server());
    static std::atomic<int> next{0};
    queue_ = fmt::format("qbl-{}-{}", ::getpid(), next++);
    ASSERT_TRUE(tool(adminTool("lpadmin"), {"-p", queue_, "-E", "-v", "file:///dev/null", "-m", "raw"}));
  }
  void TearDown() override {
    LabelScreenTest::TearDown();
    if (!queue_.empty()) tool(adminTool("lpadmin"), {"-x", queue_});
  }

  // The real bus and a started spooler; `maxRetries` attempts before a job fails.
  void StartPrinting(int maxRetries = 0) {
    UseBus(events::NewInMemoryBus(2, 100, logging::Discard()), {.Workers = 1, .MaxRetries = maxRetries});
    ASSERT_TRUE(bus_->Start());
    ASSERT_TRUE(spooler_->Start(Context::Background()));
  }
  // Types a label, sets the copies and prints it.
  void PrintLabel(int copies) {
    Make();
    Settle();
    Type("Product Name", "Honey");
    Type("Price", "5");
    for (int i = 1; i < copies; ++i) ClickStepper("Copies:", "+");
    Click("Print");
    Settle();
  }
  // Draws frames until the status line reads `text`, for at most 10 s.
  bool StatusBecomes(const std::string& text) {
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
      Frame();
      if (Panel().statusMsg() == text) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  print::testing::CUPSScheduler scheduler_;
  std::string queue_;
};

TEST_F(LabelPanelCUPSTest, TheStatusLineFollowsAPrintToTheQueue) {
  AddLabelPrinter("P1", "Shelf", "label", 60, 40, 203, queue_);
  StartPrinting();
  for (int copies : {3, 1}) {
    SCOPED_TRACE(copies);
    Wall().Advance(1s);
    PrintLabel(copies);
    const std::string noun = copies == 1 ? "label" : "labels";
    EXPECT_TRUE(Panel().statusMsg() == fmt::format("Printing {} {}...", copies, noun) ||
                Panel().statusMsg() == fmt::format("Submitted {} {} to the printer queue", copies, noun))
        << Panel().statusMsg();
    EXPECT_TRUE(StatusBecomes(fmt::format("Submitted {} {} to the printer queue", copies, noun)))
        << Panel().statusMsg();
    EXPECT_FALSE(Panel().statusErr());
  }
}

TEST_F(LabelPanelCUPSTest, AQueueThatTakesNoJobsRetriesAndAMissingOneFails) {
  ASSERT_TRUE(tool(adminTool("cupsdisable"), {queue_}));
  ASSERT_TRUE(tool(adminTool("cupsreject"), {queue_}));
  AddLabelPrinter("P1", "Shelf", "label", 60, 40, 203, queue_);
  StartPrinting();
  PrintLabel(1);
  EXPECT_TRUE(StatusBecomes("Retrying (attempt 1)...")) << Panel().statusMsg();
  EXPECT_FALSE(Panel().statusErr());
  spooler_->Stop();

  Exec("UPDATE printers SET address = ? WHERE id = 'P1'", queue_ + "-gone");
  StartPrinting(1);
  Wall().Advance(1s);
  PrintLabel(1);
  for (auto until = std::chrono::steady_clock::now() + 10s;
       !Panel().statusErr() && std::chrono::steady_clock::now() < until;) {
    Frame();
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(Panel().statusErr());
  EXPECT_TRUE(Panel().statusMsg().starts_with("Print failed: lp failed")) << Panel().statusMsg();
}

}  // namespace
}  // namespace qb::print_panels
