// xbview in the process: its window over a real table, and its start-up when the table cannot
// be shown.
#include "XbView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <fstream>

#include "GuiTestSupport.h"
#include "QtDialogs.h"
#include "ScriptedDialogs.h"
#include "TXbViewWindow.h"
#include "TableTestSupport.h"
#include "TdcDBGrid.h"

namespace {

// Each test gets a fresh FRUIT.DBF in its own temporary directory, with a NAME tag and record 3
// marked deleted.
class XbView : public ::testing::Test {
 protected:
  void SetUp() override {
    xbtest::RequireEngine();
    Path = Dir.File("FRUIT.DBF");
    // Record order pear, apple, fig, kiwi; fig is marked deleted.
    xbtest::MakeTable(Path, "NAME,C,8,0;QTY,N,5,0",
                      {{"pear", "3"}, {"apple", "1"}, {"fig", "4"}, {"kiwi", "2"}});
    TXbTable t;
    t.SetTableName(Path);
    t.SetExclusive(true);
    t.Open();
    // IndexTag returning 0 would mean no tag was made. In NAME order the records run apple (2),
    // fig (3), kiwi (4), pear (1).
    ASSERT_NE(t.IndexTag("", "NAME", "NAME", 0, false, ""), 0);
    // Record 3 is fig.
    t.SetRecNo(3);
    t.Delete();
  }
  // Show activates the window and gives the grid focus so that the key clicks in the tests reach
  // it.
  void Show(TXbViewWindow& w) {
    w.resize(400, 250);  // room for the four records
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.Grid().setFocus();
    QApplication::processEvents();
  }
  std::string Name(TXbViewWindow& w) { return w.Table().FieldByName("NAME")->AsString(); }

  xbtest::TempDir Dir;
  std::string Path;
};

}  // namespace

TEST_F(XbView, ShowsTheTableReadOnlyAndFollowsTheUserInTheCaption) {
  for (bool tagOrder : {false, true}) {
    SCOPED_TRACE(tagOrder ? "tag order" : "record order");
    TXbViewWindow w;
    // The caption numbers are physical record numbers out of all four, with the deleted fig
    // included. In tag order, apple is record 2, and Down moves to fig, record 3.
    w.Open(Path, tagOrder ? "NAME" : "", false);
    Show(w);
    EXPECT_EQ(w.Grid().Columns().size(), 2u) << "one column per field";
    EXPECT_EQ(Name(w), tagOrder ? "apple" : "pear");
    EXPECT_EQ(w.windowTitle(),
              tagOrder ? "FRUIT.DBF - record 2 of 4" : "FRUIT.DBF - record 1 of 4");
    QTest::keyClick(&w.Grid(), Qt::Key_Down);
    EXPECT_EQ(Name(w), tagOrder ? "fig" : "apple");
    EXPECT_EQ(w.windowTitle(),
              tagOrder ? "FRUIT.DBF - record 3 of 4" : "FRUIT.DBF - record 2 of 4");
    // Read-only: no insert, no typing, no delete.
    QTest::keyClick(&w.Grid(), Qt::Key_Insert);
    QTest::keyClicks(&w.Grid(), "zz");
    QTest::keyClick(&w.Grid(), Qt::Key_Delete, Qt::ControlModifier);
    // Insert, typed letters and Ctrl+Delete all leave the table in browse mode on the same record.
    EXPECT_EQ(w.Table().State(), dsBrowse);
    EXPECT_EQ(Name(w), tagOrder ? "fig" : "apple");
  }
  // The file itself is unchanged: four records, with only fig (3) deleted and apple (2) still
  // live.
  EXPECT_EQ(xbtest::RawRecCount(Path), 4);
  EXPECT_TRUE(xbtest::RawDeleted(Path, 3));
  EXPECT_FALSE(xbtest::RawDeleted(Path, 2));
}

TEST_F(XbView, DeletedRecordsHaveTheirOwnColours) {
  TXbViewWindow w;
  w.Open(Path, "", false);
  Show(w);
  QApplication::processEvents();
  // The screenshot covers the whole window, so cell points are mapped from the grid's viewport to
  // window coordinates.
  QImage image = w.screen()->grabWindow(w.winId()).toImage();
  auto background = [&](int dataRow) {
    // Row 0 holds the titles, so data row n is grid row n + 1. The sample is one pixel in from the
    // cell's left edge, at mid-height. In record order, data row 2 is fig.
    QRect cell = w.Grid().CellRect(2, dataRow + 1);  // the QTY column, below the titles
    return image.pixelColor(
        w.Grid().viewport()->mapTo(&w, QPoint(cell.left() + 1, cell.center().y())));
  };
  EXPECT_EQ(background(2), TXbViewWindow::kDeletedBrush) << "fig, marked deleted";
  EXPECT_NE(background(1), TXbViewWindow::kDeletedBrush);
  EXPECT_NE(background(3), TXbViewWindow::kDeletedBrush);
}

TEST_F(XbView, EditingInsertsDeletesAndEditsCells) {
  xbtest::ScriptedDialogs dialogs;
  // The single queued Ok answers the delete confirmation.
  dialogs.answers.push_back(platform::MessageAnswer::Ok);
  {
    TXbViewWindow w;
    // In tag order the first row is apple, which is what Ctrl+Delete removes.
    w.Open(Path, "NAME", true);
    Show(w);
    QTest::keyClick(&w.Grid(), Qt::Key_Delete, Qt::ControlModifier);  // apple
    ASSERT_EQ(dialogs.log, (std::vector<std::string>{"message: Delete record?"}));
    QTest::keyClick(&w.Grid(), Qt::Key_Insert);
    EXPECT_EQ(w.Table().State(), dsInsert);
    // The caption shows the count of 4 records before the new one is posted.
    EXPECT_EQ(w.windowTitle(), "FRUIT.DBF - new record (4 records)");
    QTest::keyClicks(&w.Grid(), "lime");
    QTest::keyClick(&w.Grid(), Qt::Key_Up);  // leaving the row posts it
    EXPECT_EQ(w.Table().State(), dsBrowse);
  }
  EXPECT_TRUE(xbtest::RawDeleted(Path, 2)) << "apple";
  EXPECT_EQ(xbtest::RawRecCount(Path), 5);
  // Lime is appended as record 5, and its NAME is blank-padded to the field width of 8.
  EXPECT_EQ(xbtest::RawField(Path, 5, "NAME"), "lime    ");
}

TEST_F(XbView, ATableThatCannotBeShownIsReportedAndEndsWithStatusOne) {
  // Writing text in place of a header produces a file that exists but cannot be opened as a table.
  std::ofstream(Dir.File("BROKEN.DBF")) << "this is no table";
  struct Case {
    std::vector<std::string> args;
    std::string shown;  // the engine's or the table's message
  };
  const Case cases[] = {
      {{Dir.File("MISSING.DBF")},
       "Table, file or directory does not exist.\nFile: " + Dir.File("MISSING.DBF")},
      {{Dir.File("BROKEN.DBF")}, "Unable to open table: " + Dir.File("BROKEN.DBF")},
      {{Path, "--tag", "NOSUCH"}, "Invalid IndexName value : NOSUCH"},
  };
  platform::QtDialogs qtDialogs;
  // The Qt dialogs are installed so that RunXbView shows real message boxes; the earlier dialogs
  // are put back after the loop.
  platform::Dialogs* previous = platform::SetDialogs(&qtDialogs);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    QString text;
    xbtest::WhenModalShows([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      text = box->text();
      // Accepting the box lets RunXbView continue and return its status.
      box->accept();
    });
    EXPECT_EQ(RunXbView(c.args), 1);
    EXPECT_EQ(text.toStdString(), c.shown);
  }
  platform::SetDialogs(previous);
}

TEST_F(XbView, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::string table, tag, error;
    bool edit, help;
  };
  const Case cases[] = {
      {{"A.DBF"}, "A.DBF", "", "", false, false},
      {{"--edit", "A.DBF", "--tag", "ITEM"}, "A.DBF", "ITEM", "", true, false},
      {{"--help"}, "", "", "", false, true},
      {{}, "", "", "no table named", false, false},
      {{"A.DBF", "--tag"}, "A.DBF", "", "--tag needs a tag name", false, false},
      {{"A.DBF", "B.DBF"}, "A.DBF", "", "one table only", false, false},
      {{"A.DBF", "--sort"}, "A.DBF", "", "unknown option --sort", false, false},
  };
  for (const Case& c : cases) {
    // Options may come before or after the table name, and --tag takes the argument after it. When
    // parsing fails, the fields read so far are kept alongside Error.
    TXbViewOptions o = ParseXbViewArguments(c.args);
    EXPECT_EQ(o.TablePath, c.table);
    EXPECT_EQ(o.Tag, c.tag);
    EXPECT_EQ(o.Error, c.error);
    EXPECT_EQ(o.Edit, c.edit);
    EXPECT_EQ(o.Help, c.help);
  }
  // Help gives status 0, and an argument error gives status 2, unlike the status 1 returned when a
  // table cannot be shown.
  EXPECT_EQ(RunXbView({"--help"}), 0);
  EXPECT_EQ(RunXbView({"A.DBF", "B.DBF"}), 2);
}
