// TXbTable: creation, properties, record numbers and counts. The other parts of the class are
// in TXbTable*.cpp, one concern each.
#include "TXbTable.h"

#include <cmath>

#include "CNumberText.h"
#include "TDataSource.h"
#include "TMasterLink.h"
#include "TXbTableSupport.h"

using E = TXbAccess;

using xbtable::Copy;
using xbtable::Flag;
using xbtable::kClosedTable;
using xbtable::kNeedsOrder;
using xbtable::kOpenTable;
using xbtable::kReadOnlyTable;

// --- Creation ---

TXbTable::TXbTable(TComponent* owner) : TDataSet(owner) {
  FExtraIndexes.OnChange = [this] {
    FIndexDefs.Updated = false;
    RefreshIndexDefs();
  };
  FMasterLink = std::make_unique<TMasterLink>(*this);
}

TXbTable::~TXbTable() {
  DestroyDataSet();
  FMasterLink->SetDataSource(nullptr);
  if (FRoute.Connection) {
    FRoute.Connection->RemoveUser(this);
    FRoute.Connection->UnregisterTable(this);
  }
}

void TXbTable::Loaded() {
  TDataSet::Loaded();
  if (FRoute.AccessMethod == amLocal) EnsureEngine();
  if (FRoute.Connection) FRoute.Connection->SetDatabaseName(FDatabaseName);
}

void TXbTable::Notification(TComponent* component) {
  (void)component;
}

// --- Properties ---

void TXbTable::SetDatabaseName(const std::string& value) {
  if (value == FDatabaseName) return;
  FDatabase = nullptr;
  FDatabaseName = value;
  if (value.find(':') != std::string::npos || value.find('\\') != std::string::npos)
    FRoute.AccessMethod = amLocal;
  if (FRoute.Connection) FRoute.Connection->SetDatabaseName(value);
  if (Active() && !FTableName.empty()) {
    if (FRoute.AccessMethod == amLocal) ResolveTableDir();
    if (!E::FileExists(R(), FDatabaseName, FullTableName()))
      Close();
    else
      ResetFieldDefs();
  }
  if (FMasterSource && FMasterSource->Enabled()) {
    FMasterSource->SetEnabled(false);
    FMasterSource->SetEnabled(true);
  }
}

void TXbTable::SetTableName(const std::string& value) {
  if (value == FTableName) return;
  if (FArea != 0 || Active()) throw EXbError(kOpenTable);
  FTableName = value;
  ResetFieldDefs();
}

void TXbTable::ResetFieldDefs() {
  MutableFieldDefs().clear();
  if (Live()) {
    LoadFieldDefs();
    FIndexDefs.Updated = false;
    RefreshIndexDefs();
  }
}

void TXbTable::SetTableType(TXbTableType value) {
  FTableType = value;
  ResetFieldDefs();
}

void TXbTable::SetAccessMethod(TAccessMethod value) {
  if (Active()) throw EXbError("Cannot change data access method while table is open");
  FRoute.AccessMethod = value;
  if (value == amLocal) EnsureEngine();
}

void TXbTable::SetXbConnection(TXbConnection* value) {
  if (FRoute.Connection) {
    FRoute.Connection->RemoveUser(this);
    FRoute.Connection->UnregisterTable(this);
  }
  FRoute.Connection = value;
  if (value) {
    value->RegisterTable(this);
    value->AddUser(this);
  }
}

void TXbTable::ConnectionRemoved(TXbConnection* connection, bool answering) {
  if (connection != FRoute.Connection) return;
  // A work area on a server that no longer answers is gone with it.
  if (!answering && FRoute.AccessMethod == amServer) FArea = 0;
  Close();
  if (answering) connection->UnregisterTable(this);
  FRoute.Connection = nullptr;
}

void TXbTable::SetExclusive(bool value) {
  if (FArea != 0 && value != FExclusive) throw EXbError(kOpenTable);
  FExclusive = value;
}

void TXbTable::SetReadOnly(bool value) {
  if (FArea != 0 && value != FReadOnly) throw EXbError(kOpenTable);
  FReadOnly = value;
}

void TXbTable::SetCommitLevel(TXbCommitLevel value) {
  if (Active()) throw EXbError("Cannot change the commit level while the table is opened");
  FCommitLevel = value;
}

void TXbTable::SetFetchCount(int32_t value) {
  if (FArea != 0) throw EXbError(kOpenTable);
  FFetchCount = value <= 0 ? 1 : value;
}

void TXbTable::SetOEMTranslate(bool value) {
  if (value == FOEMTranslate) return;
  FOEMTranslate = value;
  if (FArea > 0) {
    Select();
    E::xb_SetTranslate(R(), Flag(value));
    ComponentResync();
  }
}

void TXbTable::SetTurboRead(bool value) {
  FTurboRead = value;
  if (FArea > 0) {
    Select();
    E::xb_SetTurboRead(R(), Flag(value));
  }
}

void TXbTable::SetPassword(const std::string& value) {
  FPassword = value;
  if (FArea > 0) {
    Select();
    E::xb_SetPassword(R(), value.c_str());
    ComponentResync();
  }
}

void TXbTable::SetSpeedMode(bool value) {
  if (value == FSpeedMode) return;
  if (Live()) {
    if (value) {
      UpdateCursorPos();
      FSpeedMode = true;
    } else {
      FSpeedMode = false;
      Select();
      MarkCurrent(E::xb_RecNo(R()), bfCurrent);
      ComponentResync();
    }
    return;
  }
  FSpeedMode = value;
}

void TXbTable::SetSequenced(bool value) {
  if (value == FSequenced) return;
  FSequenced = value;
  if (Live()) {
    UpdateCursorPos();
    ComponentResync();
  }
}

std::string TXbTable::Version() {
  if (FRoute.AccessMethod == amLocal) EnsureEngine();
  return Copy(E::xb_Version(R())) + ", " + ComponentVersion();
}

// --- Record numbers and counts ---

int32_t TXbTable::RecNo() const {
  if (FArea < 1) return 0;
  if (FSpeedMode) {
    Select();
    return E::xb_RecNo(R());
  }
  const char* buffer = State() == dsCalcFields ? FCalcBuffer : ActiveBuffer();
  return buffer ? GetBookmarkData(buffer) : 0;
}

void TXbTable::SetRecNo(int32_t value) {
  if (FArea < 1) return;
  if (FSpeedMode) {
    Select();
    E::xb_Go(R(), value);
    FCachedRecNo = value;
    CursorPosChanged();
    return;
  }
  BeginMove();
  MarkCurrent(value, bfCurrent);
  ComponentResync();
  EndMove();
}

void TXbTable::RefreshCounts() {
  if (FArea < 1) return;
  Select();
  FRawCount = E::xb_RecCount(R());
  switch (SequencedCount) {
    case scAllCount:
      FSeqCount = E::xb_Count(R());
      break;
    case scFilterOnlyCount:
      FSeqCount = E::xb_QueryRecCount(R());
      break;
    default:
      FSeqCount = FRawCount;
      break;
  }
  FCountStale = false;
}

int32_t TXbTable::RecordCount() {
  if (FArea < 1) return 0;
  if (FCountStale || FSeqCount == -1) RefreshCounts();
  return FSeqCount;
}

int32_t TXbTable::SequenceNumber() {
  if (FArea < 1 || !FCursorOpen) return 0;
  Select();
  UpdateCursorPos();
  if (FOrderNo == 0 || FTableType == ttXBNTX) return FCachedRecNo;
  if (FCountStale || FSeqCount == -1) RefreshCounts();
  if (FCachedPos == -1) {
    Select();
    FCachedPos = static_cast<int32_t>(std::trunc(E::xb_OrderPosGet(R()) * FSeqCount));
  }
  return FCachedPos;
}

void TXbTable::SetSequenceNumber(int32_t n) {
  if (FArea < 1) return;
  CheckBrowseMode();
  Select();
  E::xb_Go(R(), n);
  if (FSeqCount > 0) E::xb_OrderPosSet(R(), static_cast<double>(n) / FSeqCount);
  CursorPosChanged();
  MarkCurrent(E::xb_RecNo(R()), bfCurrent);
  ComponentResync();
}

int32_t TXbTable::BookmarkOrder(const int32_t* a, const int32_t* b) {
  if (!a || !b) return 2;
  auto byNumber = [](int32_t x, int32_t y) { return x < y ? -1 : x == y ? 0 : 1; };
  if (FIndexName.empty()) return byNumber(*a, *b);
  Select();
  int32_t saved = E::xb_RecNo(R());
  auto keyText = [&](int32_t recNo, int32_t& type, bool first, int32_t& physical) {
    E::xb_Go(R(), recNo);
    physical = E::xb_RecNo(R());
    std::string key = Copy(E::xb_IndexKey(R()));
    if (first) type = E::xb_EvalTest(R(), key.c_str());
    if (type == XB_EXPR_NUMERIC) return CGeneralText(E::xb_EvalNumeric(R(), key.c_str()));
    if (type == XB_EXPR_LOGICAL)
      return std::to_string(E::xb_EvalLogical(R(), key.c_str()) ? -1 : 0);
    return Copy(E::xb_EvalString(R(), key.c_str()));
  };
  int32_t type = 0, ra = 0, rb = 0;
  std::string va = keyText(*a, type, true, ra);
  std::string vb = keyText(*b, type, false, rb);
  int32_t result;
  if (va != vb) {
    bool descending = E::SysProp(R(), XB_PROP_DESCENDING, 0) != 0;
    Select();
    std::string expression = "\"" + va + "\" < \"" + vb + "\"";
    bool less = E::xb_EvalLogical(R(), expression.c_str()) != 0;
    result = less != descending ? -1 : 1;
  } else {
    result = byNumber(ra, rb);
  }
  E::xb_Go(R(), saved);
  CursorPosChanged();
  return result;
}

// --- Checks ---

void TXbTable::CheckClosed() const {
  if (FArea < 1) throw EXbError(kClosedTable);
}
void TXbTable::CheckReadOnly() const {
  if (FReadOnly) throw EXbError(kReadOnlyTable);
}
void TXbTable::CheckExclusive() const {
  if (!FExclusive)
    throw EXbError("Table must be opened in Exclusive mode to perform this operation");
}
void TXbTable::CheckOrder() const {
  if (FIndexName.empty()) throw EXbError(kNeedsOrder);
}

// --- The current record's deletion flag ---

bool TXbTable::Deleted() {
  if (FArea < 1) return false;
  // A record being added has no record number yet and is in no file: it is not deleted, and
  // the engine is not moved for it (a grid asks while painting such a row).
  int32_t recNo = RecNo();
  if (recNo <= 0) return false;
  Select();
  E::xb_Go(R(), recNo);
  FCachedRecNo = recNo;
  FCachedPos = FIndexName.empty() ? recNo : -1;
  CursorPosChanged();
  // The cursor update records that the engine stands on the active buffer's record. A buffer
  // flagged before the first or past the last record would send the cursor to an end and
  // leave a pending end move for the next fetch; the engine is left on the record instead.
  if (!FSpeedMode && State() != dsCalcFields && ActiveBuffer() &&
      GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
    UpdateCursorPos();
  Select();
  return E::xb_Deleted(R()) != 0;
}
