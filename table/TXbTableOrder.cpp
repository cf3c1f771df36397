// TXbTable's index order and search: orders and index files, seek, scopes, filters and queries.
#include "TXbTable.h"

#include <strings.h>

#include "AsciiText.h"
#include "TMasterLink.h"
#include "TXbTableSupport.h"
#include "TablePath.h"

using E = TXbAccess;
using tablepath::DirPart;
using tablepath::Extension;
using tablepath::FilePart;
using tablepath::HasExtension;
using tablepath::Native;
using tablepath::StemBeforeFirstDot;
using xbcodec::TrimBlanks;
using xbcodec::UpperAscii;
using xbtable::Copy;
using xbtable::Flag;
using xbtable::kClosedTable;

// Checks the tag and expression, evaluating the expression with xb_EvalTest, where 0 means
// invalid. Then creates the tag, makes the engine's result the current order and rebuilds the
// index defs. An empty file or condition is passed to the engine as a null pointer. With a
// condition the cursor goes to the top; otherwise it resyncs in place.
int16_t TXbTable::IndexTag(const std::string& file, const std::string& tag,
                           const std::string& expression, int16_t option, bool descend,
                           const std::string& condition) {
  CheckClosed();
  if (tag.empty()) throw EXbError("Missing Parameter to IndexTag Method: Index Tag Name");
  if (expression.empty())
    throw EXbError("Missing Parameter to Index or IndexTag Method: Index Expression");
  Select();
  if (E::xb_EvalTest(R(), expression.c_str()) == 0)
    throw EXbError("Invalid index expression [" + expression + "]");
  // Control characters are trimmed only from the name given to the engine; FIndexName keeps the
  // tag as passed.
  std::string trimmed(xbcodec::TrimControl(tag));
  int16_t result = static_cast<int16_t>(
      E::xb_IndexTag(R(), file.empty() ? static_cast<const char*>(nullptr) : file.c_str(),
                     trimmed.c_str(), expression.c_str(), option, Flag(descend),
                     condition.empty() ? static_cast<const char*>(nullptr) : condition.c_str()));
  FOrderNo = result;
  FIndexName = tag;
  FIndexDefs.Updated = false;
  RefreshIndexDefs();
  FCountStale = true;
  CursorPosChanged();
  if (!condition.empty())
    GoTop();
  else
    ComponentResync();
  return result;
}

// Returns 0 while the table has no work area.
int16_t TXbTable::TagArea(const std::string& tag) {
  if (FArea < 1) return 0;
  Select();
  return static_cast<int16_t>(E::xb_TagArea(R(), tag.c_str()));
}

// Sets the engine order and reads the order's name: xb_IndexName for NTX tables, xb_TagName
// otherwise. FOrderNo takes the requested order, not the engine's return value. A live dataset is
// then repositioned onto its current record under the new order.
int16_t TXbTable::SetOrder(int16_t order) {
  CheckClosed();
  if (Live()) CheckBrowseMode();
  Select();
  int16_t result = static_cast<int16_t>(E::xb_SetOrder(R(), order));
  std::string name =
      Copy(FTableType == ttXBNTX ? E::xb_IndexName(R(), order) : E::xb_TagName(R(), order));
  FOrderNo = order;
  FIndexName = name;
  FCountStale = true;
  CursorPosChanged();
  if (Live()) SetRecNo(RecNo());
  return result;
}

int16_t TXbTable::IndexOrd() {
  CheckClosed();
  Select();
  // Reads the engine's current order back and caches it in FOrderNo.
  FOrderNo = E::xb_IndexOrd(R());
  return static_cast<int16_t>(FOrderNo);
}

std::string TXbTable::IndexKey() {
  // Returns an empty key while closed; otherwise CheckOrder runs first.
  if (FArea < 1) return {};
  CheckOrder();
  Select();
  return Copy(E::xb_IndexKey(R()));
}

bool TXbTable::Seek(const std::string& key) {
  CheckClosed();
  CheckOrder();
  BeginMove();
  Select();
  bool found = E::xb_Seek(R(), key.c_str()) != 0;
  // Taken right after the seek and before any GoBottom, so on a miss the bookmark keeps the record
  // number the seek left.
  FCachedRecNo = E::xb_RecNo(R());
  if (found) {
    MarkCurrent(FCachedRecNo, bfCurrent);
  } else {
    E::xb_GoBottom(R());
    FPendingLast = true;
    MarkCurrent(FCachedRecNo, bfEOF);
  }
  CursorPosChanged();
  ComponentResync();
  EndMove();
  return found;
}

// Returns the 1-based line of FExtraIndexes that matches name, ignoring case, or 0 when none does;
// SetIndexName uses the result as an order number.
int32_t TXbTable::FindIndexFileLine(const std::string& name) const {
  for (size_t i = 0; i < FExtraIndexes.Count(); ++i)
    if (strcasecmp(FExtraIndexes[i].c_str(), name.c_str()) == 0) return static_cast<int32_t>(i + 1);
  return 0;
}

// Stores the name even while closed, so EngineOpen can apply it later. For NTX tables two names
// with the same stem before the first dot, ignoring case, count as equal, so "CUST.NTX" after
// "cust" changes nothing. An empty name gives order 0. A non-NTX name without an .IDX extension is
// looked up as a tag. Any other name is matched against the extra index lines, or its file is
// opened.
void TXbTable::SetIndexName(const std::string& value) {
  if (value == FIndexName) return;
  if (FTableType == ttXBNTX &&
      xbcodec::EqualsNoCase(StemBeforeFirstDot(value), StemBeforeFirstDot(FIndexName)))
    return;
  FIndexName = value;
  if (FArea < 1) return;
  Select();
  if (Live()) {
    CheckBrowseMode();
    Select();
  }
  int32_t n = 0;
  if (value.empty()) {
    n = 0;
  } else if (FTableType != ttXBNTX && !xbcodec::EqualsNoCase(Extension(value), ".IDX")) {
    n = E::xb_TagArea(R(), value.c_str());
  } else {
    n = FindIndexFileLine(value);
    if (n == 0) {
      std::string file = CompletedIndexFile(value, false);
      if (E::FileExists(R(), FDatabaseName, file)) {
        n = E::xb_IndexOpen(R(), file.c_str());
        FIndexDefs.Updated = false;
        RefreshIndexDefs();
        Select();
      }
    }
  }
  // Only a live dataset rejects a name that resolved to nothing; otherwise order 0, the natural
  // order, is set.
  if (Live() && !value.empty() && n == 0) throw EXbError("Invalid IndexName value : " + value);
  E::xb_SetOrder(R(), n);
  FOrderNo = n;
  FCountStale = true;
  CursorPosChanged();
  if (Live()) {
    UpdateCursorPos();
    if (FMasterLink->Active() && FMasterLink->HasFields()) MasterChanged();
    ComponentResync();
  }
}

// Builds the index defs by switching the engine through each order 1..k and reading its key, name,
// type and descending flag, then restores the order that was current. Does nothing while closed or
// while Updated is set. NTX orders with no index name are skipped, and an empty name or key
// throws.
void TXbTable::RefreshIndexDefs() {
  if (FArea < 1 || FIndexDefs.Updated) return;
  Select();
  E::xb_SetStringType(R(), 1);
  int32_t k = E::SysProp(R(), XB_PROP_ORDER_COUNT, 0);
  FIndexDefs.Items.clear();
  Select();
  if (k > 0) {
    int32_t saved = E::xb_IndexOrd(R());
    for (int32_t i = 1; i <= k; ++i) {
      std::string file;
      if (FTableType == ttXBNTX) {
        file = Copy(E::xb_IndexName(R(), i));
        if (file.empty()) continue;
      }
      E::xb_SetOrder(R(), i);
      CursorPosChanged();
      std::string key = UpperAscii(Copy(E::xb_IndexKey(R())));
      std::string name = FTableType == ttXBNTX ? file : Copy(E::xb_TagName(R(), i));
      TIndexDef def;
      if (FTableType == ttXBNTX) def.Options |= ixNonMaintained;
      int32_t type = E::xb_IndexType(R());
      if (type == 2 || type == 4) def.Options |= ixUnique;
      if (key.find("UPPER(") != std::string::npos) def.Options |= ixCaseInsensitive;
      if (E::SysProp(R(), XB_PROP_DESCENDING, 0) != 0) def.Options |= ixDescending;
      Select();
      // A key containing '+', '(' or '-' counts as an expression, so "UPPER(NAME)" is both an
      // expression and case-insensitive, while "NAME" takes its Fields from xb_IndexKeyField.
      if (key.find_first_of("+(-") != std::string::npos) def.Options |= ixExpression;
      if (name.empty() || key.empty()) throw EXbError("Invalid Index File or Tag");
      def.Name = name;
      if (def.Options & ixExpression)
        def.Expression = key;
      else
        def.Fields = Copy(E::xb_IndexKeyField(R()));
      def.Source = FTableType == ttXBNTX ? file : FilePart(Copy(E::xb_IndexName(R(), i)));
      FIndexDefs.Items.push_back(def);
    }
    // Restoring the saved order leaves the scan without effect on the cursor's order.
    E::xb_SetOrder(R(), saved);
  }
  FIndexDefs.Updated = true;
}

void TXbTable::SetExtraIndexes(const std::vector<std::string>& lines) {
  // Clears the index name before the list is replaced; while open this also sets order 0.
  SetIndexName("");
  FExtraIndexes.Assign(lines);
  if (FArea >= 1) {
    OpenExtraIndexes();
    FIndexDefs.Updated = false;
    RefreshIndexDefs();
  }
}

// Closes all indexes and reopens the table's own index (non-NTX only), then each non-blank line; a
// line naming a missing file throws. If no order was current before, the first extra index opened
// becomes both the order and FIndexName. With an empty list it returns at once, and the index defs
// are left as they were.
void TXbTable::OpenExtraIndexes() {
  if (FExtraIndexes.Count() == 0) return;
  if (FArea >= 1) {
    Select();
    int32_t saved = E::xb_IndexOrd(R());
    E::xb_CloseIndexes(R());
    if (FTableType != ttXBNTX) {
      std::string own = Native(FTableName);
      if (DirPart(own).empty()) own = FTableDir + own;
      // The own index sits in the table's directory, named with the table name up to its first dot
      // plus IndexExt().
      own = DirPart(own) + StemBeforeFirstDot(own) + IndexExt();
      if (E::FileExists(R(), FDatabaseName, own)) E::xb_IndexOpen(R(), own.c_str());
    }
    E::xb_SetOrder(R(), 0);
    for (const std::string& line : FExtraIndexes.Lines()) {
      if (TrimBlanks(line).empty()) continue;
      // For ttXBNONE tables a line that already has an extension is taken as written; every other
      // line is completed by CompletedIndexFile.
      std::string file = FTableType == ttXBNONE && HasExtension(line)
                             ? Native(line)
                             : CompletedIndexFile(line, true);
      if (!E::FileExists(R(), FDatabaseName, file))
        throw EXbError("Invalid IndexName value : " + line);
      int32_t n = E::xb_IndexOpen(R(), file.c_str());
      if (saved == 0) {
        saved = n;
        FIndexName = file;
      }
    }
    E::xb_SetOrder(R(), saved);
    FOrderNo = saved;
  }
  FIndexDefs.Updated = false;
  RefreshIndexDefs();
  FCountStale = true;
  CursorPosChanged();
  if (Live())
    ComponentResync();
  else if (FCursorOpen)
    UpdateCursorPos();
}

// A null low or high bound means that side is unbounded. After the scope is set, a cursor not at
// EOF goes back to the record it was on. It then skips forward and back to land on a record inside
// the scope, or goes to the bottom when the forward skip hits EOF.
bool TXbTable::ApplyScope(const char* low, const char* high) {
  if (FArea < 1) throw EXbError(kClosedTable);
  std::string lowText = Copy(low), highText = Copy(high);
  if (Live()) CheckBrowseMode();
  Select();
  int32_t r = RecNo();
  Select();
  bool result =
      E::xb_SetScope(R(), low ? lowText.c_str() : nullptr, high ? highText.c_str() : nullptr) != 0;
  FScopeBegin = lowText;
  FScopeEnd = highText;
  if (!E::xb_Eof(R())) {
    E::xb_Go(R(), r);
    E::xb_Skip(R(), 1);
    if (E::xb_Eof(R()))
      E::xb_GoBottom(R());
    else
      E::xb_Skip(R(), -1);
  }
  CursorPosChanged();
  MarkCurrent(E::xb_RecNo(R()), E::xb_Eof(R()) ? bfEOF : bfCurrent);
  FCountStale = true;
  ComponentResync();
  Select();
  // FScoped follows whether the engine reports a non-empty scope text for index 0, not the return
  // value of xb_SetScope.
  FScoped = !Copy(E::xb_GetScope(R(), 0)).empty();
  return result;
}

void TXbTable::SetScopeBegin(const std::string& value) {
  // The new bound takes effect at once only while a scope is on; otherwise it waits for SetScoped.
  FScopeBegin = value;
  if (FScoped) {
    std::string low = FScopeBegin, high = FScopeEnd;
    ApplyScope(low.c_str(), high.c_str());
  }
}

void TXbTable::SetScopeEnd(const std::string& value) {
  FScopeEnd = value;
  if (FScoped) {
    std::string low = FScopeBegin, high = FScopeEnd;
    ApplyScope(low.c_str(), high.c_str());
  }
}

void TXbTable::SetScoped(bool value) {
  if (value == FScoped) return;
  if (value) {
    std::string low = FScopeBegin, high = FScopeEnd;
    FScoped = ApplyScope(low.c_str(), high.c_str());
  } else {
    // ApplyScope stores whatever it is given in FScopeBegin and FScopeEnd, so the bounds are saved
    // and restored here, where they are kept for the next time the scope is switched on.
    std::string low = FScopeBegin, high = FScopeEnd;
    ApplyScope(nullptr, nullptr);
    FScopeBegin = low;
    FScopeEnd = high;
    FScoped = false;
  }
}

// Runs the query with no validation and no move bracketing. FSeqCount becomes the query's count
// when xb_QueryTest is positive, and the total record count otherwise. Speed mode and
// ActivateTable's filter call it directly.
int32_t TXbTable::RawQuery(const std::string& condition) {
  int32_t result = E::xb_Query(R(), condition.c_str());
  FSeqCount =
      E::xb_QueryTest(R(), condition.c_str()) > 0 ? E::xb_QueryRecCount(R()) : E::xb_RecCount(R());
  CursorPosChanged();
  return result;
}

// Returns 0 while closed. A non-empty condition must evaluate to a logical result; an empty
// condition clears the query.
int32_t TXbTable::Query(const std::string& condition) {
  if (FArea < 1) return 0;
  Select();
  if (FSpeedMode) return RawQuery(condition);
  if (!condition.empty() && E::xb_EvalTest(R(), condition.c_str()) != XB_EXPR_LOGICAL)
    throw EXbError("Invalid Query Expression\r\r" + condition);
  BeginMove();
  Select();
  int32_t result = RawQuery(condition);
  MarkCurrent(E::xb_RecNo(R()), E::xb_Eof(R()) ? bfEOF : bfCurrent);
  FCountStale = true;
  ComponentResync();
  EndMove();
  return result;
}

void TXbTable::SetFilter(const std::string& value) {
  FFilterText = value;
  // The text is always kept, but it is queried only while the filter is on; otherwise the query is
  // cleared.
  if (FArea >= 1) Query(FFilterOn ? value : std::string());
}

void TXbTable::SetFiltered(bool value) {
  Filtered = value;
  FFilterOn = value;
  // Switching the filter on queries FFilterText; switching it off clears the query.
  if (FArea >= 1) Query(value ? FFilterText : std::string());
}
