// The data-aware edit over a real table: what it shows, what typing does to the record set,
// what reaches the file, and what it refuses.
#include "TdcDBEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "FieldText.h"
#include "GuiTestSupport.h"
#include "ScriptedDialogs.h"
#include "TField.h"
#include "TXbTable.h"
#include "TableTestSupport.h"

namespace {

using xbtest::RawField;

// Each test gets a fresh temporary directory holding a three-record table, an edit bound to NAME,
// and a second line edit that exists only to take the focus away.
class DBEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    xbtest::RequireEngine();
    Path = Dir.File("ITEMS.DBF");
    // The raw checks below show NAME stored as 10 bytes padded with spaces and QTY as 8
    // right-aligned characters with two decimals.
    xbtest::MakeTable(Path, "NAME,C,10,0;QTY,N,8,2",
                      {{"apple", "1.5"}, {"fig", "2"}, {"kiwi", "3"}});
    Table.SetTableName(Path);  // shared, so the file can be read beside it
    Source.SetDataSet(&Table);
    // The layout, Edit and Other are all children of Window, so Window's destruction deletes them;
    // Edit and Other are non-owning pointers.
    auto* layout = new QVBoxLayout(&Window);
    Edit = new TdcDBEdit(&Window);
    Other = new QLineEdit(&Window);
    layout->addWidget(Edit);
    layout->addWidget(Other);
    Edit->SetDataSource(&Source);
    Edit->SetDataField("NAME");
    // The focus tests need an active window; the assertion ends SetUp if the window never becomes
    // active.
    Window.show();
    QApplication::setActiveWindow(&Window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
  }
  // Processing events lets the focus-out and focus-in handlers run before the caller checks
  // anything.
  void Focus(QWidget* w) {
    w->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }
  void OpenAndFocus() {
    Table.Open();
    Focus(Edit);
    ASSERT_TRUE(Edit->hasFocus());
  }
  // Types `text` one character at a time, as a keyboard layout that has the characters would
  // (QTest's key clicks know ASCII only).
  void Type(const QString& text) {
    // toUcs4 sends a character outside the BMP as one key event, so U+1F600 arrives whole and not
    // as two surrogate halves.
    for (char32_t c : text.toUcs4()) {
      QString one = QString::fromUcs4(&c, 1);
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
      QApplication::sendEvent(Edit, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, one);
      QApplication::sendEvent(Edit, &release);
    }
  }
  // Replaces the whole text by typing.
  void Retype(const QString& text) {
    // The selection makes the first typed character replace the whole text.
    Edit->selectAll();
    Type(text);
  }
  std::string Shown() const { return Edit->text().toStdString(); }

  // Members are destroyed in reverse order, so Window and the Edit it owns go before Source and
  // Table, and Dir outlives the table file.
  xbtest::TempDir Dir;
  std::string Path;
  TXbTable Table;
  TDataSource Source;
  QWidget Window;
  TdcDBEdit* Edit = nullptr;
  QLineEdit* Other = nullptr;
  // Tests read beeps and shown questions from this object and queue answers into it.
  xbtest::ScriptedDialogs Dialogs;
};

}  // namespace

TEST_F(DBEdit, ShowsTheFieldOfTheActiveRecordAndNothingWhileInactive) {
  EXPECT_EQ(Shown(), "");
  EXPECT_TRUE(Edit->isReadOnly());
  // While the table is closed the edit has no field to show.
  EXPECT_EQ(Edit->Field(), nullptr);
  Table.Open();
  EXPECT_EQ(Shown(), "apple");
  EXPECT_FALSE(Edit->isReadOnly());
  EXPECT_EQ(Edit->Field(), Table.FieldByName("NAME"));
  Table.Next();
  EXPECT_EQ(Shown(), "fig");
  Table.Last();
  EXPECT_EQ(Shown(), "kiwi");
  // Switching to a numeric field also switches the text to right alignment.
  Edit->SetDataField("QTY");
  EXPECT_EQ(Shown(), "3");
  EXPECT_EQ(Edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight) << "numbers";
  // An unknown field name leaves the edit empty and read-only instead of failing.
  Edit->SetDataField("NOSUCH");
  EXPECT_EQ(Shown(), "");
  EXPECT_TRUE(Edit->isReadOnly());
  Edit->SetDataField("NAME");
  Table.Close();
  EXPECT_EQ(Shown(), "");
  EXPECT_TRUE(Edit->isReadOnly());
  EXPECT_EQ(Edit->Field(), nullptr) << "the field objects went with the close";
  Table.Open();
  EXPECT_EQ(Shown(), "apple");
}

TEST_F(DBEdit, TypingEditsTheRecordAndPostStoresIt) {
  OpenAndFocus();
  // Position 5 is the end of "apple", so the typed "s" is appended.
  Edit->setCursorPosition(5);
  QTest::keyClicks(Edit, "s");
  EXPECT_EQ(Table.State(), dsEdit) << "the first key put the record set into edit state";
  EXPECT_TRUE(Edit->Modified());
  EXPECT_EQ(Shown(), "apples") << "typed where the cursor was";
  EXPECT_EQ(Table.FieldByName("NAME")->AsString(), "apple") << "not written before the post";
  Table.Post();
  EXPECT_FALSE(Edit->Modified());
  EXPECT_EQ(Shown(), "apples");
  // Record 1 holds the posted text padded with spaces to the 10-byte width.
  EXPECT_EQ(RawField(Path, 1, "NAME"), "apples    ");

  // A move posts a pending text as well.
  Retype("pear");
  Table.Next();
  EXPECT_EQ(Shown(), "fig");
  EXPECT_EQ(RawField(Path, 1, "NAME"), "pear      ");
  EXPECT_EQ(Dialogs.beeps, 0);
}

TEST_F(DBEdit, CancelAndEscapeBringTheFieldBack) {
  OpenAndFocus();
  Retype("plum");
  Table.Cancel();
  EXPECT_EQ(Shown(), "apple");
  EXPECT_FALSE(Edit->Modified());
  Retype("plum");
  // Escape restores the field's text but leaves the record set in edit state, unlike Table.Cancel
  // above.
  QTest::keyClick(Edit, Qt::Key_Escape);
  EXPECT_EQ(Shown(), "apple");
  EXPECT_FALSE(Edit->Modified());
  EXPECT_EQ(Table.State(), dsEdit) << "Escape drops the text, not the edit of the record";
  Table.Post();
  // After Escape the post stores the unchanged name.
  EXPECT_EQ(RawField(Path, 1, "NAME"), "apple     ");
}

TEST_F(DBEdit, FocusLossWritesTheTextAndAFailedWriteKeepsTheFocus) {
  Edit->SetDataField("QTY");
  OpenAndFocus();
  EXPECT_EQ(Shown(), "1.5");
  Retype("2.25");
  // Moving the focus writes the text into the field but does not post it.
  Focus(Other);
  EXPECT_EQ(Table.FieldByName("QTY")->AsFloat(), 2.25) << "written when the focus left";
  EXPECT_FALSE(Edit->Modified());
  Table.Post();
  EXPECT_EQ(RawField(Path, 1, "QTY"), "    2.25");

  Focus(Edit);
  Retype("1e");  // digits and an exponent's e, but no number
  {
    xbtest::TEventErrors errors;  // the application's error report
    Focus(Other);
    EXPECT_EQ(errors.Messages,
              (std::vector<std::string>{"'1e' is not a valid floating point value"}));
  }
  // Lets the edit take the focus back before the checks.
  QApplication::processEvents();
  EXPECT_TRUE(Edit->hasFocus()) << "the edit takes the focus back";
  EXPECT_EQ(Shown(), "1e");
  EXPECT_TRUE(Edit->Modified());
  // Backspace removes the "e", leaving "1", and the typed "3" makes "13", which QTY stores as "
  // 13.00".
  QTest::keyClick(Edit, Qt::Key_Backspace);
  QTest::keyClicks(Edit, "3");
  Table.Post();
  EXPECT_EQ(RawField(Path, 1, "QTY"), "   13.00");
}

TEST_F(DBEdit, AWindows1252FieldKeepsItsBytes) {
  // Record 1 and record 2 get single-byte Windows-1252 names instead of their usual stored form.
  xbtest::PutRawField(Path, 1, "NAME", "Caf\xe9");
  xbtest::PutRawField(Path, 2, "NAME", "Cr\xe8me");
  OpenAndFocus();
  EXPECT_EQ(Shown(), "Caf\u00e9");
  // Untouched: another field is edited and posted, the name's bytes stay as they were.
  Table.Edit();
  Table.FieldByName("QTY")->SetAsFloat(7);
  Table.Post();
  // Posting another field leaves the name's original bytes untouched.
  EXPECT_EQ(RawField(Path, 1, "NAME"), "Caf\xe9      ");
  // Edited: written back in the code page it had.
  Edit->setCursorPosition(4);
  Type(QString::fromUtf8("s \u00e0"));
  Table.Post();
  // "Café" plus "s", a space and "à" is seven single bytes, padded with three spaces to ten.
  EXPECT_EQ(RawField(Path, 1, "NAME"), "Caf\xe9s \xe0   ");
  Table.Next();
  EXPECT_EQ(Shown(), "Cr\u00e8me");
}

TEST_F(DBEdit, TheSizeCountsBytesOfTheStoredForm) {
  xbtest::PutRawField(Path, 2, "NAME", "\xe9");  // a Windows-1252 record
  OpenAndFocus();
  // Each case types into the NAME field of one record and states the text kept and the number of
  // beeps.
  struct Case {
    const char* what;
    int record;
    QString typed;
    QString kept;
    int beeps;
  };
  const QString e = QString::fromUtf8("\u00e9");
  // Record 1 holds a two-byte form of é and record 2 holds one byte, so the same 10-byte limit
  // keeps five é in one and ten in the other. In the third case nine ASCII bytes leave one byte
  // free, so the two-byte é is refused. In the fourth, "abcdefg" uses seven bytes and the
  // four-byte emoji would make eleven.
  const Case cases[] = {
      {"ten ASCII bytes", 1, "abcdefghijk", "abcdefghij", 1},
      {"five two-byte characters", 1, e.repeated(6), e.repeated(5), 1},
      {"one byte left for a two-byte character", 1, "abcdefghi" + e, "abcdefghi", 1},
      {"a four-byte character", 1, QString::fromUtf8("abcdefg\U0001F600"), "abcdefg", 1},
      {"one byte each in Windows-1252", 2, e.repeated(11), e.repeated(10), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Table.First();
    // From the first record, MoveBy(record - 1) reaches the case's record.
    Table.MoveBy(c.record - 1);
    Dialogs.beeps = 0;
    Edit->selectAll();
    // Deleting the selection empties the edit, so the byte count starts at zero.
    QTest::keyClick(Edit, Qt::Key_Delete);
    Type(c.typed);
    EXPECT_EQ(Edit->text(), c.kept);
    EXPECT_EQ(Dialogs.beeps, c.beeps);
    Table.Post();
    // The stored field string is decoded back to text, showing that the posted value is what the
    // edit kept.
    EXPECT_EQ(
        QString::fromStdString(platform::DecodeFieldText(Table.FieldByName("NAME")->AsString())),
        c.kept);
  }
  // A paste past the size is cut to it, before a character that would not fit.
  Table.First();
  Dialogs.beeps = 0;
  // Nine ASCII bytes fit, the two-byte é does not fit the one byte left, and the paste is cut just
  // before it, so the "z" after it is dropped as well, with one beep.
  QGuiApplication::clipboard()->setText("abcdefghi" + e + "z");
  Edit->selectAll();
  QTest::keySequence(Edit, QKeySequence::Paste);
  EXPECT_EQ(Edit->text(), "abcdefghi");
  EXPECT_EQ(Dialogs.beeps, 1);
}

TEST_F(DBEdit, CharactersTheFieldRefusesBeep) {
  Edit->SetDataField("QTY");
  OpenAndFocus();
  // The "x" is refused with a beep, and the digits on both sides are kept.
  Retype("1x2");
  EXPECT_EQ(Shown(), "12");
  EXPECT_EQ(Dialogs.beeps, 1);
  // Tab moves the focus out, which is not typing, so the beep count stays at one.
  QTest::keyClick(Edit, Qt::Key_Tab, Qt::NoModifier);  // not typing: no beep
  EXPECT_EQ(Dialogs.beeps, 1);
  Focus(Edit);
  // A paste is checked as typing is.
  QGuiApplication::clipboard()->setText("3x");
  Edit->setCursorPosition(2);
  // The "x" in the pasted "3x" makes the whole paste refused, so the "3" is not inserted either.
  QTest::keySequence(Edit, QKeySequence::Paste);
  EXPECT_EQ(Shown(), "12");
  EXPECT_EQ(Dialogs.beeps, 2);
  QGuiApplication::clipboard()->setText("34");
  // The cursor is still at 2 after the refused paste, so "34" is appended.
  QTest::keySequence(Edit, QKeySequence::Paste);
  EXPECT_EQ(Shown(), "1234");
  EXPECT_EQ(Dialogs.beeps, 2);
}

TEST_F(DBEdit, NothingIsTypedWhereTheFieldCannotBeWritten) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool readOnly;  // the edit shows itself read-only
    int beeps;
  };
  // A field object the test attaches itself, so that NAME can be marked read-only before the table
  // opens.
  TStringField name;
  name.FieldName = "NAME";
  name.SetSize(10);
  const Case cases[] = {
      {"a read-only field",
       [&] {
         name.ReadOnly = true;
         name.SetDataSet(&Table);
       },
       true, 0},
      {"a read-only table", [&] { Table.SetReadOnly(true); }, true, 0},
      {"a read-only edit", [&] { Edit->SetReadOnly(true); }, true, 0},
      {"a source that does not edit", [&] { Source.AutoEdit = false; }, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case changes one setting before the open, so the edit binds to the field under that
    // setting.
    c.arrange();
    OpenAndFocus();
    // Only the source without AutoEdit shows a writable edit; typing there beeps instead of being
    // silently ignored.
    EXPECT_EQ(Edit->isReadOnly(), c.readOnly);
    Dialogs.beeps = 0;
    QTest::keyClicks(Edit, "z");
    EXPECT_EQ(Shown(), "apple");
    EXPECT_EQ(Table.State(), dsBrowse);
    EXPECT_FALSE(Edit->Modified());
    EXPECT_EQ(Dialogs.beeps, c.beeps);
    // The table is closed and every setting is reset, so the next case starts from the fixture's
    // defaults with the field object detached.
    Table.Close();
    name.SetDataSet(nullptr);
    name.ReadOnly = false;
    Table.SetReadOnly(false);
    Edit->SetReadOnly(false);
    Source.AutoEdit = true;
  }
  // With the record set already in edit state the edit types even without AutoEdit.
  Source.AutoEdit = false;
  OpenAndFocus();
  // An edit state started from outside is enough for typing, even though the source would not
  // start one.
  Table.Edit();
  QTest::keyClicks(Edit, "z");
  EXPECT_EQ(Shown(), "applez");
  Table.Post();
  EXPECT_EQ(RawField(Path, 1, "NAME"), "applez    ");
}

TEST_F(DBEdit, ANumberShowsItsDisplayTextUntilTheEditHasTheFocus) {
  // Both fields get field objects before the open, the numeric one with the "0.00" display format.
  TStringField name;
  name.FieldName = "NAME";
  name.SetSize(10);
  name.SetDataSet(&Table);
  TFloatField qty;
  qty.FieldName = "QTY";
  qty.DisplayFormat = "0.00";
  qty.SetDataSet(&Table);
  Edit->SetDataField("QTY");
  Table.Open();
  Focus(Other);
  // Without the focus the edit shows the display format, and with the focus it shows the plain
  // text.
  EXPECT_EQ(Shown(), "1.50");
  Focus(Edit);
  EXPECT_EQ(Shown(), "1.5") << "the text to edit";
  Focus(Other);
  EXPECT_EQ(Shown(), "1.50");
  Focus(Edit);
  // The focus puts the cursor after "1.5", so "2" makes "1.52", which QTY stores as "    1.52".
  QTest::keyClicks(Edit, "2");
  Focus(Other);
  EXPECT_EQ(Shown(), "1.52") << "written on leaving, then shown formatted";
  Table.Post();
  EXPECT_EQ(RawField(Path, 1, "QTY"), "    1.52");
}
