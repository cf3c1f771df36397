/*
 * Puts one table in a grid widget: the grid reads the table through a data source, and the
 * source's data and state change events rebuild the window title. Open sets the table and grid
 * read-only or editable before opening, and closes the table again if opening, setting the index
 * or moving to the first record throws. The destructor detaches the source's handlers and the grid
 * first.
 */
#include "TXbViewWindow.h"

#include <QVBoxLayout>
#include <filesystem>

#include "QtDialogs.h"
#include "TdcDBGrid.h"

const QColor TXbViewWindow::kDeletedBrush(0xF0, 0xD0, 0xD0);
const QColor TXbViewWindow::kDeletedText(0x80, 0x00, 0x00);

TXbViewWindow::TXbViewWindow(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FGrid = new TdcDBGrid(this);
  layout->addWidget(FGrid);
  FSource.SetDataSet(&FTable);
  FGrid->SetDataSource(&FSource);
  FGrid->OnCalcCellColors = [this](TdcCustomDBGrid&, TField*, TGridDrawState, bool highlight,
                                   TdcCellFont& font, QColor& brush) {
    // Only records marked deleted are recoloured; any other cell keeps the grid's own colours.
    if (!FTable.Active() || !FTable.Deleted()) return;
    if (highlight) {
      font.Color = kDeletedBrush;  // the highlight stays, its text takes the deleted colour
      return;
    }
    brush = kDeletedBrush;
    font.Color = kDeletedText;
  };
  FSource.OnDataChange = [this](TDataSource&, TField*) { UpdateCaption(); };
  FSource.OnStateChange = [this](TDataSource&) { UpdateCaption(); };
}

TXbViewWindow::~TXbViewWindow() {
  FSource.OnDataChange = nullptr;
  FSource.OnStateChange = nullptr;
  // The grid is a child widget deleted by the QWidget base destructor, after FSource and FTable
  // are already destroyed, so it must not keep pointing at the source.
  FGrid->SetDataSource(nullptr);
}

void TXbViewWindow::Open(const std::string& path, const std::string& tag, bool edit) {
  // Closing first lets Open be called again on a window that already shows a table.
  FTable.Close();
  FName = std::filesystem::path(path).filename().string();
  FTable.SetTableName(path);
  FTable.SetReadOnly(!edit);
  FGrid->SetReadOnly(!edit);
  TdcGridOptions options = FGrid->Options();
  if (edit)
    options.Include(dgEditing);
  else
    options.Exclude(dgEditing);
  FGrid->SetOptions(options);
  FGrid->SetKeyOptions(edit ? TdcKeyOptions{dgAllowDelete, dgAllowInsert} : TdcKeyOptions{});
  try {
    FTable.Open();
    if (!tag.empty()) FTable.SetIndexName(tag);
    FTable.First();
  } catch (...) {
    // Left closed, the caption shows only the file name, since Caption checks Active first.
    FTable.Close();
    throw;
  }
  UpdateCaption();
}

QString TXbViewWindow::Caption() {
  QString caption = platform::ToQString(FName);
  if (!FTable.Active()) return caption;
  // During an insert the caption gives the record count instead of a position.
  if (FTable.State() == dsInsert)
    return caption + QStringLiteral(" - new record (%1 records)").arg(FTable.RecordCount());
  if (FTable.IsEmpty()) return caption + QStringLiteral(" - no records");
  return caption +
         QStringLiteral(" - record %1 of %2").arg(FTable.RecNo()).arg(FTable.RecordCount());
}

void TXbViewWindow::UpdateCaption() {
  setWindowTitle(Caption());
}
