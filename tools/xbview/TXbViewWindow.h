// TXbViewWindow: one table in a data grid. The grid's columns are the table's fields; the
// order is the records' or that of one tag of the production index. Read-only unless opened
// for editing (then the grid inserts with Insert, deletes with Ctrl+Delete after "Delete
// record?", and edits cells). Records marked deleted are drawn in their own colours. The
// caption names the file and the current record's number and the record count, and follows
// the user's moves.
#pragma once

#include <QWidget>
#include <string>

#include "TDataSource.h"
#include "TXbTable.h"

class TdcDBGrid;

class TXbViewWindow : public QWidget {
  Q_OBJECT

 public:
  // The colours of a record marked deleted (not highlighted): background and text.
  static const QColor kDeletedBrush;
  static const QColor kDeletedText;

  explicit TXbViewWindow(QWidget* parent = nullptr);
  ~TXbViewWindow() override;

  // Opens `path` (a table name without extension opens its DBF) in the order of `tag` (empty:
  // record order), for editing when `edit`. What the engine or the table raises (a missing or
  // damaged file, an unknown tag) reaches the caller with the window left without a table.
  void Open(const std::string& path, const std::string& tag, bool edit);

  TXbTable& Table() { return FTable; }
  TdcDBGrid& Grid() { return *FGrid; }
  // The caption for the table's present state (also the window title).
  QString Caption();

 private:
  void UpdateCaption();

  TXbTable FTable;
  TDataSource FSource;
  TdcDBGrid* FGrid = nullptr;
  std::string FName;
};
