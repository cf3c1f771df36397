// The data grid's columns, widths, titles and row heights over a real table, measured against
// the fonts the grid draws with.
#include <QFontMetrics>
#include <stdexcept>

#include "GridTestSupport.h"

namespace {

using xbtest::GridTest;

// Tests how a TdcDBGrid turns its settings and its Selected column strings into columns, widths,
// tab stops and row heights over the GridTest fixture's ITEMS table, and how it empties and
// refills as the table closes and opens. Expected sizes are computed from QFontMetrics of the
// grid's own font and its title font, so the checks hold whatever fonts the platform supplies.
// CharWidth gives the advance of the digit '0' in the grid's font, the unit that a column string's
// width is multiplied by. Settings are made before ShowGrid or SetDataSource, where the layout is
// built and where a bad width throws.
int CharWidth(const QWidget& w) {
  return QFontMetrics(w.font()).horizontalAdvance(QLatin1Char('0'));
}

// Uses a grid with no table. The stored option set is compared as a raw number. Two setters clamp
// their input: SetTitleLines(0) keeps 1, and SetRowHeightPercent(0) gives 100.
TEST(GridSettings, DefaultsAreThoseAWindowExpects) {
  TdcDBGrid grid;
  EXPECT_EQ(grid.Options().ToInt(), 7421u) << "the default option set as stored";
  EXPECT_EQ(grid.KeyOptions(), (TdcKeyOptions{dgAllowDelete, dgAllowInsert}));
  EXPECT_EQ(grid.EditControlOptions(), (TdcEditControlOptions{ecoSearchOwnerForm}));
  EXPECT_TRUE(grid.UseTFields());
  EXPECT_EQ(grid.TitleLines(), 1);
  grid.SetTitleLines(0);
  EXPECT_EQ(grid.TitleLines(), 1) << "values below 1 are ignored";
  grid.SetRowHeightPercent(0);
  EXPECT_EQ(grid.RowHeightPercent(), 100) << "values below 1 become 100";
  EXPECT_EQ(grid.FixedCols(), 0);
  EXPECT_EQ(grid.IndicatorColor(), icBlack);
  EXPECT_FALSE(grid.IniAttributes().Enabled);
  EXPECT_EQ(grid.IniAttributes().Delimiter, ";;");
  EXPECT_TRUE(grid.ShowVertScrollBar());
  EXPECT_TRUE(grid.DefaultDrawing());
}

// Each Selected entry is tab-separated: field name, width in characters, title, and an optional
// flag. With UseTFields off, showing the grid drops entries for fields the table lacks, here NOPE.
// A 'T' flag removes the column's tab stop, while 't' leaves it.
TEST_F(GridTest, ColumnStringsGiveColumnsWidthsAndTabStops) {
  MakeItems(3);
  TdcDBGrid& grid = MakeGrid(3);
  grid.SetUseTFields(false);
  grid.SetSelected({"ITEM\t8\tItem", "NOPE\t5\tGone", "descript\t20\tDescription~of the item\tT",
                    "QTY\t3\tQuantity of items\tt"});
  ShowGrid(600);
  EXPECT_EQ(grid.Selected(),
            (std::vector<std::string>{"ITEM\t8\tItem", "descript\t20\tDescription~of the item\tT",
                                      "QTY\t3\tQuantity of items\tt"}))
      << "the entry for a field the table lacks is gone from the list";
  // All expected widths below are in units of this character width, plus a 4-pixel margin.
  const int cw = CharWidth(grid);
  const QFontMetrics title(grid.TitleFont().Font);
  // A column is as wide as the larger of chars*cw+4 and its widest title line+4. A '~' splits a
  // title into lines that are measured separately. For example, QTY at 3 characters is narrower
  // than "Quantity of items", so its title sets the width.
  struct Case {
    const char* field;
    int width;
    bool tabStop;
  } cases[] = {
      {"ITEM", std::max(8 * cw + 4, title.horizontalAdvance("Item") + 4), true},
      {"DESCRIPT",
       std::max({20 * cw + 4, title.horizontalAdvance("Description") + 4,
                 title.horizontalAdvance("of the item") + 4}),
       false},
      {"QTY", std::max(3 * cw + 4, title.horizontalAdvance("Quantity of items") + 4), true},
  };
  // There are three field columns plus the indicator at grid column 0. Field i is therefore grid
  // column i+1 for ColWidth, while TabStop and Columns() take the field index i.
  ASSERT_EQ(grid.ColCount(), 4);
  EXPECT_EQ(grid.ColWidth(0), 11) << "the indicator column";
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].field);
    // The lowercase "descript" entry is matched and reported as "DESCRIPT".
    EXPECT_EQ(grid.Columns()[i].FieldName(), cases[i].field);
    EXPECT_EQ(grid.ColWidth(i + 1), cases[i].width);
    EXPECT_EQ(grid.TabStop(i), cases[i].tabStop);
  }
  EXPECT_GT(cases[2].width, 3 * cw + 4) << "the title widened the column";
  // Tab skips the read-only column both ways.
  EXPECT_EQ(grid.SelectedIndex(), 0);
  // From ITEM, Tab skips DESCRIPT because of its 'T' flag and lands on QTY at index 2.
  Key(Qt::Key_Tab);
  EXPECT_EQ(grid.SelectedIndex(), 2);
  Key(Qt::Key_Backtab);
  EXPECT_EQ(grid.SelectedIndex(), 0);
}

// With UseTFields on, Selected is applied to the table's TField objects. List position goes to
// Index, the title to DisplayName and the width to DisplayWidth. Fields not named become
// invisible, and "item" matches ITEM regardless of case.
TEST_F(GridTest, SelectedBecomesTheFieldObjectsForEveryControlOnce) {
  MakeItems(3);
  // A second link on the same source. Its events are cleared after attaching, so only what the
  // grid's layout sends is left.
  xbtest::TRecordingLink other;
  other.SetDataSource(&Source);
  other.Events.clear();
  TdcDBGrid& grid = MakeGrid(3);
  grid.SetSelected({"QTY\t4\tQty", "MISSING\t3\tNone", "item\t8\tCode"});
  ShowGrid();
  EXPECT_EQ(other.Events, (std::vector<std::string>{"layout"}))
      << "one layout change reaches the other control";
  TField* qty = Table.FieldByName("QTY");
  TField* item = Table.FieldByName("ITEM");
  TField* descript = Table.FieldByName("DESCRIPT");
  EXPECT_EQ(qty->Index(), 0);
  // The MISSING entry still holds position 1, so ITEM, third in the list, gets Index 2.
  EXPECT_EQ(item->Index(), 2) << "the index counts the entry whose field is missing";
  EXPECT_EQ(qty->DisplayName(), "Qty");
  EXPECT_EQ(item->DisplayName(), "Code");
  EXPECT_EQ(qty->DisplayWidth(), 4);
  EXPECT_FALSE(descript->Visible()) << "a field Selected does not name is hidden";
  ASSERT_EQ(grid.Columns().size(), 2u);
  EXPECT_EQ(grid.Columns()[0].Field(), qty);
  EXPECT_EQ(grid.Columns()[1].Field(), item);
  const int cw = CharWidth(grid);
  const QFontMetrics title(grid.TitleFont().Font);
  // Grid column 1 is QTY: 4 characters against the title "Qty".
  EXPECT_EQ(grid.ColWidth(1), std::max(4 * cw + 4, title.horizontalAdvance("Qty") + 4));
  EXPECT_EQ(grid.Selected().size(), 3u) << "with field objects the list itself stays";
}

// Four visible rows over six records give RowCount 5, the title row plus four data rows. F2 first
// opens the cell editor, so the test can show that closing the table hides it.
TEST_F(GridTest, ClosingTheTableEmptiesTheGridAndOpeningItFillsIt) {
  MakeItems(6);
  TdcDBGrid& grid = MakeGrid(4);
  ShowGrid();
  ASSERT_EQ(grid.Columns().size(), 3u);
  EXPECT_EQ(grid.RowCount(), 5);
  Key(Qt::Key_F2);
  ASSERT_TRUE(grid.EditorVisible());
  Table.Close();
  EXPECT_FALSE(grid.EditorVisible());
  EXPECT_TRUE(grid.Columns().empty());
  EXPECT_EQ(grid.RowCount(), 2) << "the title and one empty row";
  Table.Open();
  EXPECT_EQ(grid.Columns().size(), 3u);
  EXPECT_EQ(grid.RowCount(), 5);
  // After reopening, the current row is the first data row again.
  EXPECT_EQ(grid.Row(), 1);
}

// This runs once with UseTFields off and once with it on. A width with trailing characters ("8x")
// makes SetDataSource throw std::invalid_argument. MakeGrid replaces the window, so each pass
// starts from a fresh grid.
TEST_F(GridTest, AWidthThatIsNotANumberFailsTheLayout) {
  MakeItems(2);
  for (bool useFields : {false, true}) {
    TdcDBGrid& grid = MakeGrid(2);
    grid.SetUseTFields(useFields);
    grid.SetSelected({"ITEM\t8x\tItem"});
    EXPECT_THROW(grid.SetDataSource(&Source), std::invalid_argument) << useFields;
  }
}

// Data row height is (font height + 2, +1 with dgRowLines) * percent / 100 in integer division.
// For example, a 16-pixel font with row lines at 150% gives 19*150/100 = 28. Title height is title
// font height * TitleLines + 4, +1 only without row lines.
TEST_F(GridTest, RowHeightsFollowTheFontsLinesAndPercent) {
  MakeItems(1);
  struct Case {
    bool rowLines;
    int percent;
    int titleLines;
  } cases[] = {{true, 100, 1}, {false, 100, 1}, {true, 150, 2}, {false, 50, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rowLines << " " << c.percent << " " << c.titleLines);
    TdcGridOptions options = TdcCustomDBGrid::DefaultOptions();
    if (!c.rowLines) options.Exclude(dgRowLines);
    TdcDBGrid& grid = MakeGrid(1, options);
    grid.SetRowHeightPercent(c.percent);
    grid.SetTitleLines(c.titleLines);
    const int text = QFontMetrics(grid.font()).height();
    const int titleText = QFontMetrics(grid.TitleFont().Font).height();
    EXPECT_EQ(grid.DataRowHeight(), (text + 2 + (c.rowLines ? 1 : 0)) * c.percent / 100);
    EXPECT_EQ(grid.TitleRowHeight(), titleText * c.titleLines + 4 + (c.rowLines ? 0 : 1));
    // The heights are read before connecting. Grid row 0 (title) and row 1 (first data row) of the
    // built grid must then take those heights.
    grid.SetDataSource(&Source);
    EXPECT_EQ(grid.RowHeight(0), grid.TitleRowHeight());
    EXPECT_EQ(grid.RowHeight(1), grid.DataRowHeight());
  }
}

}  // namespace
