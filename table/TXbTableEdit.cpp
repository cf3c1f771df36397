// TXbTable editing: the hooks around edit, insert and cancel, and posting, adding and deleting
// records.
#include "TXbTable.h"

#include "AsciiText.h"
#include "TField.h"
#include "TXbTableSupport.h"

using E = TXbAccess;
using xbcodec::UpperAscii;
using xbtable::Copy;
using xbtable::kEmptyTable;
using xbtable::kReadOnlyTable;

// Ties the dataset's edit cycle to the engine's record locks and writes. Editing locks the current
// record and reloads its image. Inserting remembers the record it started from, and DoAfterCancel
// returns there before unlocking. PostRecord encodes the buffer, appends a blank record for an
// insert unless one already exists, writes the image and any changed blobs, then commits and
// unlocks. AddRecord performs the append and write in one step. DeleteCurrent removes the engine's
// current record and, when deleted records are hidden, moves on to the next one.
void TXbTable::DoBeforeEdit() {
  if (BeforeEdit) BeforeEdit(*this);
  if (FArea <= 0) return;
  Select();
  // In speed mode the engine's current record is locked. Otherwise the record shown in the active
  // buffer is locked, found through its bookmark.
  int32_t recNo = FSpeedMode ? E::xb_RecNo(R()) : GetBookmarkData(ActiveBuffer());
  FCachedRecNo = recNo;
  // A failed lock throws, so the edit never starts and the record is not reloaded.
  if (!E::xb_Rlock(R(), recNo))
    throw EXbError("Record Lock Failure. May be locked by another user or task.");
  // A local work area that reports no alias keeps the lock but skips the reload.
  if (FRoute.AccessMethod == amLocal && Copy(E::xb_Alias(R(), FArea)).empty()) return;
  // DoAfterInsert gives an unposted record the bookmark -1, so there is nothing stored to reload
  // for it.
  if (recNo != -1) {
    E::xb_Go(R(), recNo);
    CursorPosChanged();
    // Re-reading the image after the lock means the edit starts from the record as it is stored
    // now, not as it was first fetched.
    FetchImage();
    ReadImage(ActiveBuffer());
  }
}

void TXbTable::DoBeforeInsert() {
  if (BeforeInsert) BeforeInsert(*this);
  // FInsertFrom records where the cursor was so a cancelled insert can return there. A value of 0
  // means there is nowhere to return to.
  if (FCursorOpen && !IsEmpty())
    FInsertFrom = GetBookmarkData(ActiveBuffer());
  else
    FInsertFrom = 0;
}

void TXbTable::DoOnNewRecord() {
  CopyMasterValues();
  if (OnNewRecord) OnNewRecord(*this);
}

void TXbTable::DoAfterInsert() {
  // The unposted record is marked bfEOF with bookmark -1. DoBeforeEdit recognises that bookmark.
  SetBookmarkFlag(ActiveBuffer(), bfEOF);
  SetBookmarkData(ActiveBuffer(), -1);
  if (AfterInsert) AfterInsert(*this);
}

// Cancelling undoes nothing in the engine. DoAfterCancel only restores the position and releases
// the lock.
void TXbTable::CancelRecord() {}

void TXbTable::DoAfterCancel() {
  if (FArea > 0) {
    Select();
    // The record the insert started from is marked current again, and the buffers are resynced to
    // it.
    if (FInsertFrom > 0) {
      MarkCurrent(FInsertFrom, bfCurrent);
      FInsertFrom = 0;
      ComponentResync();
    }
  }
  if (AfterCancel) AfterCancel(*this);
  if (FArea > 0) {
    Select();
    // The lock is released after the user's AfterCancel handler has run.
    E::xb_Unlock(R(), 0);
  }
}

void TXbTable::DoAfterScroll() {
  if (FArea > 0) UpdateCursorPos();
  if (AfterScroll) AfterScroll(*this);
}

void TXbTable::PostRecord() {
  if (FArea < 1) return;
  Select();
  EncodeColumns(ActiveBuffer());  // a value the table cannot hold fails before anything changes
  // A speed-mode AppendBlank has already created the engine record, so only an ordinary insert
  // appends here.
  if (State() == dsInsert && !FBlankAppended) {
    FCountStale = true;
    E::xb_AppendBlank(R());
    FCachedRecNo = E::xb_RecNo(R());
    FSeqCount = E::xb_RecCount(R());
  }
  WriteImage();
  // Only blob slots marked modified are written. A null content is written as empty text.
  for (size_t i = 0; i < FBlobFields.size(); ++i) {
    TBlobSlot* slot = Slot(ActiveBuffer(), static_cast<int32_t>(i));
    if (!slot->Modified) continue;
    TField* f = FBlobFields[i];
    if (f->DataType() == ftMemo) {
      E::xb_Replace(R(), f->FieldName.c_str(), XB_REPLACE_MEMO, slot->Content ? slot->Content : "");
    } else {
      int32_t written = E::xb_PutBlob(R(), f->FieldName.c_str(), slot->Content ? slot->Content : "",
                                      slot->Length);
      // Any byte count other than the slot's length is reported as a write error.
      if (written != slot->Length) throw EXbError("Blob Write Error");
    }
  }
  E::xb_Commit(R());
  E::xb_Unlock(R(), 0);
  CursorPosChanged();
  if (!FSpeedMode) {
    // Outside speed mode the active buffer gets the stored record's number as its bookmark,
    // replacing the -1 of an insert.
    SetBookmarkFlag(ActiveBuffer(), E::xb_Eof(R()) ? bfEOF : bfCurrent);
    int32_t recNo = E::xb_RecNo(R());
    SetBookmarkData(ActiveBuffer(), recNo);
    FCachedRecNo = recNo;
  }
  FInsertFrom = 0;
  // Both flags are reset so the next insert starts fresh.
  FBlankAppended = false;
}

void TXbTable::AddRecord(char* buffer, bool append) {
  (void)append;  // whether asked to append or to insert, the record goes to the end
  if (FReadOnly) throw EXbError(kReadOnlyTable);
  if (FArea < 1) return;
  Select();
  EncodeColumns(buffer);
  E::xb_AppendBlank(R());
  FCachedRecNo = E::xb_RecNo(R());
  FSeqCount = E::xb_RecCount(R());
  WriteImage();
  E::xb_Commit(R());
  CursorPosChanged();
  SetBookmarkFlag(ActiveBuffer(), E::xb_Eof(R()) ? bfEOF : bfCurrent);
  FCachedRecNo = E::xb_RecNo(R());
  SetBookmarkData(ActiveBuffer(), FCachedRecNo);
}

void TXbTable::DeleteCurrent() {
  if (FReadOnly) throw EXbError(kReadOnlyTable);
  bool empty;
  if (FSpeedMode) {
    // In speed mode the buffers know nothing: the engine's count and position decide.
    if (FArea < 1) return;
    Select();
    // Emptiness is judged from the engine's count and position. For example, a count of 10 with
    // the engine at record 11 counts as empty.
    empty = E::xb_RecCount(R()) == 0 || E::xb_RecNo(R()) > E::xb_RecCount(R());
  } else {
    empty = IsEmpty();
  }
  if (empty) throw EXbError(kEmptyTable);
  if (FArea < 1) return;
  Select();
  if (!FSpeedMode) UpdateCursorPos();
  Select();
  std::string condition = UpperAscii(Copy(E::xb_IndexCondition(R())));
  // Deleted records count as hidden if the upper-cased index condition mentions DELETED(), or if
  // the engine property says so.
  bool hidden = condition.find("DELETED()") != std::string::npos ||
                E::SysProp(R(), XB_PROP_DELETED_HIDDEN, 0) != 0;
  Select();
  if (hidden) {
    // The next record is found before the delete and revisited afterwards. At end of file the
    // cursor goes to the last record instead.
    int32_t r = E::xb_RecNo(R());
    E::xb_Skip(R(), 1);
    int32_t next = E::xb_Eof(R()) ? 0 : E::xb_RecNo(R());
    E::xb_Go(R(), r);
    E::xb_Delete(R());
    if (next == 0)
      E::xb_GoBottom(R());
    else
      E::xb_Go(R(), next);
  } else {
    E::xb_Delete(R());
  }
  CursorPosChanged();
  if (!FSpeedMode) {
    SetBookmarkFlag(ActiveBuffer(), E::xb_Eof(R()) ? bfEOF : bfCurrent);
    SetBookmarkData(ActiveBuffer(), E::xb_RecNo(R()));
  }
  FCountStale = true;
  ComponentResync();
}

void TXbTable::Delete() {
  CheckBrowseMode();
  if (BeforeDelete) BeforeDelete(*this);
  // The scroll events bracket the delete. BeforeDelete runs first, so a throw there stops the
  // delete.
  DoBeforeScroll();
  DeleteCurrent();
  if (AfterDelete) AfterDelete(*this);
  DoAfterScroll();
}

void TXbTable::RefreshTable() {
  Select();
  std::string filter = Copy(E::xb_DBFilter(R()));
  // With a filter set, the query is rerun only when the engine's test of it returns more than 0,
  // and the engine then goes back to its record. Without a filter the buffers simply resync.
  if (!filter.empty()) {
    int32_t r = E::xb_RecNo(R());
    if (E::xb_QueryTest(R(), filter.c_str()) > 0) {
      RawQuery(filter);
      E::xb_Go(R(), r);
      CursorPosChanged();
    }
  } else {
    ComponentResync();
  }
}
