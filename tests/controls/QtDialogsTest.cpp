// The real dialogs, answered as a person would: by key or button of the box that shows.
#include "QtDialogs.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "GuiTestSupport.h"
#include "TestSupport.h"

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

TEST(QtDialogs, MessageBoxesAnswerWithTheButtonPressedAndEscapeIsTheSafeOne) {
  platform::QtDialogs dialogs;
  struct Case {
    MessageButtons buttons;
    // The text must match a button's text exactly, so the Yes button is named with its "&"
    // mnemonic marker; an empty string means press Escape instead of a button.
    const char* press;  // button text, or "" for Escape
    MessageAnswer expected;
  } cases[] = {
      {MessageButtons::OkCancel, "OK", MessageAnswer::Ok},
      {MessageButtons::OkCancel, "", MessageAnswer::Cancel},
      {MessageButtons::YesNo, "&Yes", MessageAnswer::Yes},
      {MessageButtons::YesNo, "", MessageAnswer::No},
      {MessageButtons::Ok, "", MessageAnswer::Ok},
  };
  for (const auto& c : cases) {
    QString caption, text;
    // The handler is registered before Message is called and runs while the box is up. It records
    // the caption and text, then answers by key or button so that Message can return.
    xbtest::WhenModalShows([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      caption = box->windowTitle();
      text = box->text();
      // An empty press is detected by its first character being the terminator.
      if (*c.press == 0) {
        QTest::keyClick(box, Qt::Key_Escape);
        return;
      }
      for (QAbstractButton* b : box->buttons())
        if (b->text() == QString::fromUtf8(c.press)) b->click();
    });
    // The Escape rows show which answer each button set gives on Escape: Cancel for OkCancel, No
    // for YesNo, and Ok when Ok is the only button.
    EXPECT_EQ(
        dialogs.Message(MessageIcon::Question, "ledger-translate", "Line one\rFile: x", c.buttons),
        c.expected)
        << c.press;
    EXPECT_EQ(caption, "ledger-translate");
    // The text is passed in with "\r", and the box is expected to show "\n" in its place.
    EXPECT_EQ(text, "Line one\nFile: x");  // a CR shows as a line break
  }
}

TEST(QtDialogs, FileDialogsTakeATypedNameAsItIs) {
  xbtest::TempDir dir;
  platform::QtDialogs dialogs;
  // This request gives a directory and a proposed name, with both filter fields empty.
  platform::FileDialogRequest request{dir.path(), "Translated-1-2-2026.csv", "", ""};
  QString proposed;
  xbtest::WhenModalShows([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    // The lookup uses the object name of the name field in Qt's own widget-based file dialog.
    // Return in that field accepts the name shown.
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    proposed = edit->text();
    QTest::keyClick(edit, Qt::Key_Return);
  });
  auto saved = dialogs.SaveFile(request);
  EXPECT_EQ(proposed, "Translated-1-2-2026.csv");
  ASSERT_TRUE(saved.has_value());
  // The result is the proposed name joined to the request's directory.
  EXPECT_EQ(*saved, dir.File("Translated-1-2-2026.csv"));

  // Open: a name of a file that does not exist, without the filter's extension, is returned.
  request = {dir.path(), "", "Export files (*.csv)", "*.csv"};
  QStringList filters;
  xbtest::WhenModalShows([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    filters = dialog->nameFilters();
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    // The typed name has no ".csv" and names no existing file. The expected path below shows that
    // no extension is added and that the missing file does not stop the dialog.
    edit->setText("missing-export");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  auto opened = dialogs.OpenFile(request);
  // The filter text from the request is the dialog's only name filter.
  EXPECT_EQ(filters, QStringList{"Export files (*.csv)"});
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(*opened, dir.File("missing-export"));

  // Escape closes the dialog without a name, so OpenFile returns an empty optional.
  xbtest::WhenModalShows([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  EXPECT_FALSE(dialogs.OpenFile(request).has_value());
}

}  // namespace
