/*
 * Implements a grid of cells with fixed top rows and left columns, keeping column widths and row
 * heights in two vectors whose sizes are the column and row counts. The shape setters clamp the
 * fixed counts, current cell and LeftCol to those sizes, refresh the horizontal bar (value =
 * LeftCol minus fixed columns) and repaint. paintEvent has PaintRow draw each exposed row through
 * the virtual DrawCell into a pixmap shared by all grids, counted by their constructors and
 * destructors, then copies runs of drawn cells to the screen. Clicks on data cells go through
 * MoveCurrent, which asks SelectCell before SetCurrentCell.
 */
#include "TCellGrid.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <algorithm>

#include "TdcInplaceEdit.h"

namespace {

// The off-screen pixmap every grid draws its cells into. It lives as long as some grid does.
struct TSharedPixmap {
  QPixmap* Pixmap = nullptr;
  // The number of live grids; the constructor creates the pixmap when this goes from 0 to 1, the
  // destructor frees it when it returns to 0.
  int Users = 0;
};

TSharedPixmap& Shared() {
  // A single instance for the whole process, built on first call.
  static TSharedPixmap shared;
  return shared;
}

// The shared pixmap, at least `size` (device-independent) at ratio `ratio`.
QPixmap& SharedPixmap(const QSize& size, qreal ratio) {
  TSharedPixmap& shared = Shared();
  const QSize needed = size * ratio;
  QPixmap*& pixmap = shared.Pixmap;
  // The pixmap is replaced when it is missing, too small in either device-pixel dimension, or at
  // another ratio. Example: 300x20 at ratio 2 needs 600x40; an existing 800x30 at ratio 2 is too
  // short, so the new one is 600x40 expanded to 800x40.
  if (!pixmap || pixmap->width() < needed.width() || pixmap->height() < needed.height() ||
      pixmap->devicePixelRatio() != ratio) {
    QSize grown = needed;
    // It only grows within the same ratio, so a wide row painted once keeps the pixmap wide for
    // later rows; after a ratio change only the new need counts.
    if (pixmap && pixmap->devicePixelRatio() == ratio) grown = grown.expandedTo(pixmap->size());
    delete pixmap;
    pixmap = new QPixmap(grown);
    pixmap->setDevicePixelRatio(ratio);
  }
  return *pixmap;
}

// Pixels on either side of a column's right edge that still start sizing: a band 7 pixels wide.
constexpr int kSizingMargin = 3;

}  // namespace

TCellGrid::TCellGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  // The first grid makes a 1x1 placeholder; SharedPixmap grows it on the first paint.
  if (Shared().Users++ == 0) Shared().Pixmap = new QPixmap(1, 1);
  // Every pixel of the viewport is painted by the grid: the background need not be cleared
  // first, and Qt may move pixels when rows scroll.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  viewport()->setMouseTracking(true);
  setFrameStyle(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  // This class never scrolls rows, so it turns the vertical bar off.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Horizontal bar units are whole columns: one step and one page both move LeftCol by one column.
  horizontalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setPageStep(1);
  FLineColor = QColor(160, 160, 160);
  FBackgroundColor = palette().color(QPalette::Active, QPalette::Base);
  // The counts are set before the fixed counts because those are clamped to count minus one: with
  // 2 columns and 2 rows, 1 fixed of each is the most allowed.
  SetColCount(2);
  SetRowCount(2);
  SetFixedColCount(1);
  SetFixedRowCount(1);
}

TCellGrid::~TCellGrid() {
  // Nulling the pointer lets SharedPixmapSize report empty and the next first grid start afresh.
  if (--Shared().Users == 0) {
    delete Shared().Pixmap;
    Shared().Pixmap = nullptr;
  }
}

QSize TCellGrid::SharedPixmapSize() {
  const QPixmap* pixmap = Shared().Pixmap;
  return pixmap ? pixmap->size() : QSize();
}

// --- Shape ---

void TCellGrid::SetColCount(int count) {
  // At least one column; fixed columns are capped at count minus one so one column can still
  // scroll. New columns are 64 wide. Shrinking 5 columns to 3 with Col 4 moves the current column
  // to 2, without CurrentCellChanged.
  count = std::max(count, 1);
  FColWidths.resize(static_cast<size_t>(count), 64);
  FFixedCols = std::min(FFixedCols, count - 1);
  FCol = std::clamp(FCol, FFixedCols, count - 1);
  FLeftCol = std::clamp(FLeftCol, FFixedCols, count - 1);
  UpdateHorzScrollBar();
  viewport()->update();
}

void TCellGrid::SetRowCount(int count) {
  count = std::max(count, 1);
  // New rows take the default height; rows do not enter the horizontal scroll range, so the bar is
  // left alone.
  FRowHeights.resize(static_cast<size_t>(count), FDefaultRowHeight);
  FFixedRows = std::min(FFixedRows, count - 1);
  FRow = std::clamp(FRow, FFixedRows, count - 1);
  viewport()->update();
}

void TCellGrid::SetFixedColCount(int count) {
  FFixedCols = std::clamp(count, 0, ColCount() - 1);
  // The current and left columns are raised out of the fixed area.
  FCol = std::max(FCol, FFixedCols);
  FLeftCol = std::max(FLeftCol, FFixedCols);
  UpdateHorzScrollBar();
  viewport()->update();
}

void TCellGrid::SetFixedRowCount(int count) {
  FFixedRows = std::clamp(count, 0, RowCount() - 1);
  FRow = std::max(FRow, FFixedRows);
  viewport()->update();
}

void TCellGrid::SetColWidth(int col, int width) {
  // A negative width is stored as 0; the column still takes its grid line.
  FColWidths[static_cast<size_t>(col)] = std::max(width, 0);
  UpdateHorzScrollBar();
  viewport()->update();
}

void TCellGrid::SetRowHeight(int row, int height) {
  FRowHeights[static_cast<size_t>(row)] = std::max(height, 0);
  viewport()->update();
}

void TCellGrid::SetDefaultRowHeight(int height) {
  FDefaultRowHeight = std::max(height, 1);
  // Fixed rows keep their own heights; only the rows below them are reset.
  for (int r = FFixedRows; r < RowCount(); ++r) FRowHeights[static_cast<size_t>(r)] = height;
  viewport()->update();
}

void TCellGrid::SetGridLines(bool horizontal, bool vertical) {
  FHorzLines = horizontal;
  FVertLines = vertical;
  // Line widths enter every column's pitch, so the scroll range changes with them.
  UpdateHorzScrollBar();
  viewport()->update();
}

void TCellGrid::SetLineColor(const QColor& color) {
  FLineColor = color;
  viewport()->update();
}

void TCellGrid::SetBackgroundColor(const QColor& color) {
  FBackgroundColor = color;
  viewport()->update();
}

void TCellGrid::SetRowSelect(bool value) {
  FRowSelect = value;
  viewport()->update();
}

// --- Current cell and scrolling ---

void TCellGrid::SetLeftCol(int col) {
  // LeftCol stays between the first scrolling column and MaxLeftCol; TopLeftChanged fires only on
  // a real change.
  col = std::clamp(col, FFixedCols, std::max(FFixedCols, MaxLeftCol()));
  if (col == FLeftCol) return;
  FLeftCol = col;
  UpdateHorzScrollBar();
  viewport()->update();
  TopLeftChanged();
}

bool TCellGrid::MoveCurrent(int col, int row) {
  col = std::clamp(col, FFixedCols, ColCount() - 1);
  row = std::clamp(row, FFixedRows, RowCount() - 1);
  // SelectCell may refuse, and then nothing moves; SetCurrentCell clamps again, to the same
  // values.
  if (!SelectCell(col, row)) return false;
  SetCurrentCell(col, row);
  return true;
}

void TCellGrid::SetCurrentCell(int col, int row) {
  col = std::clamp(col, FFixedCols, ColCount() - 1);
  row = std::clamp(row, FFixedRows, RowCount() - 1);
  // No change means no repaint and no CurrentCellChanged.
  if (col == FCol && row == FRow) return;
  const int oldCol = FCol;
  const int oldRow = FRow;
  // The old selection is invalidated before the move and the new one after MakeColVisible, so its
  // rectangle is taken at the new LeftCol.
  if (FRowSelect) {
    InvalidateRow(oldRow);
  } else {
    InvalidateCell(oldCol, oldRow);
  }
  FCol = col;
  FRow = row;
  MakeColVisible(col);
  if (FRowSelect) {
    InvalidateRow(row);
  } else {
    InvalidateCell(col, row);
  }
  if (EditorVisible()) FEditor->setGeometry(CellRect(FCol, FRow));
  CurrentCellChanged(oldCol, oldRow);
}

int TCellGrid::MaxLeftCol() const {
  const int available = viewport()->width() - FixedWidth();
  int used = 0;
  // Adds pitches from the last column leftwards; the column after the first that overflows is the
  // lowest LeftCol still showing the last column whole. Example: 200 pixels free, columns 1-3 each
  // 100 wide plus a line: column 3 uses 101, column 2 reaches 202, so 3 is returned. When all fit,
  // no scrolling is needed.
  for (int c = ColCount() - 1; c >= FFixedCols; --c) {
    used += FColWidths[static_cast<size_t>(c)] + VertLineWidth();
    if (used > available) return std::min(c + 1, ColCount() - 1);
  }
  return FFixedCols;
}

void TCellGrid::MakeColVisible(int col) {
  if (col < FFixedCols) return;
  if (col < FLeftCol) {
    SetLeftCol(col);
    return;
  }
  int left = FLeftCol;
  const int available = viewport()->width() - FixedWidth();
  auto rightOf = [&](int first) {
    int x = 0;
    for (int c = first; c <= col; ++c) x += FColWidths[static_cast<size_t>(c)] + VertLineWidth();
    return x;
  };
  while (left < col && rightOf(left) > available) ++left;
  SetLeftCol(left);
}

void TCellGrid::UpdateHorzScrollBar() {
  // Not blocked: the scroll area shows or hides the bar as its range changes, and the value it
  // reports back is the LeftCol set here.
  QScrollBar* bar = horizontalScrollBar();
  // MaxLeftCol can be below the fixed count when nothing scrolls; the max keeps the range from
  // going negative.
  const int maxLeft = std::max(FFixedCols, MaxLeftCol());
  bar->setRange(0, maxLeft - FFixedCols);
  bar->setValue(FLeftCol - FFixedCols);
}

void TCellGrid::scrollContentsBy(int dx, int dy) {
  (void)dy;  // rows never scroll here; the vertical bar belongs to the derived grid
  // UpdateHorzScrollBar's setValue comes back here with the current LeftCol, where SetLeftCol
  // returns early, so the two do not loop.
  if (dx != 0) SetLeftCol(FFixedCols + horizontalScrollBar()->value());
}

void TCellGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A wider viewport can lower MaxLeftCol; LeftCol is pulled back so no blank space is left after
  // the last column.
  if (FLeftCol > std::max(FFixedCols, MaxLeftCol())) SetLeftCol(MaxLeftCol());
  UpdateHorzScrollBar();
}

// --- Geometry ---

int TCellGrid::FixedWidth() const {
  int x = 0;
  // Each fixed column counts with its line; the scrolling area starts right after this width.
  for (int c = 0; c < FFixedCols; ++c) x += FColWidths[static_cast<size_t>(c)] + VertLineWidth();
  return x;
}

int TCellGrid::FixedHeight() const {
  int y = 0;
  for (int r = 0; r < FFixedRows; ++r) y += FRowHeights[static_cast<size_t>(r)] + HorzLineWidth();
  return y;
}

int TCellGrid::ColLeft(int col) const {
  if (col < 0 || col >= ColCount()) return -1;
  // Only columns scrolled off to the left are -1; columns past the right edge get an x beyond the
  // viewport.
  if (col >= FFixedCols && col < FLeftCol) return -1;
  int x = 0;
  int c = 0;
  // Fixed columns first, then from LeftCol. Example: fixed column 0 of width 20, LeftCol 3: column
  // 5 starts at 21 plus the pitches of columns 3 and 4.
  for (; c < std::min(col, FFixedCols); ++c)
    x += FColWidths[static_cast<size_t>(c)] + VertLineWidth();
  if (col < FFixedCols) return x;
  for (c = FLeftCol; c < col; ++c) x += FColWidths[static_cast<size_t>(c)] + VertLineWidth();
  return x;
}

int TCellGrid::RowTop(int row) const {
  if (row < 0 || row >= RowCount()) return -1;
  int y = 0;
  // Rows do not scroll, so every row's top counts from row 0, even below the viewport.
  for (int r = 0; r < row; ++r) y += FRowHeights[static_cast<size_t>(r)] + HorzLineWidth();
  return y;
}

QRect TCellGrid::CellRect(int col, int row) const {
  const int x = ColLeft(col);
  const int y = RowTop(row);
  if (x < 0 || y < 0) return {};
  return QRect(x, y, FColWidths[static_cast<size_t>(col)], FRowHeights[static_cast<size_t>(row)]);
}

bool TCellGrid::CellAt(const QPoint& pos, int& col, int& row) const {
  col = -1;
  row = -1;
  // Pitches include the line, so a click on a row's lower line or a column's right line belongs to
  // that cell.
  for (int r = 0, y = 0; r < RowCount(); ++r) {
    const int pitch = FRowHeights[static_cast<size_t>(r)] + HorzLineWidth();
    if (pos.y() >= y && pos.y() < y + pitch) {
      row = r;
      break;
    }
    y += pitch;
  }
  for (int c = 0; c < ColCount(); ++c) {
    const int x = ColLeft(c);
    if (x < 0) continue;
    if (pos.x() >= x && pos.x() < x + FColWidths[static_cast<size_t>(c)] + VertLineWidth()) {
      col = c;
      break;
    }
  }
  return col >= 0 && row >= 0;
}

int TCellGrid::VisibleDataRows() const {
  const int pitch = FDefaultRowHeight + HorzLineWidth();
  // Counts with the default height, not each row's: a 200-pixel viewport under one fixed row of 19
  // pixels, pitch 19, gives 181 / 19 = 9 rows.
  return std::max(0, (viewport()->height() - FixedHeight()) / pitch);
}

bool TCellGrid::FocusWithin() const {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == this || isAncestorOf(focus));
}

TGridDrawState TCellGrid::CellState(int col, int row) const {
  // Fixed cells only ever get CellFixed, never selection or focus.
  if (col < FFixedCols || row < FFixedRows) return CellFixed;
  TGridDrawState state = 0;
  // With RowSelect every cell of the current row is selected, but only the current cell is
  // focused, and only while the focus is within the grid.
  if (row == FRow && (FRowSelect || col == FCol)) state |= CellSelected;
  if (row == FRow && col == FCol && FocusWithin()) state |= CellFocused;
  return state;
}

// --- Repainting ---

void TCellGrid::InvalidateCell(int col, int row) {
  const QRect rect = CellRect(col, row);
  if (!rect.isEmpty()) viewport()->update(rect);
}

void TCellGrid::InvalidateRow(int row) {
  const int y = RowTop(row);
  // The strip covers the whole viewport width and excludes the line below the row.
  if (y >= 0) viewport()->update(0, y, viewport()->width(), FRowHeights[static_cast<size_t>(row)]);
}

void TCellGrid::InvalidateCol(int col) {
  const int x = ColLeft(col);
  if (x >= 0) viewport()->update(x, 0, FColWidths[static_cast<size_t>(col)], viewport()->height());
}

void TCellGrid::paintEvent(QPaintEvent* event) {
  QPainter screen(viewport());
  const QRegion region = event->region();
  const QRect bounds = region.boundingRect();
  const int hl = HorzLineWidth();
  const int vl = VertLineWidth();

  // The columns on screen, in order: the fixed ones, then the scrolled ones from LeftCol.
  std::vector<int> cols;
  for (int c = 0; c < FFixedCols; ++c) cols.push_back(c);
  // Same order as ColLeft, so x positions add up in this list.
  for (int c = FLeftCol; c < ColCount(); ++c) cols.push_back(c);
  int cellsRight = 0;
  // This sum also counts columns past the right edge, so the strip width is capped by the
  // viewport.
  for (int c : cols) cellsRight += FColWidths[static_cast<size_t>(c)] + vl;

  // The rows the region touches, each drawn as a strip into the shared pixmap with one painter
  // for the whole event, then copied to the screen a run of cells at a time.
  const int stripWidth = std::min(cellsRight, viewport()->width());
  int stripHeight = 0;
  for (int r = 0, y = 0; r < RowCount() && y <= bounds.bottom(); ++r) {
    const int pitch = FRowHeights[static_cast<size_t>(r)] + hl;
    // The strip needs only the tallest exposed row's pitch, since each row is drawn and copied
    // before the next.
    if (y + pitch > bounds.top()) stripHeight = std::max(stripHeight, pitch);
    y += pitch;
  }
  if (stripWidth > 0 && stripHeight > 0) {
    const qreal ratio = viewport()->devicePixelRatioF();
    QPixmap& pixmap = SharedPixmap(QSize(stripWidth, stripHeight), ratio);
    QPainter strip(&pixmap);
    int y = 0;
    for (int r = 0; r < RowCount(); ++r) {
      const int h = FRowHeights[static_cast<size_t>(r)];
      if (y > bounds.bottom()) break;
      if (y + h + hl > bounds.top()) PaintRow(screen, strip, pixmap, cols, r, y, region);
      y += h + hl;
    }
  }

  // Right of the last column and below the last row: the background.
  const int cellsBottom = FixedHeight() + [&] {
    int h = 0;
    for (int r = FFixedRows; r < RowCount(); ++r) h += FRowHeights[static_cast<size_t>(r)] + hl;
    return h;
  }();
  // Everything exposed outside the cell area gets the background; the clip keeps the fill off the
  // cells.
  const QRegion outside = region.subtracted(QRegion(0, 0, cellsRight, cellsBottom));
  if (!outside.isEmpty()) {
    screen.setClipRegion(outside);
    screen.fillRect(bounds, FBackgroundColor);
  }
}

void TCellGrid::PaintRow(QPainter& screen, QPainter& strip, const QPixmap& pixmap,
                         const std::vector<int>& cols, int row, int y, const QRegion& region) {
  const int h = FRowHeights[static_cast<size_t>(row)];
  const int hl = HorzLineWidth();
  const int vl = VertLineWidth();
  const qreal ratio = pixmap.devicePixelRatio();
  // The shared pixmap may be wider than this grid needs, because another grid grew it.
  const int stripWidth = static_cast<int>(pixmap.width() / ratio);
  const int right = region.boundingRect().right();
  // The strip's painter works in viewport coordinates: the row's top is the strip's top.
  strip.setTransform(QTransform::fromTranslate(0, -y));
  int runLeft = -1;
  // Copies strip columns [runLeft, runRight) to the screen at the same x, capped at the strip
  // width, in device pixels. At ratio 2, a run 10..50 of a row 18 high with a 1-pixel line reads
  // source (20, 0, 80, 38).
  auto copyRun = [&](int runRight) {
    const int left = std::min(runLeft, stripWidth);
    const int width = std::min(runRight, stripWidth) - left;
    if (width > 0)
      screen.drawPixmap(QPointF(left, y), pixmap,
                        QRectF(left * ratio, 0, width * ratio, (h + hl) * ratio));
    runLeft = -1;
  };
  int x = 0;
  for (int c : cols) {
    const int w = FColWidths[static_cast<size_t>(c)];
    // Columns past the exposed area's right edge are not visited.
    if (x > right) break;
    if (region.intersects(QRect(x, y, w + vl, h + hl))) {
      const QRect rect(x, y, w, h);
      bool drawn = true;
      // A zero-sized cell is not drawn but counts as drawn, so its lines go into the strip.
      if (!rect.isEmpty()) {
        // Each cell starts from a fresh state, clipped to itself.
        strip.save();
        strip.setClipRect(rect);
        drawn = DrawCell(strip, c, row, rect, CellState(c, row));
        strip.restore();
      }
      // A declined cell is never copied, so its lines are drawn on the screen directly.
      QPainter& lines = drawn ? strip : screen;
      if (vl) lines.fillRect(QRect(x + w, y, vl, h + hl), FLineColor);
      if (hl) lines.fillRect(QRect(x, y + h, w, hl), FLineColor);
      // Consecutive drawn cells share one copy; a declined or unexposed cell ends the run.
      if (drawn) {
        if (runLeft < 0) runLeft = x;
      } else if (runLeft >= 0) {
        copyRun(x);
      }
    } else if (runLeft >= 0) {
      copyRun(x);
    }
    x += w + vl;
  }
  if (runLeft >= 0) copyRun(x);
}

// --- In-place editor ---

bool TCellGrid::EditorVisible() const {
  return FEditor && FEditor->isVisible();
}

void TCellGrid::ShowEditor() {
  if (!CanEditShow()) return;
  const QRect rect = CellRect(FCol, FRow);
  if (rect.isEmpty()) return;
  if (!FEditor) FEditor = new TdcInplaceEdit(this);
  FEditor->setFont(font());
  FEditor->setGeometry(rect);
  // The text is loaded only when the editor appears; calling this while it is shown only moves and
  // refocuses it, keeping the user's edits.
  if (!FEditor->isVisible()) {
    FEditor->setText(GetEditText(FCol, FRow));
    FEditor->setModified(false);
    FEditor->selectAll();
  }
  FEditor->show();
  FEditor->setFocus();
}

void TCellGrid::HideEditor() {
  if (!EditorVisible()) return;
  // The grid takes the focus first, so hiding the focused editor does not send the focus to
  // another widget.
  if (FEditor->hasFocus()) setFocus();
  FEditor->hide();
  InvalidateCell(FCol, FRow);
}

// --- Column sizing and moving ---

int TCellGrid::SizingColumnAt(int x) const {
  for (int c = 0; c < ColCount(); ++c) {
    const int left = ColLeft(c);
    if (left < 0) continue;
    const int edge = left + FColWidths[static_cast<size_t>(c)];
    // Earlier columns are checked first: when two edges lie within the margin of x, the left one
    // wins.
    if (std::abs(x - edge) <= kSizingMargin) return c;
  }
  return -1;
}

void TCellGrid::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (event->button() != Qt::LeftButton) return;
  // Drags start only in the fixed rows while ColumnDragging is on; sizing an edge wins over
  // moving, and fixed columns cannot be moved.
  if (FColumnDragging && pos.y() < FixedHeight()) {
    const int sizing = SizingColumnAt(pos.x());
    int col, row;
    if (sizing >= 0) {
      FDrag = TDrag::Size;
      FDragCol = sizing;
      FDragStartX = pos.x();
      FDragStartWidth = FColWidths[static_cast<size_t>(sizing)];
      return;
    }
    if (CellAt(pos, col, row) && col >= FFixedCols) {
      FDrag = TDrag::Move;
      FDragCol = col;
      FDragStartX = pos.x();
      return;
    }
  }
  int col, row;
  // Fixed cells do not take the current cell; MoveCurrent may still be refused by SelectCell.
  if (CellAt(pos, col, row) && col >= FFixedCols && row >= FFixedRows) MoveCurrent(col, row);
}

void TCellGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (FDrag == TDrag::Size) {
    // Width follows the mouse from where the drag began: start width 64 at x 100 and mouse at 80
    // gives 44, never below 1. ColWidthsChanged waits for the release.
    SetColWidth(FDragCol, std::max(1, FDragStartWidth + pos.x() - FDragStartX));
    return;
  }
  if (FDrag == TDrag::None && FColumnDragging) {
    const bool sizing = pos.y() < FixedHeight() && SizingColumnAt(pos.x()) >= 0;
    // Hover cursors need the mouse tracking the constructor turned on.
    viewport()->setCursor(sizing ? Qt::SplitHCursor : Qt::ArrowCursor);
  }
}

void TCellGrid::mouseReleaseEvent(QMouseEvent* event) {
  const TDrag drag = FDrag;
  // The drag ends on any release, even when the steps below return early.
  FDrag = TDrag::None;
  if (drag == TDrag::Size) {
    ColWidthsChanged();
    return;
  }
  if (drag != TDrag::Move) return;
  int col, row;
  // Dropping outside the cells, on a fixed column or on the column itself, cancels the move.
  if (!CellAt(event->position().toPoint(), col, row) || col < FFixedCols || col == FDragCol) return;
  const int from = FDragCol;
  const int width = FColWidths[static_cast<size_t>(from)];
  FColWidths.erase(FColWidths.begin() + from);
  // Erase, then insert at the target index: moving 2 to 4 in a,b,c,d,e gives a,b,d,e,c.
  FColWidths.insert(FColWidths.begin() + col, width);
  // The current column stays on the column it was, wherever that went.
  if (FCol == from) {
    FCol = col;
  } else if (from < FCol && col >= FCol) {
    --FCol;
  } else if (from > FCol && col <= FCol) {
    ++FCol;
  }
  viewport()->update();
  ColumnMoved(from, col);
}
