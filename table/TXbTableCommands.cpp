// TXbTable's commands on the work area: moves, zap and pack, appends, recall, and the engine's
// view of the current record and counts.
#include "TXbTable.h"

#include <algorithm>

#include "TField.h"
#include "TXbTableSupport.h"

using E = TXbAccess;
using xbtable::Copy;
using xbtable::kEmptyTable;

// Wraps the engine's commands for the table's work area behind the record-set interface. Each call
// either acts on the engine directly in speed mode or goes through the inherited dataset
// navigation. Engine calls follow a Select() of the work area. Calls that move or change the table
// then call CursorPosChanged(), and structural changes also call ComponentResync(). Commands that
// can change the record count set FCountStale, and appends refresh FCachedRecNo and FSeqCount from
// the engine.
void TXbTable::GoTop() {
  if (FSpeedMode) {
    if (FArea < 1) return;
    Select();
    E::xb_GoTop(R());
    FCachedRecNo = 1;
    CursorPosChanged();
    return;
  }
  if (FArea < 1) return;
  First();
}

void TXbTable::Skip(int32_t n) {
  if (FArea < 1) return;
  if (FSpeedMode) {
    Select();
    E::xb_Skip(R(), n);
    CursorPosChanged();
  } else {
    MoveBy(n);
  }
  // A forward move settles any pending first-record fetch and a backward move settles any pending
  // last. An n of 0 leaves both flags as they are.
  if (n > 0) FPendingFirst = false;
  if (n < 0) FPendingLast = false;
}

void TXbTable::Next() {
  // Speed mode routes through Skip, so the pending flags are cleared the same way as for a direct
  // skip.
  if (FSpeedMode)
    Skip(1);
  else
    TDataSet::Next();
}

void TXbTable::Prior() {
  if (FSpeedMode)
    Skip(-1);
  else
    TDataSet::Prior();
}

void TXbTable::Zap() {
  // The read-only and exclusive checks run before the work-area test, so a table without a work
  // area still raises on them.
  CheckReadOnly();
  CheckExclusive();
  if (FArea < 1) return;
  Select();
  E::xb_Zap(R());
  FCountStale = true;
  CursorPosChanged();
  ComponentResync();
}

void TXbTable::Pack() {
  CheckReadOnly();
  CheckExclusive();
  // Unlike Zap, a closed table is rejected by CheckClosed instead of being silently ignored.
  CheckClosed();
  Select();
  E::xb_Pack(R());
  FCountStale = true;
  CursorPosChanged();
  ComponentResync();
}

void TXbTable::AppendBlank() {
  if (FSpeedMode) {
    CheckReadOnly();
    if (FArea < 1) return;
    Select();
    E::xb_AppendBlank(R());
    // The engine leaves the cursor on the new blank record. FBlankAppended then tells PostRecord
    // not to append a second one.
    FCachedRecNo = E::xb_RecNo(R());
    FSeqCount = E::xb_RecCount(R());
    FBlankAppended = true;
    FCountStale = true;
    CursorPosChanged();
    return;
  }
  // Outside speed mode nothing is appended here. The engine record is only created when PostRecord
  // sees the insert state.
  Append();
  FCountStale = true;
}

bool TXbTable::AppendFrom(const std::string& file, int16_t sourceType,
                          const std::string& condition) {
  CheckReadOnly();
  if (FArea < 1) return false;
  BeginMove();
  Select();
  // Both problem lists are cleared first, so they describe only this import.
  FAppendProblems.clear();
  FAppendError.clear();
  int32_t result = E::xb_AppendFrom(R(), file.c_str(), sourceType, condition.c_str());
  // A result of 0 is a failure, and the engine's error text is kept for the caller.
  if (result == 0) FAppendError = Copy(E::xb_ErrorText(R()));
  FAppendProblemCount = E::xb_AppendProblemCount(R());
  // Problems are read with indexes starting at 1, up to XB_APPEND_PROBLEMS_KEPT of them, while
  // FAppendProblemCount keeps the full total. For example, if the limit were 100 and there were
  // 250 problems, 100 entries would be stored and the count would be 250.
  const int32_t kept = std::min(FAppendProblemCount, int32_t{XB_APPEND_PROBLEMS_KEPT});
  for (int32_t i = 1; i <= kept; ++i)
    FAppendProblems.push_back({E::xb_AppendProblemLine(R(), i), E::xb_AppendProblemRecNo(R(), i),
                               Copy(E::xb_AppendProblemField(R(), i)),
                               Copy(E::xb_AppendProblemText(R(), i)),
                               E::xb_AppendProblemKind(R(), i)});
  // The commit and the refresh of the cached position and count run whether or not the import
  // succeeded.
  E::xb_Commit(R());
  FCachedRecNo = E::xb_RecNo(R());
  FSeqCount = E::xb_RecCount(R());
  FCountStale = true;
  CursorPosChanged();
  ComponentResync();
  EndMove();
  return result != 0;
}

void TXbTable::Recall() {
  CheckReadOnly();
  // An empty table raises before the closed check is made.
  if (IsEmpty()) throw EXbError(kEmptyTable);
  CheckClosed();
  Select();
  E::xb_Recall(R());
  ComponentResync();
}

std::string TXbTable::GetString(const std::string& fieldName) {
  if (FArea < 1) return {};
  if (FSpeedMode) {
    Select();
    return Copy(E::xb_GetString(R(), fieldName.c_str()));
  }
  TField* f = FieldByName(fieldName);
  std::string text = f->AsString();
  // Outside speed mode, string fields are right-padded with blanks to their declared size. For
  // example, 'AB' in a size-5 field returns 'AB   '.
  if (f->DataType() == ftString && static_cast<int32_t>(text.size()) < f->Size())
    text.append(static_cast<size_t>(f->Size()) - text.size(), ' ');
  return text;
}

bool TXbTable::Eof() {
  if (FArea < 1) return TDataSet::Eof();
  Select();
  // End of file holds if either the engine or the dataset reports it, in both modes. Bof consults
  // the engine only in speed mode.
  return E::xb_Eof(R()) != 0 || TDataSet::Eof();
}

bool TXbTable::Bof() {
  if (FArea < 1) return TDataSet::Bof();
  if (FSpeedMode) {
    Select();
    return E::xb_Bof(R()) != 0 || TDataSet::Bof();
  }
  return TDataSet::Bof();
}

int32_t TXbTable::RecCount() {
  if (FArea < 1) return 0;
  // RefreshCounts brings FRawCount up to date before it is returned.
  RefreshCounts();
  return FRawCount;
}

int32_t TXbTable::Count() {
  if (FArea < 1) return 0;
  Select();
  return E::xb_Count(R());
}

int32_t TXbTable::QueryRecCount() {
  if (FArea < 1) return 0;
  Select();
  return E::xb_QueryRecCount(R());
}

std::string TXbTable::DBFilter() {
  if (FArea < 1) return {};
  Select();
  return Copy(E::xb_DBFilter(R()));
}

bool TXbTable::IsEncrypted(int32_t n) {
  // A closed table raises here instead of returning a default, unlike the getters around it.
  CheckClosed();
  Select();
  return E::xb_IsEncrypted(R(), n) != 0;
}

int32_t TXbTable::FieldWidth(const std::string& columnName) {
  if (FArea < 1) return 0;
  Select();
  return E::xb_FieldWidth(R(), columnName.c_str());
}
