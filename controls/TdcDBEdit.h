// TdcDBEdit: a single-line edit bound to one field of a data source.
//
// It shows the field's text whenever the record changes or the source becomes active (empty
// and read-only while the source is inactive or has no field of that name): the display text
// (formats applied) while it has no focus, the edit text while it has. Typing first puts the
// record set into edit state through the data source (refused with a beep when the source does
// not allow it); characters the field does not take (TField::IsValidChar) are refused with a
// beep, and so is typing past a character field's size, counted in bytes of the form the
// field will store, so a character is never split. It is read-only when its ReadOnly is set or
// the field or the record set cannot be modified.
//
// The edited text is written into the field when the record is posted (the record set's
// update-record notification) and when the edit loses the focus while modified; what that
// write raises reaches the operation that asked (on a focus change: the event's caller, the
// application's error report), and after a failed write on a focus change the edit takes the
// focus back. Escape while modified shows the field's text again.
//
// Character fields keep their code page (platform/FieldText.h): a field that is not touched
// is never written, and an edited one is written in the code page it had.
#pragma once

#include <QLineEdit>
#include <string>

#include "TFieldDataLink.h"
#include "TdcDataBound.h"

class TDataSource;
class TField;

class TdcDBEdit : public QLineEdit, public TdcDataBound {
  Q_OBJECT

 public:
  explicit TdcDBEdit(QWidget* parent = nullptr);
  ~TdcDBEdit() override;

  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* source) override;
  const std::string& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(const std::string& fieldName) override;
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  // The bound field object, or none.
  TField* Field() const { return FDataLink.Field(); }
  // Whether the text differs from the field (typed and not yet written).
  bool Modified() const { return FDataLink.Modified(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void DataChange();
  void UpdateData();
  void UpdateReadOnly();
  // What the field's bytes would be for `text` (character and memo fields).
  std::string StoredForm(const QString& text) const;
  // Whether `text` stays within a character field's size.
  bool Fits(const QString& text) const;
  // The edit's text with the selection, or the cursor's place, replaced by `typed`.
  QString WithTyped(const QString& typed) const;
  void TextEdited();

  TFieldDataLink FDataLink;
  bool FReadOnly = false;
  bool FShowingEditText = false;
};
