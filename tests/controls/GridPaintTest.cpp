// What the data grid paints and when: OnCalcCellColors per data cell, the colours the main
// window's grids give their rows read back from the screen, bitmap scrolling and the stale rows
// it leaves until OnTopRowChanged repaints, an empty table, a disabled grid.
#include <QLineEdit>

#include "GridTestSupport.h"

namespace {

using xbtest::GridTest;

// Tests the grid's painting through OnCalcCellColors, which MakeStriped hooks to record each call
// in Painted and to colour rows kEven and kOdd by data row, with the highlighted cell in kRed and
// white text. Results are read back both from Painted and from window grabs, where CellColor
// samples a pixel near a cell's right edge. The scroll tests pair recorded calls with
// OnTopRowChanged counts. A one-row scroll moves already painted rows without recalling the event,
// so their stripes stay stale until a handler calls Invalidate. Further tests cover an emptied
// table, a disabled grid, the indicator glyph, text insets and the pixmap shared by all grids.
const QColor kEven("#CDDBEC");
const QColor kOdd("#FFFFF0");
const QColor kRed("#FF0000");

// The options of the main window's list grids: no editing, whole rows selected and shown
// selected without the focus.
TdcGridOptions ListOptions() {
  TdcGridOptions options = TdcCustomDBGrid::DefaultOptions();
  options.Exclude(dgEditing).Include(dgRowSelect).Include(dgAlwaysShowSelection);
  return options;
}

// One OnCalcCellColors call. Row and col are the data-relative PaintRow and PaintCol, so row 0 is
// the first data row and col 0 is ITEM.
struct TPainted {
  int row;
  int col;
  std::string field;
  std::string item;  // the ITEM of the record active while the cell was painted
  bool highlight;
};

// Fixture that adds the striped two-column grid and the list of recorded paint calls.
class GridPaint : public GridTest {
 protected:
  // A grid with ITEM and DESCRIPT columns that records every OnCalcCellColors and colours its
  // rows as the main window's list grids do.
  TdcDBGrid& MakeStriped(int rows, TdcGridOptions options = ListOptions()) {
    TdcDBGrid& grid = MakeGrid(rows, options);
    grid.SetUseTFields(false);
    grid.SetSelected({"ITEM\t8\tItem", "DESCRIPT\t12\tDescription"});
    // The handler reads ITEM while the grid paints, so each recorded item shows which record the
    // grid made active for that row. BufferedRecords guards the read when the table has no
    // records.
    grid.OnCalcCellColors = [this](TdcCustomDBGrid& sender, TField* field, TGridDrawState,
                                   bool highlight, TdcCellFont& font, QColor& brush) {
      Painted.push_back({sender.PaintRow(), sender.PaintCol(), field->FieldName,
                         Table.BufferedRecords() ? Table.FieldByName("ITEM")->AsString() : "",
                         highlight});
      // Even data rows get kEven and odd ones kOdd. A highlighted cell overrides this with a red
      // background and a white font.
      brush = sender.PaintRow() % 2 == 0 ? kEven : kOdd;
      if (highlight) {
        brush = kRed;
        font.Color = Qt::white;
      }
    };
    return grid;
  }
  std::vector<TPainted> Painted;
};

// Four rows over ten records, with the current record moved to I003 (data row 2). A forced repaint
// gives 4*2 = 8 calls in row-major order, each with its row's record active. Only row 2 is
// highlighted, and I003 is active again afterwards.
TEST_F(GridPaint, AFullPaintRaisesTheEventOncePerDataCellWithItsRecordActive) {
  MakeItems(10);
  MakeStriped(4);
  ShowGrid();
  Table.MoveBy(2);
  Settle();
  Painted.clear();
  Grid->viewport()->repaint();
  ASSERT_EQ(Painted.size(), 8u);
  for (int r = 0, i = 0; r < 4; ++r)
    for (int c = 0; c < 2; ++c, ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Painted[i].row, r);
      EXPECT_EQ(Painted[i].col, c);
      EXPECT_EQ(Painted[i].field, c == 0 ? "ITEM" : "DESCRIPT");
      EXPECT_EQ(Painted[i].item, Code(r + 1)) << "the painted row's record is the active one";
      EXPECT_EQ(Painted[i].highlight, r == 2);
    }
  EXPECT_EQ(Current(), "I003") << "the active record is restored after painting";
}

// ListOptions include dgAlwaysShowSelection, so the current row is red even while the line edit
// has the focus. After Next the current record is I002, data row 1 (grid row 2), and the other
// rows keep their stripes.
TEST_F(GridPaint, TheListGridsStripesAndRedCurrentRowOnScreenWithoutTheFocus) {
  MakeItems(10);
  MakeStriped(4);
  auto* other = new QLineEdit(Window.get());
  other->move(0, 300);
  ShowGrid();
  other->setFocus();
  Table.Next();
  const QImage image = Grab();
  const QColor expected[] = {kEven, kRed, kEven, kOdd};
  for (int r = 0; r < 4; ++r)
    for (int c = 1; c <= 2; ++c)
      EXPECT_EQ(CellColor(image, c, r + 1), expected[r]) << r << "," << c;
  // The red row's text is white: nothing in the cell is darker than the red itself.
  const QRect cell = Grid->CellRect(1, 2);
  // Counts pure white pixels in the red row's ITEM cell.
  int white = 0;
  for (int y = cell.top(); y <= cell.bottom(); ++y)
    for (int x = cell.left(); x <= cell.right(); ++x) {
      const QColor c = image.pixelColor(Grid->viewport()->mapTo(Window.get(), QPoint(x, y)));
      // Both the red background and white text have full red, so any darker text colour would fail
      // here.
      EXPECT_EQ(c.red(), 255) << x << "," << y;
      if (c == QColor(Qt::white)) ++white;
    }
  EXPECT_GT(white, 3) << "the text is drawn, in white";
}

// The default options have no row select, so only the current cell (grid column 1, row 1) turns
// red, and only while the grid holds the focus.
TEST_F(GridPaint, OnlyTheCurrentCellIsHighlightedAndOnlyWithTheFocus) {
  MakeItems(5);
  MakeStriped(4, TdcCustomDBGrid::DefaultOptions());
  auto* other = new QLineEdit(Window.get());
  other->move(0, 300);
  ShowGrid();
  Grid->setFocus();
  QImage image = Grab();
  EXPECT_EQ(CellColor(image, 1, 1), kRed);
  EXPECT_EQ(CellColor(image, 2, 1), kEven);
  other->setFocus();
  image = Grab();
  EXPECT_EQ(CellColor(image, 1, 1), kEven) << "no highlight without the focus";
}

// Three Downs from I001 reach the bottom visible row without scrolling; the fourth scrolls by one.
// Only the old and new current rows are painted, and the rest move as a bitmap. I002, painted kOdd
// as data row 1, then sits in data row 0, where a fresh paint would give kEven.
TEST_F(GridPaint, AScrollByOneMovesPaintedRowsThatStayStaleUntilTopRowChangedRepaints) {
  MakeItems(10);
  MakeStriped(4);
  int topRowChanges = 0;
  Grid->OnTopRowChanged = [&](TdcCustomDBGrid&) { ++topRowChanges; };
  ShowGrid();
  for (int i = 0; i < 3; ++i) Key(Qt::Key_Down);
  Settle();
  EXPECT_EQ(topRowChanges, 0) << "moves inside the window scroll nothing";
  Painted.clear();
  Key(Qt::Key_Down);
  EXPECT_EQ(topRowChanges, 1);
  EXPECT_EQ(Current(), "I005");
  // Painted already, before the owner heard of the move: only the old and the new current row.
  std::vector<std::pair<int, std::string>> rows;
  for (const TPainted& p : Painted)
    if (p.col == 0) rows.emplace_back(p.row, p.item);
  EXPECT_EQ(rows, (std::vector<std::pair<int, std::string>>{{2, "I004"}, {3, "I005"}}));
  QImage image = Grab();
  EXPECT_EQ(CellColor(image, 1, 1), kOdd) << "I002 was painted as row 1 and moved up unpainted";
  EXPECT_EQ(CellColor(image, 1, 4), kRed);

  // A handler that calls Invalidate makes the next one-row scroll repaint every row, so the
  // stripes match their new positions again.
  Grid->OnTopRowChanged = [&](TdcCustomDBGrid& sender) {
    ++topRowChanges;
    sender.Invalidate();
  };
  Key(Qt::Key_Down);
  image = Grab();
  // After this Down, I006 is current on the bottom row, and rows 0 to 2 show their proper stripes.
  const QColor expected[] = {kEven, kOdd, kEven, kRed};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(CellColor(image, 1, r + 1), expected[r]) << r;
}

// MoveBy(10) from I001 jumps past the four visible rows. The whole viewport is repainted (8 calls)
// before OnTopRowChanged fires once, and I011 lands on the bottom grid row, 4.
TEST_F(GridPaint, AScrollByMoreThanTheVisibleRowsRepaintsEverythingAndReportsOnce) {
  MakeItems(20);
  MakeStriped(4);
  int topRowChanges = 0;
  Grid->OnTopRowChanged = [&](TdcCustomDBGrid&) { ++topRowChanges; };
  ShowGrid();
  Painted.clear();
  Table.MoveBy(10);
  EXPECT_EQ(topRowChanges, 1);
  EXPECT_EQ(Painted.size(), 8u) << "every data cell, painted before the event";
  EXPECT_EQ(Current(), "I011");
  EXPECT_EQ(Grid->Row(), 4);
}

// Six visible rows; Ctrl+Down moves to I006 on the last of them. The grid is then cut to four and
// a half rows. I006 must stay visible, so the window shifts by two to I003..I006, and that is
// reported once.
TEST_F(GridPaint, ShrinkingBelowTheCurrentRowMovesTheWindowAndReportsIt) {
  MakeItems(10);
  MakeStriped(6);
  int topRowChanges = 0;
  Grid->OnTopRowChanged = [&](TdcCustomDBGrid&) { ++topRowChanges; };
  ShowGrid();
  Key(Qt::Key_Down, Qt::ControlModifier);
  ASSERT_EQ(Current(), "I006");
  // The pitch counts the row line's pixel, as ShowGrid does. The extra half row keeps VisibleRows
  // at exactly four.
  const int pitch = Grid->DataRowHeight() + 1;
  const int wanted = Grid->TitleRowHeight() + 1 + 4 * pitch + pitch / 2;
  // Shrinks the grid by the gap between its viewport height and the wanted one, keeping any scroll
  // bar's share.
  Grid->resize(Grid->width(), Grid->height() - (Grid->viewport()->height() - wanted));
  Settle();
  ASSERT_EQ(Grid->VisibleRows(), 4);
  EXPECT_EQ(topRowChanges, 1);
  EXPECT_EQ(Current(), "I006");
  EXPECT_EQ(Grid->Row(), 4) << "the current record is the bottom row";
  Painted.clear();
  Grid->viewport()->repaint();
  ASSERT_EQ(Painted.size(), 8u);
  EXPECT_EQ(Painted[0].item, "I003");
}

// The table is opened exclusive and then emptied with Zap. The grid keeps the title plus one empty
// data row, and paints only that row's two cells, each with PaintRow 0.
TEST_F(GridPaint, AnEmptiedTableShowsTheTitleAndOneEmptyColouredRow) {
  MakeItems(3, true);
  MakeStriped(4);
  ShowGrid();
  Table.Zap();
  Painted.clear();
  const QImage image = Grab();
  EXPECT_EQ(Grid->RowCount(), 2);
  ASSERT_EQ(Painted.size(), 2u);
  for (const TPainted& p : Painted) EXPECT_EQ(p.row, 0);
  // No text: every pixel of the row's cells is the cell's colour.
  for (int c = 1; c <= 2; ++c) {
    const QRect cell = Grid->CellRect(c, 1);
    const QColor colour = CellColor(image, c, 1);
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) {
        const QPoint p = Grid->viewport()->mapTo(Window.get(), QPoint(x, y));
        // Stops at the first differing pixel rather than reporting every pixel of the cell.
        ASSERT_EQ(image.pixelColor(p), colour) << "text at " << x << "," << y;
      }
  }
}

// Disabling the grid leaves its pixels unchanged, and table moves and posts still repaint it: I003
// is red in grid row 3. Keys and clicks, however, move neither the record nor the focus.
TEST_F(GridPaint, ADisabledGridPaintsAsEnabledFollowsTheTableAndTakesNoInput) {
  MakeItems(10);
  MakeStriped(4);
  ShowGrid();
  // Crops a grab to the viewport, so window areas outside the grid stay out of the comparisons.
  auto cells = [&](const QImage& image) {
    const QRect area = Grid->viewport()->rect();
    return image.copy(QRect(Grid->viewport()->mapTo(Window.get(), area.topLeft()), area.size()));
  };
  const QImage enabled = cells(Grab());
  Grid->setEnabled(false);
  Grid->Invalidate();
  EXPECT_EQ(cells(Grab()), enabled);

  Table.MoveBy(2);
  Table.Edit();
  Table.FieldByName("DESCRIPT")->SetAsString("Changed");
  Table.Post();
  const QImage moved = Grab();
  EXPECT_EQ(CellColor(moved, 1, 3), kRed);
  EXPECT_EQ(CellColor(moved, 1, 1), kEven);
  // The changed description and the moved highlight make the cells differ from the first grab.
  EXPECT_NE(cells(moved), enabled);

  Key(Qt::Key_Down);
  const QRect row4 = Grid->CellRect(1, 4);
  QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, row4.center());
  Settle();
  EXPECT_EQ(Current(), "I003") << "keys and clicks go nowhere";
  EXPECT_FALSE(Grid->hasFocus());
}

// The current row's indicator cell (grid column 0) shows a black glyph whose shape differs between
// browse, edit and insert states; other rows show none. With icYellow the same glyph is drawn in
// yellow, pixel for pixel.
TEST_F(GridPaint, TheIndicatorMarksTheCurrentRecordByState) {
  MakeItems(3);
  MakeStriped(3, TdcCustomDBGrid::DefaultOptions());
  ShowGrid();
  auto glyph = [&](int row) {
    const QRect cell = Grid->CellRect(0, row);
    return Grab().copy(QRect(Grid->viewport()->mapTo(Window.get(), cell.topLeft()), cell.size()));
  };
  auto count = [](const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == colour;
    return n;
  };
  const QImage browse = glyph(1);
  EXPECT_GT(count(browse, Qt::black), 5);
  EXPECT_EQ(count(glyph(2), Qt::black), 0) << "other rows are plain";
  Table.Edit();
  const QImage edit = glyph(1);
  Table.Cancel();
  Table.Insert();
  const QImage insert = glyph(1);
  EXPECT_GT(count(edit, Qt::black), 5);
  EXPECT_GT(count(insert, Qt::black), 5);
  EXPECT_NE(edit, browse);
  EXPECT_NE(insert, browse);
  EXPECT_NE(insert, edit);
  Table.Cancel();
  Grid->SetIndicatorColor(icYellow);
  const QImage yellow = glyph(1);
  EXPECT_EQ(count(yellow, Qt::black), 0);
  EXPECT_EQ(count(yellow, Qt::yellow), count(browse, Qt::black));
}

// The steps run in order from I001 on row 1 with four visible rows. Down climbs to row 4, then
// scrolls the window. Up from I006 goes to row 1 and then scrolls to I002. PageDown from I002 at
// the top moves four records, to I006 on the bottom row, then to I010. PageUp moves back four, to
// I006 on the top row. Each step expects black pixels in exactly that row's indicator cell.
TEST_F(GridPaint, TheIndicatorFollowsScrollsByOneAndByAPage) {
  MakeItems(20);
  MakeStriped(4, TdcCustomDBGrid::DefaultOptions());
  ShowGrid();
  // The rows whose indicator cell shows a glyph, on screen.
  auto marked = [&] {
    const QImage image = Grab();
    std::vector<int> rows;
    for (int row = 1; row <= 4; ++row) {
      const QRect cell = Grid->CellRect(0, row);
      int black = 0;
      for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
          black += image.pixelColor(Grid->viewport()->mapTo(Window.get(), QPoint(x, y))) ==
                   QColor(Qt::black);
      if (black > 0) rows.push_back(row);
    }
    return rows;
  };
  struct TStep {
    int key;
    Qt::KeyboardModifiers mods;
    int times;
    std::string current;
    int row;
  };
  const TStep steps[] = {{Qt::Key_Down, {}, 3, "I004", 4},     {Qt::Key_Down, {}, 2, "I006", 4},
                         {Qt::Key_Up, {}, 3, "I003", 1},       {Qt::Key_Up, {}, 1, "I002", 1},
                         {Qt::Key_PageDown, {}, 1, "I006", 4}, {Qt::Key_PageDown, {}, 1, "I010", 4},
                         {Qt::Key_PageUp, {}, 1, "I006", 1}};
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.current);
    for (int i = 0; i < step.times; ++i) Key(step.key, step.mods);
    ASSERT_EQ(Current(), step.current);
    EXPECT_EQ(Grid->Row(), step.row);
    EXPECT_EQ(marked(), std::vector<int>{step.row});
  }
}

// QTY is numeric and ITEM is character. Text starts 3 pixels in (4 allowing a glyph's side
// bearing), and the number ends 2 to 3 pixels before the right edge. Row 2 is not current, so its
// background is the grid's Color().
TEST_F(GridPaint, TextStartsThreePixelsInAndNumbersEndTwoPixelsBeforeTheEdge) {
  MakeItems(3);
  TdcDBGrid& grid = MakeGrid(3);
  grid.SetUseTFields(false);
  grid.SetSelected({"ITEM\t8\tItem", "QTY\t8\tQty"});
  ShowGrid();
  const QImage image = Grab();
  // The columns of the cell's pixels that differ from its background, for row 2 (not current).
  auto inked = [&](int col) {
    const QRect cell = grid.CellRect(col, 2);
    const QColor background = grid.Color();
    int first = -1, last = -1;
    for (int x = cell.left(); x <= cell.right(); ++x)
      for (int y = cell.top(); y <= cell.bottom(); ++y)
        if (image.pixelColor(grid.viewport()->mapTo(Window.get(), QPoint(x, y))) != background) {
          if (first < 0) first = x - cell.left();
          last = x - cell.left();
        }
    // Returns the first inked offset from the left edge and the gap after the last inked column.
    // In a cell with no ink, first stays -1.
    return std::make_pair(first, cell.width() - 1 - last);
  };
  const auto [itemLeft, itemRight] = inked(1);
  EXPECT_GE(itemLeft, 3);
  EXPECT_LE(itemLeft, 4) << "a letter's side bearing at most";
  const auto [qtyLeft, qtyRight] = inked(2);
  EXPECT_GE(qtyRight, 2);
  EXPECT_LE(qtyRight, 3);
  EXPECT_GT(qtyLeft, itemLeft + 10) << "the number is right-aligned";
}

// With dgNoLimitColSize included, DESCRIPT is only 2 characters wide, far less than its title. The
// title must still start 3 pixels in and end no further than the cell width minus 3.
TEST_F(GridPaint, TitlesStartThreePixelsInAndANarrowedTitleStaysInsideItsCell) {
  MakeItems(3);
  TdcGridOptions options = TdcCustomDBGrid::DefaultOptions();
  options.Include(dgNoLimitColSize);
  TdcDBGrid& grid = MakeGrid(3, options);
  grid.SetUseTFields(false);
  grid.SetSelected({"ITEM\t8\tItem", "DESCRIPT\t2\tA description longer than its column"});
  ShowGrid();
  const QImage image = Grab();
  // The first and last inked columns of title cell `col`, from its left edge.
  auto inked = [&](int col) {
    const QRect cell = grid.CellRect(col, 0);
    const QColor background = grid.TitleColor();
    int first = -1, last = -1;
    for (int x = cell.left(); x <= cell.right(); ++x)
      for (int y = cell.top(); y <= cell.bottom(); ++y)
        if (image.pixelColor(grid.viewport()->mapTo(Window.get(), QPoint(x, y))) != background) {
          if (first < 0) first = x - cell.left();
          last = x - cell.left();
        }
    return std::make_pair(first, last);
  };
  const auto [itemFirst, itemLast] = inked(1);
  EXPECT_GE(itemFirst, 3);
  EXPECT_LE(itemFirst, 4) << "a letter's side bearing at most";
  EXPECT_GT(itemLast, itemFirst + 10) << "the title is written";
  const auto [longFirst, longLast] = inked(2);
  EXPECT_GE(longFirst, 3);
  EXPECT_LE(longLast, grid.CellRect(2, 0).width() - 3) << "cut at the text area's right edge";
}

// TCellGrid holds one pixmap for all grids. It is non-empty from the first grid's construction,
// grows to at least the widest painted cell (300 pixels here), and is empty again only once the
// last grid is gone. The first assertion needs no grid left alive by earlier tests.
TEST(GridPixmap, OnePixmapServesAllGridsAndGoesWithTheLast) {
  ASSERT_TRUE(TCellGrid::SharedPixmapSize().isEmpty());
  auto first = std::make_unique<TdcDBGrid>();
  EXPECT_FALSE(TCellGrid::SharedPixmapSize().isEmpty());
  auto second = std::make_unique<TdcDBGrid>();
  second->SetColWidth(1, 300);
  second->resize(400, 100);
  second->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(second.get()));
  second->viewport()->repaint();
  EXPECT_GE(TCellGrid::SharedPixmapSize().width(), 300) << "grown to the widest cell";
  first.reset();
  EXPECT_FALSE(TCellGrid::SharedPixmapSize().isEmpty());
  second.reset();
  EXPECT_TRUE(TCellGrid::SharedPixmapSize().isEmpty());
}

}  // namespace
