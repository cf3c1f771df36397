/*
 * Attaches the custom edit controls named in ControlType and applies Selected to the record set's
 * field objects. Attaching waits until Loaded has run, called by the window or on the first show,
 * and until the data source has a record set. After that, changing ControlType, the data source,
 * or Selected while UseTFields is off attaches again from scratch. Each pass hides the shown
 * custom control and clears the list. It then resolves each entry's QLineEdit within the window,
 * moves it into the viewport, binds it when it is data-bound, and filters its events.
 */
#include "TdcDBGrid.h"

#include <QLineEdit>
#include <stdexcept>

#include "TDataSource.h"
#include "TdcDataBound.h"

TdcDBGrid::TdcDBGrid(QWidget* parent) : TdcCustomDBGrid(parent) {}

void TdcDBGrid::SetControlType(const std::vector<std::string>& lines) {
  FControlType = lines;
  AttachCustomControls();
}

void TdcDBGrid::Loaded() {
  FLoaded = true;
  AttachCustomControls();
}

void TdcDBGrid::showEvent(QShowEvent* event) {
  TdcCustomDBGrid::showEvent(event);
  // When the window never called Loaded, the first show does it, so controls still get attached.
  if (!FLoaded) Loaded();
}

void TdcDBGrid::SetDataSource(TDataSource* source) {
  TdcCustomDBGrid::SetDataSource(source);
  AttachCustomControls();
}

void TdcDBGrid::SetSelected(const std::vector<std::string>& lines) {
  TdcCustomDBGrid::SetSelected(lines);
  if (!UseTFields()) AttachCustomControls();
}

void TdcDBGrid::ApplySelectedToFields() {
  TDataSet* ds = DataSet();
  // Nothing happens without a record set or entries, and a single calculated field anywhere
  // cancels the whole layout.
  if (!ds || Selected().empty()) return;
  for (TField* field : ds->Fields())
    if (field->FieldKind == fkCalculated) return;
  // Everything is checked before the first field changes.
  std::vector<TdcColumn::TDefinition> entries;
  for (const std::string& line : Selected()) {
    TdcColumn::TDefinition def = TdcColumn::Parse(line);
    if (!def.HasTitle) throw std::invalid_argument("Column definition '" + line + "' has no title");
    // The result is dropped here; the call only makes a bad width raise before any field is
    // touched.
    TdcColumn::ParseWidth(def.Width);
    entries.push_back(std::move(def));
  }
  // The catch re-enables before rethrowing, so Disable and Enable stay paired even when a field
  // setter raises.
  ds->DisableControls();
  try {
    const std::vector<TField*> fields = ds->Fields();
    for (TField* field : fields) field->SetVisible(false);
    for (size_t i = 0; i < entries.size(); ++i) {
      TField* field = ds->FindField(entries[i].FieldName);
      // The index still counts skipped entries: for entries A, MISSING, B, field A gets index 0
      // and B gets index 2.
      if (!field) continue;
      field->SetDisplayWidth(TdcColumn::ParseWidth(entries[i].Width));
      field->SetDisplayLabel(entries[i].Title);
      field->SetIndex(static_cast<int32_t>(i));
      field->SetVisible(true);
    }
  } catch (...) {
    ds->EnableControls();
    throw;
  }
  ds->EnableControls();
}

QLineEdit* TdcDBGrid::ResolveControl(const std::string& name) const {
  QWidget* top = window();
  if (!top || name.empty()) return nullptr;
  const size_t dot = name.find('.');
  QWidget* found = nullptr;
  // Without a dot, the window itself matches when its objectName equals the name; otherwise the
  // recursive search covers its descendants.
  if (dot == std::string::npos) {
    found = top->objectName() == QString::fromStdString(name)
                ? top
                : top->findChild<QWidget*>(QString::fromStdString(name));
  } else {
    // Only the first dot splits: for "A.B.C", widget A is found anywhere in the window, and inside
    // it a widget named "B.C".
    QWidget* outer = top->findChild<QWidget*>(QString::fromStdString(name.substr(0, dot)));
    if (outer) found = outer->findChild<QWidget*>(QString::fromStdString(name.substr(dot + 1)));
  }
  // Gives null for a widget that is not a QLineEdit, so the caller skips the entry.
  return qobject_cast<QLineEdit*>(found);
}

void TdcDBGrid::AttachCustomControls() {
  if (!FLoaded || !DataSource() || !DataSource()->DataSet()) return;
  // The shown control is hidden before the list that holds it is cleared.
  HideCustomControl();
  std::vector<TCustomControl>& controls = CustomControls();
  controls.clear();
  // With custom controls disabled the list stays empty, and every column edits as an ordinary one.
  if (EditControlOptions().Contains(ecoDisableCustomControls)) return;
  for (const std::string& line : FControlType) {
    const size_t first = line.find(';');
    if (first == std::string::npos) continue;
    const size_t second = line.find(';', first + 1);
    const std::string fieldName = line.substr(0, first);
    const std::string kind = line.substr(
        first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    // For "CODE;LookupCombo;Panel.Edit1" this gives field CODE, kind LookupCombo, name
    // Panel.Edit1. Without a second ';' the name is empty and ResolveControl rejects it.
    const std::string name = second == std::string::npos ? "" : line.substr(second + 1);
    if (kind != "CustomEdit" && kind != "LookupCombo" && kind != "Combo") continue;
    QLineEdit* control = ResolveControl(name);
    if (!control) continue;
    control->hide();
    control->setParent(viewport());
    // Data-bound controls take the grid's data source and the entry's field.
    if (auto* bound = dynamic_cast<TdcDataBound*>(static_cast<QWidget*>(control))) {
      bound->SetDataSource(DataSource());
      bound->SetDataField(fieldName);
    }
    control->setFrame(false);
    // The filter lets the grid see the control's events.
    control->installEventFilter(this);
    control->setFont(font());
    controls.push_back({fieldName, control});
  }
  Invalidate();
}
