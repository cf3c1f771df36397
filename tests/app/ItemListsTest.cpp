// The list commands over the ledger's real tables.
#include "TItemLists.h"

#include <gtest/gtest.h>

#include "RecordingReport.h"
#include "TLedger.h"
#include "TestSupport.h"

namespace {

// Each test gets a fresh ledger in a temporary directory with three items and two translations, 23
// to A-FEES and 36 to B-GOODS, both listed in code order.
class ItemLists : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> made;
    std::string error;
    ASSERT_TRUE(TLedger::CreateMissingTables(Dir.path(), made, error)) << error;
    L.SetWorkDir(Dir.path());
    ASSERT_TRUE(L.OpenTables());
    for (const char* code : {"A-FEES", "B-GOODS", "C-OTHER"}) AddItem(code);
    // "23" sorts before "36", so TableIn().GoTop() stands on the A-FEES translation that the tests
    // start from.
    AddTranslation("23", "A-FEES");
    AddTranslation("36", "B-GOODS");
  }
  void AddItem(const std::string& code) {
    L.TableOut().AppendBlank();
    L.TableOutITEM_OUT().SetAsString(code);
    L.TableOutTEXT_OUT().SetAsString("text of " + code);
    L.TableOut().Post();
  }
  void AddTranslation(const std::string& in, const std::string& out) {
    L.TableIn().AppendBlank();
    L.TableInITEM_IN().SetAsString(in);
    L.TableInITEM_OUT().SetAsString(out);
    L.TableInTEXT_OUT().SetAsString("text of " + out);
    L.TableIn().Post();
  }

  // Members are built in declaration order: Report must come before L{Report}, and L before Lists,
  // which takes L's tables.
  xbtest::TempDir Dir;
  TRecordingReport Report;
  TLedger L{Report};
  TItemLists Lists{L.TableIn(), L.TableOut(), Report};
};

TEST_F(ItemLists, AddThenSaveOrCancel) {
  ASSERT_TRUE(Lists.Add(TItemList::Items));
  EXPECT_EQ(L.TableOut().State(), dsInsert);
  EXPECT_TRUE(Lists.Cancel(TItemList::Items));
  // Cancelling the insert adds nothing: only the three items of SetUp remain.
  EXPECT_EQ(L.TableOut().RecCount(), 3);

  ASSERT_TRUE(Lists.Add(TItemList::Items));
  L.TableOutITEM_OUT().SetAsString("0-FIRST");
  ASSERT_TRUE(Lists.Save(TItemList::Items));
  EXPECT_EQ(L.TableOut().State(), dsBrowse);
  L.TableOut().GoTop();
  // "0-FIRST" sorts before "A-FEES", so the new item is first in ITEM order.
  EXPECT_EQ(L.TableOutITEM_OUT().AsString(), "0-FIRST");  // listed in code order
  EXPECT_TRUE(Report.Events.empty());
}

TEST_F(ItemLists, AFailedSaveKeepsTheRecordPendingAndSaysWhy) {
  ASSERT_TRUE(Lists.Edit(TItemList::Items));
  // A BeforePost that throws makes the post fail; the record must stay in edit and the message be
  // reported with a "." added.
  L.TableOut().BeforePost = [](TDataSet&) { throw EDatabaseError("Key violation"); };
  EXPECT_FALSE(Lists.Save(TItemList::Items));
  EXPECT_EQ(L.TableOut().State(), dsEdit);
  EXPECT_EQ(Report.Events, (std::vector<std::string>{"error Key violation."}));
}

TEST_F(ItemLists, DelUndelBeepsAndTogglesTheMarkKeepingAPendingPick) {
  L.TableIn().GoTop();  // "23"
  L.TableIn().Edit();
  L.TableInITEM_OUT().SetAsString("C-OTHER");  // a pick not posted yet
  ASSERT_TRUE(Lists.ToggleDeleted(TItemList::Translations));
  EXPECT_TRUE(L.TableIn().Deleted());
  EXPECT_EQ(L.TableInITEM_OUT().AsString(), "C-OTHER");
  ASSERT_TRUE(Lists.ToggleDeleted(TItemList::Translations));
  EXPECT_FALSE(L.TableIn().Deleted());
  EXPECT_EQ(Report.Events, (std::vector<std::string>{"beep", "beep"}));
}

TEST_F(ItemLists, DelUndelOnAnEmptyListBeepsThenReportsIt) {
  // With no translations left, the beep still comes first, then the empty-table message.
  L.TableIn().Zap();
  EXPECT_FALSE(Lists.ToggleDeleted(TItemList::Translations));
  EXPECT_EQ(Report.Events, (std::vector<std::string>{
                               "beep", "error Cannot perform this operation on an empty table."}));
}

TEST_F(ItemLists, PurgeRemovesTheMarkedRecordsOfBothListsAfterPostingAPick) {
  L.TableOut().GoTop();
  L.TableOut().Delete();  // A-FEES marked
  L.TableIn().GoTop();
  L.TableIn().Skip(1);  // "36"
  // The pick on "36" is pending when the purge runs; after it the second remaining translation
  // must hold C-OTHER.
  L.TableIn().Edit();
  L.TableInITEM_OUT().SetAsString("C-OTHER");
  ASSERT_TRUE(Lists.PurgeDeleted());
  EXPECT_EQ(L.TableOut().RecCount(), 2);
  EXPECT_EQ(L.TableOutITEM_OUT().AsString(), "B-GOODS");  // on the first record
  EXPECT_EQ(L.TableIn().RecCount(), 2);
  L.TableIn().Skip(1);
  EXPECT_EQ(L.TableInITEM_OUT().AsString(), "C-OTHER");
}

TEST_F(ItemLists, TheDescriptionIsCopiedOnlyForARealPickInEditState) {
  struct Case {
    const char* name;
    bool edit;
    const char* picked;    // ITEM_OUT the translation record holds
    const char* itemList;  // the item the list stands on
    const char* expected;  // TEXT_OUT after the copy
  } cases[] = {
      {"a pick", true, "C-OTHER", "C-OTHER", "text of C-OTHER"},
      {"another case, trailing blanks", true, "c-other  ", "C-OTHER", "text of C-OTHER"},
      {"the list left elsewhere", true, "C-OTHER", "B-GOODS", "text of A-FEES"},
      {"browse state: no write, no error", false, "A-FEES", "C-OTHER", "text of A-FEES"},
  };
  // Each case restarts on "23", whose stored ITEM_OUT is A-FEES and TEXT_OUT "text of A-FEES", so
  // a case that must not copy expects that text.
  for (const Case& c : cases) {
    L.TableIn().GoTop();  // "23" -> A-FEES
    if (c.edit) {
      L.TableIn().Edit();
      L.TableInITEM_OUT().SetAsString(c.picked);
    }
    L.TableOut().GoTop();
    while (L.TableOutITEM_OUT().AsString() != c.itemList) L.TableOut().Skip(1);
    EXPECT_TRUE(Lists.CopyItemText()) << c.name;
    EXPECT_EQ(L.TableInTEXT_OUT().AsString(), c.expected) << c.name;
    // Cancel drops the pick so the next case starts from the stored record.
    if (c.edit) L.TableIn().Cancel();
  }
  EXPECT_TRUE(Report.Events.empty());
}

}  // namespace
