// TCellGrid: the toolkit layer under the data grid. A rectangle of cells on a scroll area:
// fixed rows on top and fixed columns on the left that never scroll, column widths, row heights,
// a current cell, a selection, horizontal scrolling by whole columns, 1-pixel grid lines, an
// in-place text editor and column sizing and moving by dragging the top row.
//
// Geometry: a cell's rectangle excludes its grid lines; the vertical line of a column lies on
// its right, the horizontal line of a row below it. Rows do not scroll: the grid shows rows 0
// .. RowCount()-1 from the top, and what a row shows is the derived class's business (the data
// grid keeps a window of records). The vertical scroll bar is left to the derived class.
//
// Painting: only the cells the paint event exposes are drawn, a row at a time into one
// off-screen pixmap shared by every grid of the process (created with the first grid, released
// with the last, grown to the widest and tallest row painted) and then copied to the screen. A
// derived class draws a cell in DrawCell, in viewport coordinates.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QPixmap>
#include <QRegion>
#include <vector>

class TdcInplaceEdit;

// What the grid says about a cell it asks to be drawn (a set of these bits).
enum TGridDrawStateItem : unsigned { CellSelected = 1u, CellFocused = 2u, CellFixed = 4u };
using TGridDrawState = unsigned;

class TCellGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TCellGrid(QWidget* parent = nullptr);
  ~TCellGrid() override;

  // --- Shape ---
  int ColCount() const { return static_cast<int>(FColWidths.size()); }
  void SetColCount(int count);
  int RowCount() const { return static_cast<int>(FRowHeights.size()); }
  void SetRowCount(int count);
  int FixedColCount() const { return FFixedCols; }
  void SetFixedColCount(int count);
  int FixedRowCount() const { return FFixedRows; }
  void SetFixedRowCount(int count);
  int ColWidth(int col) const { return FColWidths[col]; }
  void SetColWidth(int col, int width);
  int RowHeight(int row) const { return FRowHeights[row]; }
  void SetRowHeight(int row, int height);
  // The height rows added by SetRowCount get.
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(int height);
  // Grid lines: 1 pixel right of every column, below every row.
  void SetGridLines(bool horizontal, bool vertical);
  int HorzLineWidth() const { return FHorzLines ? 1 : 0; }
  int VertLineWidth() const { return FVertLines ? 1 : 0; }
  QColor LineColor() const { return FLineColor; }
  void SetLineColor(const QColor& color);
  // The colour of the area right of the last column and below the last row.
  QColor BackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(const QColor& color);

  // --- Behaviour switches ---
  bool RowSelect() const { return FRowSelect; }
  void SetRowSelect(bool value);
  // The user may resize (drag a column's right edge) and move (drag a title cell) columns in
  // the fixed rows.
  bool ColumnDragging() const { return FColumnDragging; }
  void SetColumnDragging(bool value) { FColumnDragging = value; }

  // --- Current cell and scrolling ---
  int Col() const { return FCol; }
  int Row() const { return FRow; }
  // The first scrolling column shown after the fixed ones.
  int LeftCol() const { return FLeftCol; }
  void SetLeftCol(int col);
  // Moves the current cell; SelectCell decides whether it may (and may act, as the data grid
  // moves its record set). Returns false when refused.
  bool MoveCurrent(int col, int row);
  // Sets the current cell as it stands, without asking SelectCell (the data grid following its
  // record set). Repaints the old and new selection.
  void SetCurrentCell(int col, int row);

  // --- Geometry, in viewport coordinates ---
  // The rectangle of a cell without its lines; empty when the cell is scrolled out of view.
  QRect CellRect(int col, int row) const;
  // The cell under a point; false outside the cells.
  bool CellAt(const QPoint& pos, int& col, int& row) const;
  // Rows that fit wholly below the fixed rows at the default height.
  int VisibleDataRows() const;
  // The state the grid gives a cell (selection and focus).
  TGridDrawState CellState(int col, int row) const;

  // --- Repainting ---
  void InvalidateCell(int col, int row);
  void InvalidateRow(int row);
  void InvalidateCol(int col);
  void Invalidate() { viewport()->update(); }

  // --- In-place editor ---
  TdcInplaceEdit* InplaceEditor() const { return FEditor; }
  bool EditorVisible() const;
  // Shows the editor over the current cell with GetEditText when CanEditShow allows it, and
  // gives it the focus.
  void ShowEditor();
  // Hides the editor; the grid takes the focus back when the editor had it.
  void HideEditor();
  // True when the focus is on the grid or on a widget inside it (the editor, a custom control).
  bool FocusWithin() const;
  // The shared pixmap's size now (for tests of its lifetime); empty when no grid exists.
  static QSize SharedPixmapSize();

 protected:
  // Draws cell (col, row) into `painter` within `rect` (viewport coordinates; the painter is
  // clipped to the cell). Returns false when the cell was not drawn and must not be copied to
  // the screen (a control covers it).
  virtual bool DrawCell(QPainter& painter, int col, int row, const QRect& rect,
                        TGridDrawState state) = 0;
  // Asked before the current cell moves; false keeps it where it is.
  virtual bool SelectCell(int col, int row) {
    (void)col;
    (void)row;
    return true;
  }
  virtual bool CanEditShow() const { return false; }
  virtual QString GetEditText(int col, int row) const {
    (void)col;
    (void)row;
    return {};
  }
  // A key pressed in the in-place editor, before the editor sees it; true when the grid took
  // it (navigation) or refused it (a change the cell does not accept).
  virtual bool EditorKeyPress(QKeyEvent* event) {
    (void)event;
    return false;
  }
  // The grid, its editor or a control inside it lost the focus (for `reason`); the new focus
  // widget is already QApplication::focusWidget().
  virtual void FocusLeft(Qt::FocusReason reason) { (void)reason; }
  // The user changed the editor's text.
  virtual void EditorTextEdited() {}
  // A column was dragged from `from` to `to`; the grid has moved its width already.
  virtual void ColumnMoved(int from, int to) {
    (void)from;
    (void)to;
  }
  virtual void ColWidthsChanged() {}
  // The scrolled columns changed (LeftCol).
  virtual void TopLeftChanged() {}
  // The current cell changed (by MoveCurrent or SetCurrentCell).
  virtual void CurrentCellChanged(int oldCol, int oldRow) {
    (void)oldCol;
    (void)oldRow;
  }
  // The fixed rows and columns, for hit tests of the scrolling area.
  int FixedWidth() const;
  int FixedHeight() const;
  // Keeps LeftCol so that `col` is wholly visible.
  void MakeColVisible(int col);
  void UpdateHorzScrollBar();

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend class TdcInplaceEdit;
  int ColLeft(int col) const;  // -1 when scrolled out
  int RowTop(int row) const;
  int MaxLeftCol() const;
  // The column whose right edge lies within 3 pixels of x in the fixed rows, or -1.
  int SizingColumnAt(int x) const;
  // Draws the cells of `row` (top at `y`) that `region` touches into the strip painter on
  // `pixmap` and copies each run of drawn cells to the screen; a cell DrawCell declines gets
  // only its grid lines, on the screen.
  void PaintRow(QPainter& screen, QPainter& strip, const QPixmap& pixmap,
                const std::vector<int>& cols, int row, int y, const QRegion& region);

  std::vector<int> FColWidths;
  std::vector<int> FRowHeights;
  int FFixedCols = 0;
  int FFixedRows = 0;
  int FDefaultRowHeight = 18;
  bool FHorzLines = true;
  bool FVertLines = true;
  QColor FLineColor;
  QColor FBackgroundColor;
  bool FRowSelect = false;
  bool FColumnDragging = false;
  int FCol = 0;
  int FRow = 0;
  int FLeftCol = 0;
  TdcInplaceEdit* FEditor = nullptr;
  // Dragging in the fixed rows: a column's width or its place.
  enum class TDrag { None, Size, Move };
  TDrag FDrag = TDrag::None;
  int FDragCol = -1;
  int FDragStartX = 0;
  int FDragStartWidth = 0;
};
