// TdcCustomDBGrid: a cell grid that shows one record set, reached through a data source: one
// row per record of its visible window, one column per chosen field, a title row and an
// indicator column marking the current record. Its owner colours every data cell through
// OnCalcCellColors and learns of a moved window through OnTopRowChanged; keys, clicks and the
// record scroll bar move through and edit the record set.
//
// The record window: the grid's data link buffers as many records as there are wholly visible
// data rows; data row r shows the link's r-th record, and the record set's active record is the
// current row. Painting a row makes its record the active one for the read and restores it.
//
// Enabled is QWidget's: a disabled grid takes no input and no focus, and still paints (in its
// own colours, never the greyed ones) and follows its record set. Invalidate() repaints every
// cell at the next paint cycle.
//
// Errors of the record set raised while the grid moves, edits, inserts or deletes (from
// KeyDown, the mouse, the scroll bar, leaving the grid) are not caught here: they reach the
// caller of the input handling, which for Qt events is the application's one report around
// the event loop.
#pragma once

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TCellGrid.h"
#include "TCellTextPainter.h"
#include "TField.h"
#include "TdcColumn.h"
#include "TdcIniAttributes.h"
#include "TdcSet.h"

class TDataSource;
class TDataSet;
class TdcGridDataLink;

// The drawing and behaviour switches. The order fixes each option's bit (the default set is
// the integer 7421).
enum TdcGridOption {
  dgEditing,
  dgAlwaysShowEditor,
  dgTitles,
  dgIndicator,
  dgColumnResize,
  dgColLines,
  dgRowLines,
  dgTabs,
  dgRowSelect,
  dgAlwaysShowSelection,
  dgConfirmDelete,
  dgCancelOnExit,
  dgWordWrap,
  dgPerfectRowFit,
  dgMultiSelect,
  dgShowFooter,
  dgFooter3DCells,
  dgNoLimitColSize,
  dgTrailingEllipsis,
  dgShowCellHint,
  dgTabExitsOnLastCol
};
using TdcGridOptions = TdcSet<TdcGridOption, dgTabExitsOnLastCol + 1>;

enum TdcKeyOption { dgEnterToTab, dgAllowDelete, dgAllowInsert };
using TdcKeyOptions = TdcSet<TdcKeyOption, dgAllowInsert + 1>;

enum TdcEditControlOption {
  ecoCheckboxSingleClick,
  ecoSearchOwnerForm,
  ecoDisableCustomControls,
  ecoDisableDateTimePicker
};
using TdcEditControlOptions = TdcSet<TdcEditControlOption, ecoDisableDateTimePicker + 1>;

enum TdcIndicatorColor { icBlack, icYellow };

// A font as a cell's text is drawn with it: the face and the text colour.
struct TdcCellFont {
  QFont Font;
  QColor Color;
};

class TdcCustomDBGrid : public TCellGrid {
  Q_OBJECT

 public:
  // Raised for every data cell painted (never for title or indicator cells), with PaintRow and
  // PaintCol set; the handler may change the brush and the font (its colour) the cell is then
  // filled and written with.
  using TCalcCellColorsEvent =
      std::function<void(TdcCustomDBGrid& sender, TField* field, TGridDrawState state,
                         bool highlight, TdcCellFont& aFont, QColor& aBrush)>;
  using TNotifyEvent = std::function<void(TdcCustomDBGrid& sender)>;
  // Raised after a data cell was drawn (the draw-cell event), in viewport coordinates.
  using TDrawCellEvent = std::function<void(TdcCustomDBGrid& sender, const QRect& rect,
                                            TField* field, TGridDrawState state)>;

  static TdcGridOptions DefaultOptions();

  explicit TdcCustomDBGrid(QWidget* parent = nullptr);
  ~TdcCustomDBGrid() override;

  // --- Settings ---
  TDataSource* DataSource() const;
  // Not owned; the source must outlive the grid or be reset first.
  virtual void SetDataSource(TDataSource* source);
  // Column-definition strings: "FIELD\tWIDTH\tTITLE[\tT]".
  const std::vector<std::string>& Selected() const { return FSelected; }
  virtual void SetSelected(const std::vector<std::string>& lines);
  bool UseTFields() const { return FUseTFields; }
  void SetUseTFields(bool value);
  TdcGridOptions Options() const { return FOptions; }
  void SetOptions(TdcGridOptions options);
  TdcKeyOptions KeyOptions() const { return FKeyOptions; }
  void SetKeyOptions(TdcKeyOptions options) { FKeyOptions = options; }
  TdcEditControlOptions EditControlOptions() const { return FEditControlOptions; }
  void SetEditControlOptions(TdcEditControlOptions options) { FEditControlOptions = options; }
  QColor TitleColor() const { return FTitleColor; }
  void SetTitleColor(const QColor& color);
  const TdcCellFont& TitleFont() const { return FTitleFont; }
  void SetTitleFont(const TdcCellFont& font);
  TAlignment TitleAlignment() const { return FTitleAlignment; }
  void SetTitleAlignment(TAlignment value);
  int TitleLines() const { return FTitleLines; }
  void SetTitleLines(int lines);  // below 1: ignored
  bool TitleButtons() const { return FTitleButtons; }
  void SetTitleButtons(bool value) { FTitleButtons = value; }
  // Leftmost data columns that do not scroll (drawn with the title colour and font).
  int FixedCols() const { return FFixedCols; }
  void SetFixedCols(int count);
  TdcIndicatorColor IndicatorColor() const { return FIndicatorColor; }
  void SetIndicatorColor(TdcIndicatorColor value);
  bool ShowHorzScrollBar() const { return FShowHorzScrollBar; }
  void SetShowHorzScrollBar(bool value);
  bool ShowVertScrollBar() const { return FShowVertScrollBar; }
  void SetShowVertScrollBar(bool value);
  int RowHeightPercent() const { return FRowHeightPercent; }
  void SetRowHeightPercent(int percent);  // below 1: 100
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool DefaultDrawing() const { return FDefaultDrawing; }
  void SetDefaultDrawing(bool value);
  bool EditCalculated() const { return FEditCalculated; }
  void SetEditCalculated(bool value);
  // The background of data cells.
  QColor Color() const { return FColor; }
  void SetColor(const QColor& color);
  // The data cells' font is the widget's font(); this is its text colour.
  QColor FontColor() const { return FFontColor; }
  void SetFontColor(const QColor& color);
  TdcIniAttributes& IniAttributes() { return FIniAttributes; }

  // --- State ---
  int PaintRow() const { return FPaintRow; }
  int PaintCol() const { return FPaintCol; }
  const std::vector<TdcColumn>& Columns() const { return FColumns; }
  // Whether data column `dataCol` is a tab stop.
  bool TabStop(int dataCol) const;
  // The data column of the current cell (0 = first after the indicator).
  int SelectedIndex() const;
  TField* SelectedField() const;
  // The custom edit control last placed over the current cell, or none.
  QLineEdit* CurrentCustomControl() const { return FCurrentCustomControl; }
  // Data rows wholly visible (the link's buffer count), at least 1.
  int VisibleRows() const;
  // The height of a data row and of the title row, as computed from the fonts.
  int DataRowHeight() const { return FDataRowHeight; }
  int TitleRowHeight() const { return FTitleRowHeight; }

  // A control over one of the grid's cells (the lookup combo) sets this while it puts the record
  // set into edit state itself, so that the data change this causes does not hide it.
  void SetCustomControlEditing(bool value) { FCustomControlEditing = value; }
  bool CustomControlEditing() const { return FCustomControlEditing; }

  // --- Events ---
  TCalcCellColorsEvent OnCalcCellColors;
  TNotifyEvent OnTopRowChanged;
  TDrawCellEvent OnDrawCell;

  // --- Input ---
  // One key of the grid's keyboard table; true when the grid acted on it (Ctrl+Delete is
  // always taken). Errors of the record set pass through.
  bool KeyDown(int key, Qt::KeyboardModifiers modifiers);
  // Hides the custom edit control, taking the focus back first when it has it.
  void HideCustomControl();

 protected:
  // With UseTFields, on activation: make Selected the field objects' visible set, order,
  // widths and labels (TdcDBGrid does).
  virtual void ApplySelectedToFields() {}
  // The custom edit control of a field (name compared exactly), or none.
  struct TCustomControl {
    std::string FieldName;
    QPointer<QLineEdit> Control;
  };
  std::vector<TCustomControl>& CustomControls() { return FCustomControls; }
  QLineEdit* CustomControlOf(const TField* field) const;
  TDataSet* DataSet() const;
  // Rebuilds columns, widths, tab stops, row heights, rows and the scroll bar.
  void RebuildLayout();

  bool DrawCell(QPainter& painter, int col, int row, const QRect& rect,
                TGridDrawState state) override;
  bool SelectCell(int col, int row) override;
  bool CanEditShow() const override;
  QString GetEditText(int col, int row) const override;
  bool EditorKeyPress(QKeyEvent* event) override;
  void EditorTextEdited() override;
  void ColumnMoved(int from, int to) override;
  void TopLeftChanged() override;
  void CurrentCellChanged(int oldCol, int oldRow) override;

  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void FocusLeft(Qt::FocusReason reason) override;

 private:
  friend class TdcGridDataLink;
  void LinkActiveChanged();
  void LinkEditingChanged();
  void LinkDataSetChanged();
  void LinkDataSetScrolled(int32_t distance);
  void LinkLayoutChanged();
  void LinkRecordChanged(TField* field);
  void LinkUpdateData();

  int TitleOffset() const { return FOptions.Contains(dgTitles) ? 1 : 0; }
  int IndicatorOffset() const { return FOptions.Contains(dgIndicator) ? 1 : 0; }
  void ApplyOptions();
  void ComputeWidths();
  void ComputeRowHeights();
  void UpdateRowCount();
  void UpdateScrollBar();
  void UpdateCurrentRow();
  void TopRowChanged();
  void FocusChanged(QWidget* old, QWidget* now);
  void ExitGrid();
  void ScrollBarAction(int action);
  void ThumbDropped();
  bool CanTakeFocus() const;
  bool EditorModified() const;
  bool CanEditModify();
  void WriteEditorText();
  // Up and Down of the keyboard table; `append` allows the Down-append at the end.
  void MoveUp();
  void MoveDown(bool append);
  void Tab(bool forward);
  bool ShowCustomControl(QLineEdit* control, const QRect& rect, TField* field);

  void DrawTitleCell(QPainter& painter, int col, const QRect& rect);
  void DrawIndicatorCell(QPainter& painter, int row, const QRect& rect);
  bool DrawDataCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state);

  std::unique_ptr<TdcGridDataLink> FDataLink;
  std::vector<std::string> FSelected;
  bool FUseTFields = true;
  TdcGridOptions FOptions;
  TdcKeyOptions FKeyOptions;
  TdcEditControlOptions FEditControlOptions;
  QColor FTitleColor;
  TdcCellFont FTitleFont;
  TAlignment FTitleAlignment = taLeftJustify;
  int FTitleLines = 1;
  bool FTitleButtons = false;
  int FFixedCols = 0;
  TdcIndicatorColor FIndicatorColor = icBlack;
  bool FShowHorzScrollBar = true;
  bool FShowVertScrollBar = true;
  int FRowHeightPercent = 100;
  bool FReadOnly = false;
  bool FDefaultDrawing = true;
  bool FEditCalculated = false;
  QColor FColor;
  QColor FFontColor;
  QColor FHighlightColor;
  QColor FHighlightTextColor;
  TdcIniAttributes FIniAttributes;

  std::vector<TdcColumn> FColumns;
  std::vector<bool> FTabStops;
  TCellTextPainter FCellText;
  int FPaintRow = 0;
  int FPaintCol = 0;
  int FDataRowHeight = 18;
  int FTitleRowHeight = 18;
  std::vector<TCustomControl> FCustomControls;
  QPointer<QLineEdit> FCurrentCustomControl;
  int FCustomLeft = -1;
  int FCustomRight = -1;
  bool FCustomControlEditing = false;
  bool FLayoutDuringActivation = false;
  bool FUpdatingRows = false;
};
