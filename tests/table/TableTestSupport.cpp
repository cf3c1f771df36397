/*
 * Builds and inspects table files for tests by calling the engine's C entry table directly,
 * beneath the table classes under test. Each raw helper opens the file in a work area of its own
 * through RawArea, which also makes that area current so the entry calls after it act on that
 * file, and closes it again when the helper returns. Only MakeTable binds the engine itself, so
 * RequireEngine (or MakeTable) must run before the other helpers. TCallLog puts itself in as the
 * access observer while it lives and puts the previous observer back when it is destroyed, so logs
 * can nest.
 */
#include "TableTestSupport.h"

#include "TXbEngine.h"

namespace xbtest {

void RequireEngine() {
  EnsureEngine();
  // The failure message carries the engine's load error, so a test fails with the reason and does
  // not crash on an unbound engine.
  ASSERT_TRUE(EngineReady()) << XbEngine().LoadFailure();
}

namespace {

// Opens `path` in a work area of its own and selects it; closed again on destruction.
struct RawArea {
  explicit RawArea(const std::string& path) {
    TXbEntryTable& e = XbEntries();
    e.xb_ErrorLevel(0);
    area = e.xb_UseEx(path.c_str(), "RAWTEST", XB_OPEN_SHARED, XB_DRIVER_CDX, XB_COMMIT_NORMAL);
    EXPECT_GT(area, 0) << path << ": " << e.xb_ErrorText();
  }
  ~RawArea() {
    // A failed open leaves area at 0, so nothing is selected or closed. The select comes first
    // because later calls may have made another work area current.
    if (area > 0) {
      XbEntries().xb_Select(area);
      XbEntries().xb_Close();
    }
  }
  int32_t area = 0;
};

}  // namespace

void MakeTable(const std::string& path, const std::string& fields,
               const std::vector<std::vector<std::string>>& rows) {
  RequireEngine();
  TXbEntryTable& e = XbEntries();
  ASSERT_NE(e.xb_CreateTable(path.c_str(), fields.c_str()), 0) << e.xb_ErrorText();
  // With no rows the file is only created and never opened, so no RawArea is needed.
  if (rows.empty()) return;
  RawArea raw(path);
  int32_t count = e.xb_FieldCount();
  for (const auto& row : rows) {
    ASSERT_NE(e.xb_AppendBlank(), 0) << e.xb_ErrorText();
    // Values past the field count are dropped, and a short row leaves its remaining fields as the
    // blank append left them. The engine numbers fields from 1, hence i + 1.
    for (size_t i = 0; i < row.size() && static_cast<int32_t>(i) < count; ++i) {
      std::string name = e.xb_FieldName(static_cast<int32_t>(i) + 1);
      // Memo columns get the memo flag on xb_Replace; every other type is replaced with flags 0.
      bool memo = std::string(e.xb_FieldType(name.c_str())) == "M";
      ASSERT_NE(e.xb_Replace(name.c_str(), memo ? XB_REPLACE_MEMO : 0, row[i].c_str()), 0)
          << e.xb_ErrorText();
    }
  }
  // The commit covers all appended rows at once; RawArea closes the area when the function
  // returns.
  e.xb_Commit();
}

std::string RawField(const std::string& path, int32_t recno, const std::string& field) {
  RawArea raw(path);
  XbEntries().xb_Go(recno);
  return XbEntries().xb_GetString(field.c_str());
}

void PutRawField(const std::string& path, int32_t recno, const std::string& field,
                 const std::string& text) {
  RawArea raw(path);
  TXbEntryTable& e = XbEntries();
  ASSERT_NE(e.xb_Go(recno), 0) << e.xb_ErrorText();
  // The whole record image is read, patched over the column's span and written back, so no type
  // conversion touches the text. For example, with width 8 and offset 5, "AB" becomes "AB"
  // followed by six blanks and overwrites image bytes 4 to 11, because the offset counts from 1.
  std::string image(static_cast<size_t>(e.xb_RecSize()), ' ');
  ASSERT_GT(e.xb_GetRecord(image.data()), 0) << e.xb_ErrorText();
  std::string column = text;
  column.resize(static_cast<size_t>(e.xb_FieldWidth(field.c_str())), ' ');
  image.replace(static_cast<size_t>(e.xb_FieldOffset(field.c_str()) - 1), column.size(), column);
  ASSERT_NE(e.xb_PutRecord(image.data()), 0) << e.xb_ErrorText();
  ASSERT_NE(e.xb_Commit(), 0) << e.xb_ErrorText();
}

int32_t RawRecCount(const std::string& path) {
  RawArea raw(path);
  return XbEntries().xb_RecCount();
}

bool RawDeleted(const std::string& path, int32_t recno) {
  RawArea raw(path);
  XbEntries().xb_Go(recno);
  return XbEntries().xb_Deleted() != 0;
}

// The constructor installs this log and keeps the observer it replaced, which the destructor puts
// back.
TCallLog::TCallLog() : FPrevious(SetXbAccessObserver(this)) {}
TCallLog::~TCallLog() {
  SetXbAccessObserver(FPrevious);
}

void TCallLog::Called(const char* name, const std::string& args) {
  Calls.push_back(std::string(name) + "(" + args + ")");
}

std::vector<std::string> TCallLog::Names() const {
  std::vector<std::string> names;
  // Cuts each entry at its first '(' to leave the bare name; an entry without '(' is kept whole.
  for (const auto& c : Calls) names.push_back(c.substr(0, c.find('(')));
  return names;
}

// Matches whole names only, so a name that is a prefix of a logged entry does not count.
bool TCallLog::Contains(const std::string& name) const {
  for (const auto& n : Names())
    if (n == name) return true;
  return false;
}

}  // namespace xbtest
