/*
 * Drives the label screen through clicks against a scripted backend to check how batches are
 * listed, created and refused. The tests read results from the panel's state, the recorded request
 * bodies and the print_jobs table. Settle follows a Print click before the outcome is checked.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/ui/panels/print/label/label_panel.h"
#include "internal/ui/panels/print/label/testing/label_screen.h"

namespace qb::print_panels {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class LabelBatchesScreenTest : public testing::LabelCatalogueTest {
 protected:
  static constexpr const char* kCreatePath = "/v1/api/brenk/batches/create/";

  // A printer, and a priced product picked with the "New Batch" pill on.
  void PickHoneyForANewBatch() {
  AddLabelPrinter("P1", "Shelf", "label");
  StoreProducts({ProductJson(1, "Honey", R"(,"price":"1250")")});
  Open();
  Pick("honey", "Honey");
  Click("New Batch");
  }

  // Keeps only requests to the create path, in recorded order, so the size of the result is the
  // number of drafts asked for.
  std::vector<std::string> CreateBodies() const {
    std::vector<std::string> bodies;
    for (const auto& request : backend_->Requests()) {
      if (request.path == kCreatePath) bodies.push_back(request.body);
    }
    return bodies;
  }
};

// Covers the listing order, the note under each mode, and what is cleared when the item changes.
TEST_F(LabelBatchesScreenTest, ThePickedItemsBatchesListByExpiryAndTheNoteFollowsTheMode) {
  StoreProducts({ProductJson(1, "Honey"), ProductJson(2, "Tea")});
  // Stored out of expiry order, so the expected list shows real sorting: dated batches first, the
  // undated one last. GONE has the earliest date but is depleted, so it must not appear.
  StoreBatches({BatchJson("LATE", 1, R"(,"expiry_date":"2027-03-01")"), BatchJson("UNDATED", 1),
                BatchJson("EARLY", 1, R"(,"expiry_date":"2026-12-01")"),
                BatchJson("GONE", 1, R"(,"status":"depleted","expiry_date":"2026-01-01")")});
  Open();
  Pick("honey", "Honey");
  EXPECT_TRUE(Shows("BATCH"));
  EXPECT_TRUE(Shows("No batch will be printed on the label."));
  EXPECT_THAT(Panel().batchDropdown().Items,
              ElementsAre("EARLY (exp: 2026-12-01)", "LATE (exp: 2027-03-01)", "UNDATED"));
  EXPECT_EQ(Panel().batchDropdown().Selected, 0);

  Click("Existing Batch");
  EXPECT_TRUE(Shows("EARLY (exp: 2026-12-01)")) << "the dropdown shows the first batch";
  Click("New Batch");
  EXPECT_TRUE(Shows("A new batch will be created automatically when you print."));
  EXPECT_EQ(Panel().form().batchNumber, "EARLY") << "until the print makes one, the first batch stands in";

  Click("Change");
  EXPECT_TRUE(Panel().batchDropdown().Items.empty());
  // The stored batches belong to product 1, so Tea, product 2, has none to offer.
  Pick("tea", "Tea");
  Click("Existing Batch");
  EXPECT_TRUE(Shows("No batches available for this item. Switch to \"New Batch\" to create one on print."));
  EXPECT_EQ(Panel().form().batchNumber, "");
}

TEST_F(LabelBatchesScreenTest, EachPrintOfANewBatchMakesADraftBatchAndPrintsIt) {
  PickHoneyForANewBatch();
  // One reply for each print. The second leaves out the product fields, yet its job must still
  // carry p-1, so the item cannot come from the reply.
  backend_->Script("POST", kCreatePath,
                   {connect::testing::Json(201, R"({"id":"d-1","batch_number":"E-270305-0000","batch_type":"adhoc",)"
                                                R"("product_id":1,"product_name":"Honey","current_quantity":"0",)"
                                                R"("status":"draft","updated_at":"2027-03-05"})"),
                    connect::testing::Json(201, R"({"id":"d-2","batch_number":"E-270305-0001","batch_type":"adhoc",)"
                                                R"("current_quantity":"0","status":"draft","updated_at":"2027-03-05"})")});
  Click("Print");
  Settle();
  EXPECT_EQ(Panel().statusMsg(), "Printing 1 label...");
  EXPECT_THAT(Panel().batchDropdown().Items, ElementsAre("E-270305-0000")) << "the new batch is the only one";
  // A whole second is a multiple of 10000 ns and leaves the number's suffix alone; the extra
  // nanosecond turns 0000 into 0001.
  Wall().Advance(1s + 1ns);
  Click("Print");
  Settle();

  const std::vector<std::string> bodies = CreateBodies();
  ASSERT_EQ(bodies.size(), 2u);
  // A product goes out by public ID alone, with no material ID and no expiry date.
  EXPECT_THAT(bodies[0], AllOf(HasSubstr(R"("batch_number":"E-270305-0000")"), HasSubstr(R"("batch_type":"adhoc")"),
                               HasSubstr(R"("product_public_id":"p-1")"), Not(HasSubstr("material_id")),
                               Not(HasSubstr("expiry_date"))));
  EXPECT_THAT(bodies[1], HasSubstr(R"("batch_number":"E-270305-0001")"));
  // Each job must name its own draft, not the first one again; rowid settles the order if two
  // creation times are equal.
  EXPECT_EQ(Column("SELECT batch_id || ' ' || item_public_id FROM print_jobs ORDER BY created_at, rowid"),
            (std::vector<std::string>{"d-1 p-1", "d-2 p-1"}));
}

// The backend's reason must reach the status line, and the print must end before a job is stored.
TEST_F(LabelBatchesScreenTest, ARefusedDraftBatchStopsThePrint) {
  PickHoneyForANewBatch();
  backend_->Script("POST", kCreatePath, {connect::testing::Json(400, R"({"message":"product is archived"})")});
  Click("Print");
  Settle();
  // The prefix and the backend's message are matched separately, leaving the text between them
  // open.
  EXPECT_THAT(Panel().statusMsg(), HasSubstr("Failed to create batch: create draft batch: "));
  EXPECT_THAT(Panel().statusMsg(), HasSubstr("product is archived"));
  EXPECT_TRUE(Panel().statusErr());
  // An empty table shows that no job was queued without its batch.
  EXPECT_TRUE(Column("SELECT id FROM print_jobs").empty());
}

}  // namespace
}  // namespace qb::print_panels
