// The data grid's tests: a real table in a temporary directory, a table component and a data
// source on it, and a TdcDBGrid in a shown, active top-level window on the offscreen platform.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "TDataSource.h"
#include "TField.h"
#include "TXbTable.h"
#include "TableTestSupport.h"
#include "TdcDBGrid.h"

namespace xbtest {

class GridTest : public ::testing::Test {
 protected:
  // ITEMS.DBF with `count` records "I001", "I002", ... (DESCRIPT "Item n", QTY n), in the
  // order of tag ITEM. Opened (shared, so that the raw helpers can read the file, unless
  // `exclusive`); the grid is made by MakeGrid.
  void MakeItems(int count, bool exclusive = false) {
    RequireEngine();
    Path = Dir.File("ITEMS.DBF");
    std::vector<std::vector<std::string>> rows;
    // Stored out of key order, so the tag's order is not the record order.
    for (int i = count; i >= 1; --i)
      rows.push_back({Code(i), "Item " + std::to_string(i), std::to_string(i)});
    MakeTable(Path, "ITEM,C,8,0;DESCRIPT,C,30,0;QTY,N,5,0", rows);
    Table.SetTableName(Path);
    Table.SetExclusive(exclusive);
    Table.Open();
    ASSERT_NE(Table.IndexTag("", "ITEM", "ITEM", 0, false, ""), 0);
    Table.SetOrder(Table.TagArea("ITEM"));
    Table.GoTop();
    Source.SetDataSet(&Table);
  }
  static std::string Code(int i) {
    char text[8];
    std::snprintf(text, sizeof text, "I%03d", i);
    return text;
  }

  // A window holding a grid (not yet on the data source) sized to show `rows` whole data rows
  // (the grid's default options unless `options` are given).
  TdcDBGrid& MakeGrid(int rows, TdcGridOptions options = TdcCustomDBGrid::DefaultOptions()) {
    Window = std::make_unique<QWidget>();
    Window->setObjectName("Window");
    Grid = new TdcDBGrid(Window.get());
    Grid->setObjectName("Grid");
    Grid->SetOptions(options);
    Rows = rows;
    return *Grid;
  }
  // Connects the grid, shows the window and waits until it is exposed and active.
  void ShowGrid(int width = 420) {
    Grid->SetDataSource(&Source);
    const int pitch = Grid->DataRowHeight() + (Grid->Options().Contains(dgRowLines) ? 1 : 0);
    const int title = Grid->Options().Contains(dgTitles)
                          ? Grid->TitleRowHeight() + (Grid->Options().Contains(dgRowLines) ? 1 : 0)
                          : 0;
    const int viewportHeight = title + Rows * pitch + pitch / 2;
    Grid->setGeometry(0, 0, width, viewportHeight);
    Window->resize(width + 40, viewportHeight + 100);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    QApplication::setActiveWindow(Window.get());
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    Settle();
    // Room for the horizontal scroll bar when it shows.
    Grid->resize(width, Grid->height() + viewportHeight - Grid->viewport()->height());
    Settle();
    ASSERT_EQ(Grid->VisibleRows(), Rows) << "the window was sized for that many rows";
  }
  // Lets every pending repaint happen.
  static void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  // What the screen shows of the grid now, as the window's pixels.
  QImage Grab() {
    Settle();
    return Window->screen()->grabWindow(Window->winId()).toImage();
  }
  // A pixel near the right edge of a cell (where short texts leave the background).
  QColor CellColor(const QImage& image, int col, int row) {
    const QRect cell = Grid->CellRect(col, row);
    const QPoint p =
        Grid->viewport()->mapTo(Window.get(), QPoint(cell.right() - 2, cell.center().y()));
    return image.pixelColor(p);
  }
  std::string Current() { return Table.FieldByName("ITEM")->AsString(); }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(Grid, static_cast<Qt::Key>(key), mods);
  }

  TempDir Dir;
  std::string Path;
  TXbTable Table;
  TDataSource Source;
  std::unique_ptr<QWidget> Window;  // goes before the source and the table
  TdcDBGrid* Grid = nullptr;
  int Rows = 0;
};

}  // namespace xbtest
