/*
 * Checks when and in what form label texts of products, assets and materials reach their
 * write-back queues, by driving the screen without a display and reading the queue tables. Each
 * test stores a catalogue, picks an item, types and moves a fake clock. Tasks are held until they
 * are run, so a row appears only after both the delay and a run of the tasks.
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
using QueueRows = std::vector<std::string>;

class LabelWritebackScreenTest : public testing::LabelCatalogueTest {
 protected:
  QueueRows ProductQueue() {
    // Joining with a NULL gives NULL in SQLite, so a row such as `p-1||Raw` shows that an empty
    // title is stored as an empty string.
    return Column("SELECT product_public_id || '|' || label_title || '|' || label_description "
                  "FROM label_writeback_queue ORDER BY rowid");
  }
  QueueRows MaterialQueue() {
    return Column("SELECT material_id || '|' || label_title || '|' || label_description "
                  "FROM material_label_writeback_queue ORDER BY rowid");
  }
  QueueRows AssetQueue() {
    return Column("SELECT public_id || '|' || label_title || '|' || label_description "
                  "FROM asset_label_writeback_queue ORDER BY rowid");
  }
  // Lets `wait` pass and runs the write-back it fired.
  void Rest(std::chrono::milliseconds wait) {
    // The clock moves first, so that what falls due is there to be run. No frame is drawn here, so
    // the write-back has to come without one.
    Wall().Advance(wait);
    Tasks().RunAll();
  }
};

TEST_F(LabelWritebackScreenTest, AProductsTextsAreQueuedOnceTheyRestAndTheTitleNamesTheLabel) {
  StoreProducts({ProductJson(1, "Honey", R"(,"label_title":" Wild Honey ","label_description":"Raw")")});
  Open();
  Pick("honey", "Honey");
  EXPECT_EQ(Panel().form().productName, "Wild Honey");
  // Nothing has been typed yet: picking a product with stored texts is enough to queue a row.
  Rest(1s);
  EXPECT_EQ(ProductQueue(), (QueueRows{"p-1|Wild Honey|Raw"})) << "the stored title, trimmed";

  Type("Label Title", "Sweet");
  EXPECT_EQ(Panel().form().productName, "Sweet") << "at once";
  Rest(999ms);
  EXPECT_EQ(ProductQueue().size(), 1u);
  // 999 ms and 1 ms make up the one-second delay, so "Sweet" is queued before the next typing
  // changes the title again.
  Rest(1ms);
  Type("Label Title", "");
  EXPECT_EQ(Panel().form().productName, "Honey") << "an empty title names the label by the product";
  Rest(1s);
  EXPECT_EQ(ProductQueue(), (QueueRows{"p-1|Wild Honey|Raw", "p-1|Sweet|Raw", "p-1||Raw"}));

  Click("Manual");
  Type("Label Title", "Loose");
  // Longer than both write-back delays, of one and two seconds.
  Rest(3s);
  EXPECT_EQ(ProductQueue().size(), 3u) << "Manual labels queue nothing";
  EXPECT_TRUE(AssetQueue().empty());
}

TEST_F(LabelWritebackScreenTest, AnAssetEditIsQueuedTwoSecondsLaterEvenAfterChange) {
  backend_->Script("GET", "/v1/api/brenk/catalog/assets/",
                   {connect::testing::Json(
                       200, connect::testing::Page(
                                {R"({"id":7,"public_id":"a-7","name":"Drill","asset_code":"A-7","description":"",)"
                                 R"("serial_number":"","manufacturer":"","model_name":"","status":"active",)"
                                 R"("condition":"good","updated_at":"2027-01-01"})"},
                                false))});
  ASSERT_TRUE(connect_->AssetSync()->Sync(Context::Background()));
  Open();
  Click("Asset");
  Type("Search Assets", "drill");
  Wall().Advance(kSearchDelay);
  Settle();
  Click("Drill");
  Settle();
  ASSERT_TRUE(Panel().selectedAsset());

  Type("Label Description", "Cordless");
  // Half of the asset delay; a product's texts would be queued by now.
  Rest(1s);
  EXPECT_TRUE(AssetQueue().empty());
  // Drops the pick while the edit is still waiting. The next second completes the two, and the row
  // must still carry a-7 and its text.
  Click("Change");
  EXPECT_FALSE(Panel().selectedAsset());
  Rest(1s);
  EXPECT_EQ(AssetQueue(), (QueueRows{"a-7||Cordless"}));
  // Shows that the edit is not queued a second time.
  Rest(5s);
  EXPECT_EQ(AssetQueue().size(), 1u);
}

TEST_F(LabelWritebackScreenTest, AMaterialsTextsAreQueuedUnderItsIDAndTheTitleNamesTheLabel) {
  StoreMaterials({MaterialJson(12, "Rye flour", R"(,"label_title":" Dark Rye ","label_description":"Stone-ground")")});
  Open();
  SearchIn("Material", "Search Materials", "rye");
  Click("Rye flour");
  Settle();
  ASSERT_TRUE(Panel().selectedMaterial());
  EXPECT_EQ(Panel().form().productName, "Dark Rye");
  Rest(1s);
  // The row starts with the material's numeric ID, not with a public ID as for products and
  // assets.
  EXPECT_EQ(MaterialQueue(), (QueueRows{"12|Dark Rye|Stone-ground"})) << "the stored title, trimmed";

  Type("Label Title", "");
  EXPECT_EQ(Panel().form().productName, "Rye flour") << "an empty title names the label by the material";
  Rest(999ms);
  EXPECT_EQ(MaterialQueue().size(), 1u);
  Rest(1ms);
  EXPECT_EQ(MaterialQueue(), (QueueRows{"12|Dark Rye|Stone-ground", "12||Stone-ground"}));
  // Materials have a table of their own, so the product queue must stay empty.
  EXPECT_TRUE(ProductQueue().empty());
}

}  // namespace
}  // namespace qb::print_panels
