// TXbTable's cursor: fetching records for the record set and moving the engine's current
// record with it.
#include "TXbTable.h"

#include "TXbTableSupport.h"

using E = TXbAccess;
using xbtable::Copy;

// Feeds the inherited record-set buffers from the engine. FetchRecord moves the engine for
// gmCurrent, gmNext or gmPrior, copies the record and its bookmark into the buffer, and loops past
// records that OnFilterRecord rejects. CursorToFirst and CursorToLast park the engine at an end
// and set FPendingFirst or FPendingLast. The next fetch consumes that flag, so it reads the end
// record itself instead of stepping off it. CursorToBuffer and Resync re-seat the engine on a
// known record number. BeginMove and EndMove bracket moves with the scroll events outside speed
// mode.
TGetResult TXbTable::FetchRecord(char* buffer, TGetMode mode) {
  for (;;) {
    Select();
    // While an end is pending, the start is taken as 0. This stops the "did not move" test below
    // from firing on the end record itself.
    int32_t before = (FPendingFirst || FPendingLast) ? 0 : E::xb_RecNo(R());
    TGetResult result = grOK;
    switch (mode) {
      case gmCurrent:
        if (E::xb_Bof(R()) && E::xb_Eof(R())) {
          result = grEOF;
        } else if (E::xb_Eof(R()) && EOFAction == eaMoveLast) {
          E::xb_GoBottom(R());
          if (E::xb_Eof(R())) result = grEOF;
        }
        break;
      case gmNext:
        if (FPendingFirst)
          E::xb_GoTop(R());
        else
          E::xb_Skip(R(), 1);
        // A step that lands at Eof, or leaves the record number unchanged, ends the scan. The
        // engine is parked on the last record, so later moves start from a real record.
        if (E::xb_Eof(R()) || E::xb_RecNo(R()) == before) {
          E::xb_GoBottom(R());
          result = grEOF;
        }
        break;
      case gmPrior:
        if (FPendingLast)
          E::xb_GoBottom(R());
        else
          E::xb_Skip(R(), -1);
        if (E::xb_Bof(R()) || E::xb_RecNo(R()) == before) {
          E::xb_GoTop(R());
          result = grBOF;
        }
        break;
    }
    // Every fetch drops the cached logical position by setting FCachedPos to -1.
    FCachedRecNo = E::xb_RecNo(R());
    FCachedPos = -1;
    ClearRecordBuffer(buffer);
    if (result == grOK) {
      FetchImage();
      ReadImage(buffer);
      SetBookmarkData(buffer, FCachedRecNo);
      SetBookmarkFlag(buffer, bfCurrent);
      if (HasCalcFields()) CalculateFields(buffer);
    }
    bool rejected = false;
    if (OnFilterRecord && Filtered) {
      TDataSetState saved = SetTempState(dsFilter);
      // FFilterBuffer points at the record being judged while dsFilter is in effect. The previous
      // state is restored once the handler returns.
      FFilterBuffer = buffer;
      bool accept = true;
      try {
        OnFilterRecord(*this, accept);
      } catch (...) {
        // The handler's failure is its own; the record is judged by the flag as it was left.
      }
      RestoreState(saved);
      // The work area is selected again because the handler may have selected another one.
      Select();
      if (!accept) {
        rejected = true;
        // A rejected record on gmCurrent, or on a pending end, ends the fetch with EOF or BOF.
        // Only a rejected gmNext or gmPrior step that had result grOK loops again.
        if (mode == gmCurrent) result = grEOF;
        if (FPendingFirst) result = grBOF;
        if (FPendingLast) result = grEOF;
      }
    }
    bool again = rejected && result == grOK;
    // The flags are cleared on every pass, so a repeated pass steps on from the record just
    // rejected instead of jumping back to the end.
    FPendingFirst = false;
    FPendingLast = false;
    if (!again) return result;
  }
}

void TXbTable::CursorToFirst() {
  // A local table whose work area reports no alias has EngineOpen called before it moves to the
  // top.
  if (FRoute.AccessMethod == amLocal && FArea > 0 && Copy(E::xb_Alias(R(), FArea)).empty())
    EngineOpen();
  Select();
  E::xb_GoTop(R());
  FPendingFirst = true;
  FPendingLast = false;
  // With 0, no record number is cached until the first fetch.
  FCachedRecNo = 0;
}

void TXbTable::CursorToLast() {
  Select();
  E::xb_GoBottom(R());
  FPendingLast = true;
  FPendingFirst = false;
}

void TXbTable::CursorToBuffer(char* buffer) {
  Select();
  int32_t recNo = GetBookmarkData(buffer);
  E::xb_Go(R(), recNo);
  FCachedRecNo = recNo;
  // The physical record number serves as the position only when no index is set. Under an index
  // the position is left unknown as -1.
  FCachedPos = FIndexName.empty() ? recNo : -1;
}

void TXbTable::CursorToBookmark(int32_t bookmark) {
  try {
    SetRecNo(bookmark);
  } catch (const std::exception&) {
    // Any standard exception from SetRecNo is reported as an invalid bookmark.
    throw EXbError("Invalid bookmark");
  }
}

void TXbTable::Resync(unsigned mode) {
  // The engine is re-seated on RecNo() before the inherited resync reloads the buffers around it.
  if (FArea < 1 || FSpeedMode || !Active() || !FCursorOpen) return;
  Select();
  int32_t recNo = RecNo();
  E::xb_Go(R(), recNo);
  FCachedRecNo = recNo;
  CursorPosChanged();
  TDataSet::Resync(mode);
}

void TXbTable::ComponentResync() {
  Resync(0);
}

void TXbTable::BeginMove() {
  if (FSpeedMode) return;
  CheckBrowseMode();
  // The before-scroll event fires only while controls are enabled. EndMove fires after-scroll
  // whenever speed mode is off.
  if (!ControlsDisabled()) DoBeforeScroll();
}

void TXbTable::EndMove() {
  if (FSpeedMode) return;
  DoAfterScroll();
}
