/*
 * Keeps a sliding window of record buffers over a table reached through virtual cursor hooks
 * (FetchRecord, CursorToFirst, CursorToBuffer and so on). FBuffers holds FBufferCount window
 * buffers followed by one spare; FRecordCount of them are filled, FActiveRecord is the current
 * one, and FCurrentRecord is the buffer the underlying cursor stands on (-1 when unknown). The
 * window size is the largest buffer count any link of any attached data source asks for, and every
 * change reaches those sources through DataEvent. Editing goes from browse to edit or insert and
 * back through Post or Cancel, each of which rereads the window around the cursor with Resync.
 */
#include "TDataSet.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

#include "TDataLink.h"
#include "TDataSource.h"
#include "TField.h"

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

// The guard in DestroyDataSet lets it run only once, even if it was already called before this
// destructor.
TDataSet::~TDataSet() {
  DestroyDataSet();
}

void TDataSet::DestroyDataSet() {
  if (FDestroyed) return;
  FDestroyed = true;
  // BeginDestroy comes first so that Close skips BeforeClose and AfterClose.
  BeginDestroy();
  if (FActive) Close();
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
  // Persistent field objects outlive no record set: they are told it is gone.
  for (TField* f : std::vector<TField*>(FFields)) f->SetDataSet(nullptr);
  FOwnedFields.clear();
}

// --- State and notifications ---

void TDataSet::SetState(TDataSetState value) {
  // Setting the same state sends no event and keeps FModified; any real change clears FModified.
  if (FState == value) return;
  FState = value;
  FModified = false;
  DataEvent(deUpdateState);
}

// Unlike SetState, sends no event and leaves FModified alone; the returned state is meant for
// RestoreState.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
  TDataSetState old = FState;
  FState = value;
  return old;
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  switch (event) {
    case deFieldChange: {
      // For deFieldChange, info carries the changed field's pointer; only data fields mark the
      // record modified.
      auto* field = reinterpret_cast<TField*>(info);
      if (field && field->FieldKind == fkData) FModified = true;
      if (HasCalcFields() && FState != dsSetKey && AutoCalcFields && ActiveBuffer())
        CalculateFields(ActiveBuffer());
      break;
    }
    default:
      break;
  }
  // While controls are disabled or a block read runs, events are not passed on. Only a change to
  // inactive or a layout change is remembered, as deLayoutChange for EnableControls to send.
  // Dispatch goes over a copy because a source may leave during it.
  if (FDisableCount == 0 && FState != dsBlockRead) {
    for (TDataSource* source : std::vector<TDataSource*>(FDataSources))
      source->DataEvent(event, info);
  } else if ((event == deUpdateState && FState == dsInactive) || event == deLayoutChange) {
    FDeferredEvent = deLayoutChange;
  }
}

void TDataSet::DisableControls() {
  // Only the outermost call records the state and resets the deferred event to deDataSetChange.
  if (FDisableCount == 0) {
    FDisableState = FState;
    FDeferredEvent = deDataSetChange;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  // An unmatched EnableControls is ignored.
  if (FDisableCount == 0) return;
  if (--FDisableCount == 0) {
    // Example: disabled in browse and closed in between, only deUpdateState is sent, because the
    // deferred event needs both states active.
    if (FDisableState != FState) DataEvent(deUpdateState);
    if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FDeferredEvent);
  }
}

// --- Data sources, links and the window size ---

void TDataSet::RemoveOwnLink(TDataLink* link) {
  FOwnLinks.erase(std::remove(FOwnLinks.begin(), FOwnLinks.end(), link), FOwnLinks.end());
}

void TDataSet::AddDataSource(TDataSource* source) {
  FDataSources.push_back(source);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), source),
                     FDataSources.end());
  UpdateBufferCount();
}

void TDataSet::UpdateBufferCount() {
  // Does nothing while closed. The size is the largest FBufferCount of any link and never below 1.
  if (!IsCursorOpen() || !FActive) return;
  int32_t wanted = 1;
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->FDataLinks) wanted = std::max(wanted, link->FBufferCount);
  SetBufferCount(wanted);
}

// FBuffers always ends in the spare buffer, so it holds FBufferCount + 1 entries after every
// resize.
void TDataSet::SetBufferCount(int32_t value) {
  if (value == FBufferCount) return;
  Filled();
  if (value > FBufferCount) {
    // The spare stays last: new buffers go in before it.
    while (FBufferCount < value) {
      char* b = CreateRecordBuffer();
      FBuffers.insert(FBuffers.begin() + FBufferCount, b);
      ++FBufferCount;
    }
    // Adds a spare when the vector started with none.
    if (FBuffers.size() < static_cast<size_t>(FBufferCount + 1))
      FBuffers.push_back(CreateRecordBuffer());
    if (!FActive || FRecordCount == 0) return;
    // Reads forward first, then backward; records read backward push the active index down.
    // Example: growing 3 to 5 at the end of the table, no record comes forward, 2 come back, and
    // the active index moves from 1 to 3.
    GetNextRecords();
    int32_t added = GetPriorRecords();
    FActiveRecord += added;
    // A link that is not active yet (one being connected) places its window when it becomes
    // active; shifting it here would leave the records read above it out of its window.
    // A link keeps the records it showed; one whose window now reaches past the records read
    // (the link that grew, near the end of the table) shows the last ones, those read above
    // included, so that a grid made taller at the last record fills its rows.
    for (TDataSource* source : FDataSources)
      for (TDataLink* link : source->FDataLinks) {
        if (!link->Active()) continue;
        // Example: with 5 records read and added 2, a 3-row link at first 0 moves to 2 and keeps
        // its records, while a 5-row link moves to min(2, 0) = 0 and shows all five.
        int32_t first =
            std::min(link->FFirstRecord + added, std::max(0, FRecordCount - link->FBufferCount));
        link->FFirstRecord = first + link->FollowActive(first);
      }
    return;
  }
  // Shrinking keeps the records from the first one any active link shows (or the active one).
  int32_t offset = FActiveRecord;
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->FDataLinks)
      if (link->Active()) offset = std::min(offset, link->FFirstRecord);
  // The offset is the earliest record any active link shows, raised so the active record fits in
  // the new size. Example: value 2, active 4 and a link at first 1 give max(1, 3, 0) = 3, leaving
  // the active record at 1.
  offset = std::max({offset, FActiveRecord - value + 1, 0});
  if (offset > 0) {
    // The rotation stays before the spare, so the buffers being dropped collect past the new
    // count.
    std::rotate(FBuffers.begin(), FBuffers.begin() + offset, FBuffers.begin() + FBufferCount);
    FActiveRecord -= offset;
    FRecordCount = std::max(0, FRecordCount - offset);
    if (FCurrentRecord >= 0) FCurrentRecord -= offset;
    for (TDataSource* source : FDataSources)
      for (TDataLink* link : source->FDataLinks)
        link->FFirstRecord = std::max(0, link->FFirstRecord - offset);
  }
  // The old spare is kept as the spare; the buffers past the new count go.
  char* spare = FBuffers[FBufferCount];
  for (int32_t i = value; i < FBufferCount; ++i) DestroyRecordBuffer(FBuffers[i]);
  FBuffers.resize(value);
  FBuffers.push_back(spare);
  FBufferCount = value;
  FRecordCount = std::min(FRecordCount, value);
  // The cursor's buffer is gone, so its position becomes unknown and UpdateCursorPos will move it
  // again.
  if (FCurrentRecord >= FRecordCount) FCurrentRecord = -1;
  FActiveRecord = std::min(FActiveRecord, std::max(0, FRecordCount - 1));
}

int32_t TDataSet::SetActiveRecord(int32_t index) {
  Filled();
  int32_t old = FActiveRecord;
  // An index outside the filled records is ignored; index 0 is allowed even for an empty window.
  // The old index is returned for restoring.
  if (index >= 0 && index < std::max(1, FRecordCount)) FActiveRecord = index;
  return old;
}

// --- Fetching ---

void TDataSet::SetCursorToBuffer(int32_t index) {
  char* buffer = FBuffers[index];
  // A buffer flagged bfBOF or bfEOF stands before the first or after the last record, so the
  // cursor goes to that end instead of to a bookmark.
  switch (GetBookmarkFlag(buffer)) {
    case bfBOF:
      CursorToFirst();
      break;
    case bfEOF:
      CursorToLast();
      break;
    default:
      CursorToBuffer(buffer);
      break;
  }
  FCurrentRecord = index;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0 && FCurrentRecord != FActiveRecord) SetCursorToBuffer(FActiveRecord);
}

// Fetches into the slot after the filled records. With a full window that slot is the spare, and
// rotating left turns the oldest record into the new spare. Example: [A,B,C,S] becomes [B,C,S,A].
bool TDataSet::GetNextRecord() {
  if (FRecordCount > 0 && FCurrentRecord != FRecordCount - 1) SetCursorToBuffer(FRecordCount - 1);
  char* buffer = FBuffers[FRecordCount];
  if (FetchRecord(buffer, gmNext) != grOK) {
    // A failed fetch leaves the cursor position unknown.
    FCurrentRecord = -1;
    return false;
  }
  if (FRecordCount == FBufferCount)
    std::rotate(FBuffers.begin(), FBuffers.begin() + 1, FBuffers.begin() + FBufferCount + 1);
  else
    ++FRecordCount;
  FCurrentRecord = FRecordCount - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0 && FCurrentRecord != 0) SetCursorToBuffer(0);
  // The fetched buffer is rotated to the front. With a full window the last record falls into the
  // spare slot. Example: [A,B,C,S] becomes [S,A,B,C].
  char* buffer = FBuffers[FRecordCount];
  if (FetchRecord(buffer, gmPrior) != grOK) {
    FCurrentRecord = -1;
    return false;
  }
  std::rotate(FBuffers.begin(), FBuffers.begin() + FRecordCount,
              FBuffers.begin() + FRecordCount + 1);
  if (FRecordCount < FBufferCount) ++FRecordCount;
  FCurrentRecord = 0;
  return true;
}

int32_t TDataSet::GetNextRecords() {
  int32_t n = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) ++n;
  return n;
}

int32_t TDataSet::GetPriorRecords() {
  int32_t n = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) ++n;
  return n;
}

void TDataSet::ClearBuffers() {
  DropFill();
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  // An empty window is at both BOF and EOF.
  FBOF = true;
  FEOF = true;
}

// --- Open and close ---

void TDataSet::SetActive(bool value) {
  if (value)
    Open();
  else
    Close();
}

void TDataSet::Open() {
  if (FActive) return;
  if (BeforeOpen) BeforeOpen(*this);
  // A failed open forces the state to inactive directly, so no deUpdateState is sent, and frees
  // whatever OpenCursor set up before throwing again.
  try {
    OpenCursor();
  } catch (...) {
    FState = dsInactive;
    CloseCursor();
    throw;
  }
  SetState(dsBrowse);
  if (AfterOpen) AfterOpen(*this);
}

void TDataSet::OpenCursor() {
  // With no fields before opening, the fields made while opening count as default ones, and
  // CloseCursor destroys them.
  FDefaultFields = FFields.empty();
  FActive = true;
  ActivateTable();
  // Starts from the spare alone; SetBufferCount then builds the window in front of it.
  FBufferCount = 0;
  FBuffers.clear();
  FBuffers.push_back(CreateRecordBuffer());  // the spare
  FCalcBuffer = CreateRecordBuffer();
  int32_t wanted = 1;
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->FDataLinks) wanted = std::max(wanted, link->FBufferCount);
  SetBufferCount(wanted);
  // ClearBuffers resets the counts and flags so that the read below starts from an empty window.
  ClearBuffers();
  CursorToFirst();
  GetNextRecords();
  // After opening, the first record is current, so BOF holds; EOF holds only when nothing was
  // read.
  FBOF = true;
  FEOF = FRecordCount == 0;
}

void TDataSet::Close() {
  if (!FActive) return;
  if (!Destroying() && BeforeClose) BeforeClose(*this);
  SetState(dsInactive);
  CloseCursor();
  if (!Destroying() && AfterClose) AfterClose(*this);
}

void TDataSet::CloseCursor() {
  // DeactivateTable runs only when FActive was set, as it is from partway through OpenCursor
  // onward.
  bool opened = FActive;
  FActive = false;
  ClearBuffers();
  for (char* b : FBuffers) DestroyRecordBuffer(b);
  FBuffers.clear();
  if (FCalcBuffer) DestroyRecordBuffer(FCalcBuffer);
  FCalcBuffer = nullptr;
  FBufferCount = 0;
  if (opened) DeactivateTable();
  if (FDefaultFields) DestroyDefaultFields();
  FDefaultFields = false;
}

// --- Fields ---

void TDataSet::AddField(TField* field) {
  // Adding a field already in the list does nothing.
  if (std::find(FFields.begin(), FFields.end(), field) == FFields.end()) FFields.push_back(field);
}

void TDataSet::RemoveField(TField* field) {
  FFields.erase(std::remove(FFields.begin(), FFields.end(), field), FFields.end());
}

void TDataSet::MoveField(TField* field, int32_t index) {
  auto it = std::find(FFields.begin(), FFields.end(), field);
  if (it == FFields.end()) return;
  FFields.erase(it);
  // Example: with 4 other fields, index 50 puts the field last and -1 puts it first.
  index = std::clamp<int32_t>(index, 0, static_cast<int32_t>(FFields.size()));
  FFields.insert(FFields.begin() + index, field);
  DataEvent(deLayoutChange);
}

TField* TDataSet::FindField(const std::string& name) const {
  for (TField* f : FFields)
    if (strcasecmp(f->FieldName.c_str(), name.c_str()) == 0) return f;
  return nullptr;
}

TField* TDataSet::FieldByName(const std::string& name) const {
  TField* f = FindField(name);
  if (!f) throw EDatabaseError("Field '" + name + "' not found");
  return f;
}

void TDataSet::CreateFields() {
  for (const TFieldDef& def : FFieldDefs) {
    std::unique_ptr<TField> field = CreateFieldOfType(def.DataType, def.Size);
    // A type that CreateFieldOfType does not make (a null result) gets no field.
    if (!field) continue;
    field->FieldName = def.Name;
    field->Required = def.Required;
    field->SetFieldNo(def.FieldNo);
    field->SetDataSet(this);
    FOwnedFields.push_back(std::move(field));
  }
}

void TDataSet::DestroyDefaultFields() {
  for (auto& f : FOwnedFields) f->SetDataSet(nullptr);
  FOwnedFields.clear();
}

// Binding gives each data field the number of the definition whose name matches without regard to
// case, 0 when none matches. It lays out the other fields one after another in the calculated
// area, each taking DataSize plus one byte. Example: sizes 4 and 8 give offsets 0 and 5 and a
// total of 14. Unbinding only resets the size to 0.
void TDataSet::BindFields(bool binding) {
  FCalcFieldsSize = 0;
  for (TField* f : FFields) {
    if (binding && f->FieldKind == fkData) {
      f->SetFieldNo(0);
      for (const TFieldDef& def : FFieldDefs)
        if (strcasecmp(def.Name.c_str(), f->FieldName.c_str()) == 0) f->SetFieldNo(def.FieldNo);
    }
    if (binding && f->FieldKind != fkData) {
      f->SetOffset(FCalcFieldsSize);
      FCalcFieldsSize += f->DataSize() + 1;
    }
  }
}

void TDataSet::CalculateFields(char* buffer) {
  if (!HasCalcFields()) return;
  // The state and FCalcBuffer point at the given buffer only while OnCalcFields runs, and both are
  // restored even if it throws.
  TDataSetState saved = SetTempState(dsCalcFields);
  char* savedCalc = FCalcBuffer;
  FCalcBuffer = buffer;
  try {
    ClearCalcArea(buffer);
    if (OnCalcFields) OnCalcFields(*this);
  } catch (...) {
    FCalcBuffer = savedCalc;
    RestoreState(saved);
    throw;
  }
  FCalcBuffer = savedCalc;
  RestoreState(saved);
}

// --- Moving ---

void TDataSet::CheckActive() const {
  if (!FActive) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  // deCheckBrowseMode lets controls hand over pending input first. An edit with no modification is
  // cancelled, and key entry is posted.
  DataEvent(deCheckBrowseMode);
  switch (FState) {
    case dsEdit:
    case dsInsert:
      UpdateRecord();
      if (FModified)
        Post();
      else
        Cancel();
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    CursorToFirst();
    GetNextRecords();
  } catch (...) {
    FBOF = true;
    FEOF = FRecordCount == 0;
    DataEvent(deDataSetChange);
    throw;
  }
  FBOF = true;
  FEOF = FRecordCount == 0;
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  CursorToLast();
  // Records are read backward from the end, so the last record sits in the last filled buffer.
  GetPriorRecords();
  FActiveRecord = std::max(0, FRecordCount - 1);
  FEOF = true;
  FBOF = FRecordCount == 0;
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

int32_t TDataSet::MoveBy(int32_t distance) {
  CheckBrowseMode();
  DoBeforeScroll();
  // BeforeScroll has already fired when this returns 0 at an end.
  if ((distance > 0 && FEOF) || (distance < 0 && FBOF)) return 0;
  Filled();
  FBOF = false;
  FEOF = false;
  int32_t oldCount = FRecordCount;
  int32_t scrolled = 0;
  int32_t moved = 0;
  // Returns the signed count actually moved. scrolled counts window shifts, negative going
  // forward. Example: a full 3-record window with active 2 and distance 2 fetches twice, dropping
  // a record each time, and sends deDataSetScroll with -2. If the record count changed,
  // deDataSetChange is sent instead.
  if (distance > 0) {
    while (moved < distance) {
      if (FActiveRecord < FRecordCount - 1) {
        ++FActiveRecord;
      } else {
        int32_t before = FRecordCount;
        if (!GetNextRecord()) {
          FEOF = true;
          break;
        }
        if (FRecordCount == before) --scrolled;
        FActiveRecord = FRecordCount - 1;
      }
      ++moved;
    }
  } else {
    while (moved < -distance) {
      if (FActiveRecord > 0) {
        --FActiveRecord;
      } else {
        int32_t before = FRecordCount;
        if (!GetPriorRecord()) {
          FBOF = true;
          break;
        }
        if (FRecordCount == before) ++scrolled;
        FActiveRecord = 0;
      }
      ++moved;
    }
  }
  if (FRecordCount != oldCount)
    DataEvent(deDataSetChange);
  else
    DataEvent(deDataSetScroll, scrolled);
  DoAfterScroll();
  return distance > 0 ? moved : -moved;
}

bool TDataSet::CanDeferFill() const {
  // A fill is deferred only with a window of more than one buffer, no calculated fields and no
  // active filter handler.
  return FBufferCount > 1 && !HasCalcFields() && !(OnFilterRecord && Filtered);
}

void TDataSet::FillWindow(int32_t target, bool priorOnly) {
  FFillTarget = target;
  FFillPriorOnly = priorOnly;
  FFillPending = true;
  if (!CanDeferFill()) DoCompleteFill();
}

// Unless only earlier records are wanted, this reads backward until the active index reaches the
// target, fills forward, then fills backward with any room left. Example: target 2, 5 buffers and
// 1 record give two backward reads, active index 2, then forward reads up to 5.
void TDataSet::DoCompleteFill() {
  FFillPending = false;
  if (!FActive || FRecordCount == 0) return;
  // Whatever ran since the active record was read may have moved the cursor.
  FCurrentRecord = -1;
  if (FFillPriorOnly) {
    FActiveRecord += GetPriorRecords();
  } else {
    while (FActiveRecord < FFillTarget && GetPriorRecord()) ++FActiveRecord;
    GetNextRecords();
    FActiveRecord += GetPriorRecords();
  }
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->FDataLinks) link->SettleRange();
}

void TDataSet::Resync(unsigned mode) {
  // An unread window still tells where the active record was meant to stand.
  int32_t old = FFillPending ? (FFillPriorOnly ? FBufferCount - 1 : FFillTarget) : FActiveRecord;
  DropFill();
  char* spare = FBuffers[FBufferCount];
  // rmExact requires the current record itself. Otherwise the current, next and prior records are
  // tried in turn, and when none is found the window is left empty.
  if (mode & rmExact) {
    CursorPosChanged();
    if (FetchRecord(spare, gmCurrent) != grOK) throw EDatabaseError("Record not found");
  } else if (FetchRecord(spare, gmCurrent) != grOK && FetchRecord(spare, gmNext) != grOK &&
             FetchRecord(spare, gmPrior) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange);
    return;
  }
  // rmCenter with 5 buffers aims for index 2.
  int32_t target = (mode & rmCenter) ? (FBufferCount - 1) / 2 : old;
  // Moves the fetched spare to the front: [A,B,C,D,S] becomes [S,A,B,C,D], with D now the spare
  // and the rest refilled by FillWindow.
  std::rotate(FBuffers.begin(), FBuffers.begin() + FBufferCount, FBuffers.end());
  FRecordCount = 1;
  FCurrentRecord = 0;
  FActiveRecord = 0;
  FBOF = false;
  FEOF = false;
  FillWindow(target, false);
  DataEvent(deDataSetChange);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  if (BeforeRefresh) BeforeRefresh(*this);
  // The cursor is put on the active record before RefreshTable.
  UpdateCursorPos();
  RefreshTable();
  if (AfterRefresh) AfterRefresh(*this);
}

// --- Editing ---

template <typename Step>
void TDataSet::Retry(const TErrorEvent& handler, Step step) {
  // The step repeats as long as the handler sets an action other than daFail or daAbort. A missing
  // handler leaves daFail, which rethrows; daAbort becomes EAbort; an EAbort raised by the step
  // passes straight through.
  for (;;) {
    try {
      step();
      return;
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception& e) {
      TDataAction action = daFail;
      if (handler) handler(*this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort();
    }
  }
}

void TDataSet::CheckCanModify() {
  if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
}

void TDataSet::Edit() {
  // Editing an empty set becomes an insert; a record already being edited or inserted is left
  // alone.
  if (FState == dsEdit || FState == dsInsert) return;
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  Retry(OnEditError, [&] { DoBeforeEdit(); });
  CalculateFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange);
  if (AfterEdit) AfterEdit(*this);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    CancelRecord();
    SetState(dsBrowse);
    Resync(0);
    throw;
  }
  // Values set by OnNewRecord do not count as changes, so CheckBrowseMode cancels a new record the
  // user never touched.
  FModified = false;
  DataEvent(deDataSetChange);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  Filled();
  bool empty = FRecordCount == 0;
  int32_t at = empty ? 0 : FActiveRecord;
  // Moves the buffer after the filled ones (the spare when full) to the active position, pushing
  // the rest down. Example: full [A,B,C,S] with active 1 becomes [A,S,B,C], and C becomes the
  // spare.
  std::rotate(FBuffers.begin() + at, FBuffers.begin() + FRecordCount,
              FBuffers.begin() + FRecordCount + 1);
  char* fresh = FBuffers[at];
  ClearRecordBuffer(fresh);
  if (empty) {
    SetBookmarkFlag(fresh, bfBOF);
  } else {
    // The new record takes the bookmark of the record it was inserted before, so positioning the
    // cursor on it reaches that record.
    SetBookmarkData(fresh, GetBookmarkData(FBuffers[at + 1]));
    SetBookmarkFlag(fresh, bfCurrent);
  }
  if (FRecordCount < FBufferCount) ++FRecordCount;
  // The cursor's buffer shifted down by one; if it fell out of the window its position becomes
  // unknown.
  if (FCurrentRecord >= at) {
    ++FCurrentRecord;
    if (FCurrentRecord >= FRecordCount) FCurrentRecord = -1;
  }
  FActiveRecord = at;
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  char* fresh = FBuffers[0];
  ClearRecordBuffer(fresh);
  // The new record stands alone and flagged past the end; FillWindow then reads only the records
  // before it.
  SetBookmarkFlag(fresh, bfEOF);
  FRecordCount = 1;
  FBOF = false;
  FActiveRecord = 0;
  FillWindow(0, true);
  // The end flag stays set: the new record stands past the last one, so a control knows that
  // moving down from it means leaving the append.
  EndInsertAppend();
}

void TDataSet::UpdateRecord() {
  if (FState != dsEdit && FState != dsInsert && FState != dsSetKey)
    throw EDatabaseError("Dataset not in edit or insert mode");
  // deUpdateRecord lets controls write their pending input into the fields.
  DataEvent(deUpdateRecord);
}

void TDataSet::CheckRequiredFields() {
  // Every required data field that is not read-only must be non-null before BeforePost runs.
  for (TField* f : FFields)
    if (f->Required && !f->ReadOnly && f->FieldKind == fkData && f->IsNull())
      throw EDatabaseError("Field '" + f->DisplayName() + "' must have a value");
}

void TDataSet::Post() {
  UpdateRecord();
  // In dsSetKey, Post only updates the record and returns.
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  CheckRequiredFields();
  if (BeforePost) BeforePost(*this);
  Retry(OnPostError, [&] {
    UpdateCursorPos();
    PostRecord();
  });
  SetState(dsBrowse);
  // Resync rereads the window around the posted record.
  Resync(0);
  if (AfterPost) AfterPost(*this);
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  if (BeforeCancel) BeforeCancel(*this);
  bool wasInsert = FState == dsInsert;
  // Discarding an inserted record counts as a scroll, so the scroll events wrap it.
  if (wasInsert) DoBeforeScroll();
  UpdateCursorPos();
  CancelRecord();
  SetState(dsBrowse);
  Resync(0);
  DoAfterCancel();
  if (wasInsert) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  // A record being inserted is discarded through Cancel instead of being deleted.
  if (FState == dsInsert || FState == dsSetKey) {
    Cancel();
    return;
  }
  if (FRecordCount == 0) throw EDatabaseError("Cannot perform this operation on an empty dataset");
  DataEvent(deCheckBrowseMode);
  if (BeforeDelete) BeforeDelete(*this);
  DoBeforeScroll();
  Retry(OnDeleteError, [&] {
    UpdateCursorPos();
    DeleteCurrent();
  });
  SetState(dsBrowse);
  Resync(0);
  if (AfterDelete) AfterDelete(*this);
  DoAfterScroll();
}

// --- Default hooks: each fires its event ---

void TDataSet::DoBeforeEdit() {
  if (BeforeEdit) BeforeEdit(*this);
}
void TDataSet::DoBeforeInsert() {
  if (BeforeInsert) BeforeInsert(*this);
}
void TDataSet::DoAfterInsert() {
  if (AfterInsert) AfterInsert(*this);
}
void TDataSet::DoAfterCancel() {
  if (AfterCancel) AfterCancel(*this);
}
void TDataSet::DoAfterScroll() {
  if (AfterScroll) AfterScroll(*this);
}
void TDataSet::DoBeforeScroll() {
  if (BeforeScroll) BeforeScroll(*this);
}
void TDataSet::DoOnNewRecord() {
  if (OnNewRecord) OnNewRecord(*this);
}
