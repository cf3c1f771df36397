// What controls ask of field objects: the characters a field takes, whether it can be
// written, and the layout change that its display settings announce to the controls.
#include <gtest/gtest.h>

#include "TField.h"
#include "TXbFormatSettings.h"
#include "TXbTable.h"
#include "TableTestSupport.h"

using xbtest::TRecordingLink;

namespace {

// One record holding one value of each kind: text, whole number, two-decimal number, date, logical
// and memo.
class FieldSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    xbtest::RequireEngine();
    Path = Dir.File("KINDS.DBF");
    xbtest::MakeTable(Path, "S,C,10,0;I,N,4,0;F,N,10,2;D,D,8,0;B,L,1,0;M,M,10,0",
                      {{"abc", "12", "1.5", "20240131", "T", "memo"}});
    Table.SetTableName(Path);
    Table.SetExclusive(true);
    Source.SetDataSet(&Table);
    Link.SetDataSource(&Source);
  }
  TField* Field(const char* name) { return Table.FieldByName(name); }

  xbtest::TempDir Dir;
  std::string Path;
  TXbTable Table;
  TDataSource Source;
  TRecordingLink Link;
};

}  // namespace

TEST_F(FieldSettings, EachKindTakesItsOwnCharacters) {
  TXbFormatSettings saved = XbFormatSettings();
  // Both separators are changed globally before the fields are asked; they are restored at the end
  // of the test.
  XbFormatSettings().DecimalSeparator = ',';
  XbFormatSettings().DateSeparator = '.';
  Table.Open();
  struct Case {
    const char* field;
    std::u32string valid;
    std::u32string invalid;
  };
  // Text fields take any printable character, including non-ASCII ones, but no control characters,
  // including the C1 0x85. Numbers take only ASCII digits and signs, and the float also takes
  // exponents and the decimal separator in force. Dates take digits and their separator, and
  // logicals take T/F/Y/N in either case.
  const Case cases[] = {
      {"S", U"aZ9 ,.-\u00e9\u20ac\U0001F600", U"\t\n\r\x1b\x7f\x85"},
      {"M", U"aZ9 \u00e9", U"\t\n\x7f"},
      {"I", U"0123456789+-", U"aeE,. \u0660"},
      {"F", U"0123456789+-eE,", U". x\t"},
      {"D", U"0123456789.", U"/-, a"},
      {"B", U"TFYNtfyn", U"01 .\u00e9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    for (char32_t ch : c.valid) EXPECT_TRUE(Field(c.field)->IsValidChar(ch)) << uint32_t(ch);
    for (char32_t ch : c.invalid) EXPECT_FALSE(Field(c.field)->IsValidChar(ch)) << uint32_t(ch);
  }
  XbFormatSettings() = saved;
  // The check reads the settings at each call, so restoring them changes the answer for a field
  // that is already open.
  EXPECT_TRUE(Field("F")->IsValidChar('.')) << "the separator in force counts, not the one seen";
  EXPECT_FALSE(Field("F")->IsValidChar(','));
}

TEST_F(FieldSettings, AFieldCanBeModifiedOnlyWhereItsValueIsWritten) {
  TStringField data, readOnly, calculated, lookup, detached;
  // The hand-made fields are bound to Table before it opens; detached is never bound to any record
  // set.
  for (TStringField* f : {&data, &readOnly, &calculated, &lookup}) {
    f->FieldName = "S";
    f->SetSize(10);
    f->SetDataSet(&Table);
  }
  readOnly.ReadOnly = true;
  calculated.FieldName = "C";
  calculated.FieldKind = fkCalculated;
  lookup.FieldName = "L";
  lookup.FieldKind = fkLookup;
  Table.Open();
  EXPECT_TRUE(data.CanModify());
  EXPECT_FALSE(readOnly.CanModify());
  EXPECT_FALSE(calculated.CanModify());
  EXPECT_FALSE(lookup.CanModify());
  EXPECT_FALSE(detached.CanModify()) << "no record set";
  Table.Close();
  Table.SetReadOnly(true);
  Table.Open();
  // The call goes through the base record set's CanModify, which a read-only table answers no.
  const TDataSet& records = Table;
  EXPECT_FALSE(records.CanModify());
  EXPECT_FALSE(data.CanModify()) << "the record set is read-only";
  EXPECT_EQ(xbtest::ErrorOf([&] { Table.Edit(); }), "Cannot modify a read-only dataset");
}

TEST_F(FieldSettings, DisplaySettingsTellTheControls) {
  Table.Open();
  TField* s = Field("S");
  struct Case {
    const char* what;
    std::function<void()> change;
    bool announced;
  };
  // The cases run in order on the same field, so each one compares against the state the one
  // before it left, and setting a value it already has announces nothing.
  const Case cases[] = {
      {"hidden", [&] { s->SetVisible(false); }, true},
      {"hidden again", [&] { s->SetVisible(false); }, false},
      {"shown", [&] { s->SetVisible(true); }, true},
      {"labelled", [&] { s->SetDisplayLabel("Text"); }, true},
      {"same label", [&] { s->SetDisplayLabel("Text"); }, false},
      {"widened", [&] { s->SetDisplayWidth(30); }, true},
      {"same width", [&] { s->SetDisplayWidth(30); }, false},
      {"width of its kind", [&] { s->SetDisplayWidth(0); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Link.Events.clear();
    c.change();
    EXPECT_EQ(Link.Events,
              c.announced ? std::vector<std::string>{"layout"} : std::vector<std::string>{});
  }
  EXPECT_TRUE(s->Visible());
  EXPECT_EQ(s->DisplayLabel(), "Text");
  EXPECT_EQ(s->DisplayName(), "Text");
  EXPECT_EQ(s->DisplayWidth(), 10);

  // Many changes while the controls are disabled reach them as one layout change.
  Link.Events.clear();
  Table.DisableControls();
  // Every field is changed twice while the controls are disabled.
  for (TField* f : Table.Fields()) {
    f->SetVisible(false);
    f->SetDisplayWidth(f->DisplayWidth() + 1);
  }
  EXPECT_TRUE(Link.Events.empty());
  Table.EnableControls();
  EXPECT_EQ(Link.Events, (std::vector<std::string>{"layout"}));
}
