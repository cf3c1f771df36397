#include "TdcDBEdit.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>
#include <algorithm>

#include "Dialogs.h"
#include "FieldText.h"
#include "QtDialogs.h"
#include "TDataSet.h"
#include "TField.h"

namespace {

// Fields whose text is stored as bytes (and so keeps its code page).
bool IsTextField(const TField* field) {
  return field->DataType() == ftString || field->DataType() == ftMemo;
}

// Keys that change the text without typing a character.
bool IsEditingKey(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      return true;
    default:
      break;
  }
  for (QKeySequence::StandardKey key :
       {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
        QKeySequence::DeleteEndOfWord, QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine})
    if (event->matches(key)) return true;
  return false;
}

// The printable text a key types, as QLineEdit would insert it; empty for other keys.
QString TypedText(QKeyEvent* event) {
  QString text = event->text();
  if (text.isEmpty()) return {};
  QChar first = text.at(0);
  if (!first.isPrint() && !first.isSurrogate()) return {};
  return text;
}

}  // namespace

TdcDBEdit::TdcDBEdit(QWidget* parent) : QLineEdit(parent) {
  FDataLink.OnDataChange = [this] { DataChange(); };
  FDataLink.OnUpdateData = [this] { UpdateData(); };
  FDataLink.OnActiveChange = [this] { UpdateReadOnly(); };
  FDataLink.OnEditingChange = [this] { UpdateReadOnly(); };
  FDataLink.OnFocusControl = [this] { setFocus(Qt::OtherFocusReason); };
  connect(this, &QLineEdit::textEdited, this, [this] { TextEdited(); });
  UpdateReadOnly();
}

TdcDBEdit::~TdcDBEdit() {
  FDataLink.Detach();
}

void TdcDBEdit::SetDataSource(TDataSource* source) {
  FDataLink.SetDataSource(source);
  UpdateReadOnly();
}

void TdcDBEdit::SetDataField(const std::string& fieldName) {
  FDataLink.SetFieldName(fieldName);
  UpdateReadOnly();
}

void TdcDBEdit::SetReadOnly(bool value) {
  FReadOnly = value;
  FDataLink.SetReadOnly(value);
  UpdateReadOnly();
}

void TdcDBEdit::UpdateReadOnly() {
  setReadOnly(FReadOnly || !FDataLink.CanModify());
}

void TdcDBEdit::DataChange() {
  TField* field = FDataLink.Field();
  if (!field) {
    setText(QString());
    UpdateReadOnly();
    return;
  }
  setAlignment(field->Alignment == taRightJustify ? Qt::AlignRight
               : field->Alignment == taCenter     ? Qt::AlignHCenter
                                                  : Qt::AlignLeft);
  // The edit text while the user may type into it, the display text otherwise.
  FShowingEditText = hasFocus();
  std::string bytes;
  if (IsTextField(field))
    bytes = field->AsString();
  else
    bytes = FShowingEditText ? field->Text() : field->DisplayText();
  QString shown = platform::ToQString(bytes);
  // The same text again (going into edit state re-reads the record) keeps the cursor and the
  // selection where the user put them.
  if (shown != text()) setText(shown);
  UpdateReadOnly();
}

void TdcDBEdit::UpdateData() {
  TField* field = FDataLink.Field();
  if (!IsTextField(field)) {
    field->SetText(platform::FromQString(text()));
    return;
  }
  std::string bytes = StoredForm(text());
  if (field->DataType() == ftString && bytes.size() > static_cast<size_t>(field->Size()))
    bytes = platform::IsValidUtf8(bytes)
                ? std::string(platform::FitBytes(bytes, static_cast<size_t>(field->Size())))
                : bytes.substr(0, static_cast<size_t>(field->Size()));
  field->SetAsString(bytes);
}

std::string TdcDBEdit::StoredForm(const QString& text) const {
  TField* field = FDataLink.Field();
  return platform::EncodeFieldText(platform::FromQString(text), field ? field->AsString() : "");
}

bool TdcDBEdit::Fits(const QString& text) const {
  TField* field = FDataLink.Field();
  if (!field || field->DataType() != ftString) return true;
  return StoredForm(text).size() <= static_cast<size_t>(field->Size());
}

QString TdcDBEdit::WithTyped(const QString& typed) const {
  QString result = text();
  if (hasSelectedText())
    result.replace(selectionStart(), selectedText().size(), typed);
  else
    result.insert(cursorPosition(), typed);
  return result;
}

void TdcDBEdit::TextEdited() {
  FDataLink.SetModified();
  // Text that came by a paste or a drop is cut to what the field holds, never within a
  // character (typing is refused before it gets this far).
  if (Fits(text())) return;
  QString cut = text();
  while (!cut.isEmpty() && !Fits(cut)) {
    cut.chop(1);
    if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
  }
  int position = std::min(cursorPosition(), static_cast<int>(cut.size()));
  setText(cut);
  setCursorPosition(position);
  platform::Beep();
}

void TdcDBEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && FDataLink.Modified()) {
    FDataLink.Reset();
    selectAll();
    event->accept();
    return;
  }
  QString typed = TypedText(event);
  if (typed.isEmpty() && !IsEditingKey(event)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  if (isReadOnly()) {
    QLineEdit::keyPressEvent(event);  // read-only: QLineEdit ignores it (copy still works)
    return;
  }
  TField* field = FDataLink.Field();
  // A pasted text is checked as typed text is (its length is cut to the field afterwards).
  QString checked = event->matches(QKeySequence::Paste) && QGuiApplication::clipboard()
                        ? QGuiApplication::clipboard()->text()
                        : typed;
  if (!checked.isEmpty()) {
    for (char32_t c : checked.toUcs4()) {
      if (!field->IsValidChar(c)) {
        platform::Beep();
        event->accept();
        return;
      }
    }
  }
  if (!FDataLink.Edit()) {
    platform::Beep();
    event->accept();
    return;
  }
  // Going into edit state may have shown the record's text afresh; the check sees that text.
  if (!typed.isEmpty() && !Fits(WithTyped(typed))) {
    platform::Beep();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TdcDBEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  TField* field = FDataLink.Field();
  if (field && !IsTextField(field) && !FDataLink.Modified() && !FShowingEditText) DataChange();
}

void TdcDBEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (FDataLink.Modified() && FDataLink.Field()) {
    try {
      FDataLink.UpdateRecord();
    } catch (...) {
      // The text stays as typed; the focus comes back once this focus change is over.
      QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
      throw;
    }
  }
  if (!FDataLink.Modified() && FShowingEditText) DataChange();
}
