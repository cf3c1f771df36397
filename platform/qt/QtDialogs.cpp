/*
 * Shows message boxes and open and save dialogs with Qt's widgets, and converts strings between
 * the program's bytes and QString. Message maps the icon and button set onto a QMessageBox and
 * turns the clicked button back into an answer. Both file dialogs share one routine that differs
 * only in accept mode and overwrite confirmation. It returns the chosen name in file-system
 * encoding, or nothing when the dialog is cancelled.
 */
#include "QtDialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "FieldText.h"

namespace platform {

// The bytes first pass through DecodeFieldText; QString::fromStdString then reads the result as
// UTF-8.
QString ToQString(const std::string& bytes) {
  return QString::fromStdString(DecodeFieldText(bytes));
}

std::string FromQString(const QString& text) {
  return text.toStdString();
}

// QFile::encodeName yields the local 8-bit file-name encoding, which can differ from the UTF-8
// that FromQString returns.
std::string FileNameFromQString(const QString& name) {
  return QFile::encodeName(name).toStdString();
}

void QtDialogs::Beep() {
  QApplication::beep();
}

MessageAnswer QtDialogs::Message(MessageIcon icon, const std::string& caption,
                                 const std::string& text, MessageButtons buttons) {
  QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
  switch (icon) {
    case MessageIcon::Information:
      boxIcon = QMessageBox::Information;
      break;
    case MessageIcon::Warning:
      boxIcon = QMessageBox::Warning;
      break;
    case MessageIcon::Error:
      boxIcon = QMessageBox::Critical;
      break;
    case MessageIcon::Question:
      boxIcon = QMessageBox::Question;
      break;
    case MessageIcon::None:
      break;
  }
  // Messages written for the other platform break lines with CR (or CR LF).
  QString shown = ToQString(text);
  // CR LF must go first, or "a\r\nb" would become "a\n\nb" instead of "a\nb".
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QMessageBox box(boxIcon, ToQString(caption), shown);
  // Plain text keeps characters such as "<" in a message from being read as rich-text markup.
  box.setTextFormat(Qt::PlainText);
  QAbstractButton* ok = nullptr;
  QAbstractButton* cancel = nullptr;
  QAbstractButton* yes = nullptr;
  QAbstractButton* no = nullptr;
  switch (buttons) {
    case MessageButtons::Ok:
      ok = box.addButton(QMessageBox::Ok);
      // The escape button answers Escape and the window's close button, so closing counts as the
      // negative choice of each button set.
      box.setEscapeButton(ok);
      break;
    case MessageButtons::OkCancel:
      ok = box.addButton(QMessageBox::Ok);
      cancel = box.addButton(QMessageBox::Cancel);
      box.setEscapeButton(cancel);
      break;
    case MessageButtons::YesNo:
      yes = box.addButton(QMessageBox::Yes);
      no = box.addButton(QMessageBox::No);
      box.setEscapeButton(no);
      break;
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // Anything other than Ok or Yes, including No, Cancel or a close with no click, falls to the
  // negative answer of the set; an Ok-only box always answers Ok.
  if (clicked && clicked == ok) return MessageAnswer::Ok;
  if (clicked && clicked == yes) return MessageAnswer::Yes;
  if (buttons == MessageButtons::YesNo) return MessageAnswer::No;
  if (buttons == MessageButtons::OkCancel) return MessageAnswer::Cancel;
  return MessageAnswer::Ok;
}

namespace {

std::optional<std::string> RunFileDialog(const FileDialogRequest& request, bool save) {
  QFileDialog dialog(nullptr);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // AnyFile: a typed name of a missing file is taken as it is (no existence check).
  dialog.setFileMode(QFileDialog::AnyFile);
  // The save dialog asks nothing about an existing file, leaving that question to the caller.
  if (save) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setDirectory(ToQString(request.initialDir));
  if (!request.filterPattern.empty()) {
    QString description = ToQString(request.filterDescription);
    QString pattern = ToQString(request.filterPattern);
    // Qt reads the patterns from the parentheses of a filter's text.
    if (!description.contains(QLatin1Char('(') + pattern + QLatin1Char(')')))
      description += QStringLiteral(" (") + pattern + QLatin1Char(')');
    dialog.setNameFilter(description);
  }
  if (!request.fileName.empty()) dialog.selectFile(ToQString(request.fileName));
  // Cancelling, or accepting with no file selected, gives no name.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return FileNameFromQString(dialog.selectedFiles().first());
}

}  // namespace

std::optional<std::string> QtDialogs::OpenFile(const FileDialogRequest& request) {
  return RunFileDialog(request, false);
}

std::optional<std::string> QtDialogs::SaveFile(const FileDialogRequest& request) {
  return RunFileDialog(request, true);
}

}  // namespace platform
