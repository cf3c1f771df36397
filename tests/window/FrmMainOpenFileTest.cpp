// The window given a file without the file dialog (the file named on the command line): it must
// do what "Open file" does with the same file, messages included.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "FrmMainFixture.h"
#include "ScriptedDialogs.h"
#include "TFrmMain.h"
#include "TLedger.h"
#include "TdcDBGrid.h"
#include "TestSupport.h"

namespace {

class FrmMainOpenFileTest : public xbtest::FrmMainFixture {
 protected:
  // The sample export with one amount that is no number.
  std::string DamagedExport() {
    std::string text = xbtest::ReadText(Sample + "summary-of-sales.csv");
    size_t at = text.find("333.20");
    EXPECT_NE(at, std::string::npos);
    text.replace(at, 6, "3x3.20");
    std::string path = Dir.File("damaged.csv");
    xbtest::WriteText(path, text);
    return path;
  }
};

TEST_F(FrmMainOpenFileTest, ImportsTheFileAfterEmptyingTheIncomingTableWithoutAsking) {
  auto window = Open();
  window->OpenFile(Sample + "summary-of-sales.csv");
  EXPECT_EQ(window->Ledger().TableDataIn().RecCount(), 34);
  // A second file replaces the first one's lines; the translated grid gives way to GridIn.
  QTest::mouseClick(window->BtnTranslate, Qt::LeftButton);
  ASSERT_TRUE(window->GridIn->isHidden());
  window->OpenFile(Sample + "summary-of-sales.csv");
  EXPECT_EQ(window->Ledger().TableDataIn().RecCount(), 34);
  EXPECT_FALSE(window->GridIn->isHidden());
  EXPECT_TRUE(window->GridOut->isHidden());
  EXPECT_TRUE(Dialogs.fileDialogs.empty());
}

// The messages of a file the import refuses or reads in part are those of the button.
TEST_F(FrmMainOpenFileTest, ReportsAsOpenFileReports) {
  auto window = Open();
  for (const std::string& file : {Dir.File("missing.csv"), DamagedExport()}) {
    Dialogs.shown.clear();
    Dialogs.fileAnswers.push_back(file);
    QTest::mouseClick(window->BtnOpen, Qt::LeftButton);
    std::vector<xbtest::ScriptedDialogs::Shown> byButton = Dialogs.shown;
    int32_t countByButton = window->Ledger().TableDataIn().RecCount();
    ASSERT_FALSE(byButton.empty()) << file;

    Dialogs.shown.clear();
    window->OpenFile(file);
    ASSERT_EQ(Dialogs.shown.size(), byButton.size()) << file;
    for (size_t i = 0; i < byButton.size(); ++i) {
      EXPECT_EQ(Dialogs.shown[i].icon, byButton[i].icon) << file;
      EXPECT_EQ(Dialogs.shown[i].caption, byButton[i].caption) << file;
      EXPECT_EQ(Dialogs.shown[i].text, byButton[i].text) << file;
    }
    EXPECT_EQ(window->Ledger().TableDataIn().RecCount(), countByButton) << file;
  }
}

TEST_F(FrmMainOpenFileTest, WaitsLikeTheButtonWhileAnEditPanelIsUp) {
  auto window = Open();
  window->OpenFile(Sample + "summary-of-sales.csv");
  window->PageControl1->setCurrentIndex(2);
  QTest::mouseClick(window->BtnAdd, Qt::LeftButton);
  ASSERT_FALSE(window->PanelAddOut->isHidden());
  window->OpenFile(Dir.File("missing.csv"));
  EXPECT_EQ(window->Ledger().TableDataIn().RecCount(), 34);  // not emptied
  EXPECT_TRUE(Dialogs.shown.empty());
  QTest::mouseClick(window->BtnCancelOut, Qt::LeftButton);
}

}  // namespace
