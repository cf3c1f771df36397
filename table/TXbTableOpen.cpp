// TXbTable opening and closing: the engine work area, the field definitions read from it and
// the record buffer layout computed from the field objects.
#include "TXbTable.h"

#include <algorithm>
#include <cstdlib>

#include "TField.h"
#include "TMasterLink.h"
#include "TXbFormatSettings.h"
#include "TXbSearchObject.h"
#include "TXbTableSupport.h"
#include "TablePath.h"

using E = TXbAccess;
using tablepath::FilePart;
using tablepath::Native;
using xbtable::Copy;
using xbtable::Flag;

// Resets FEnv to its defaults, then copies the engine settings from the first TXbEnv that
// TXbSearchObject finds. It does so only when that object's ApplyTo mask includes the current
// access method: atLocal for amLocal, atServer for anything else. On either early return
// FEnv.Applies stays false, so EngineOpen pushes none of these settings to the engine.
void TXbTable::FindEnvironment() {
  // Resetting first means that a table reopened after its env object is gone, or no longer
  // applies, falls back to defaults instead of keeping the previous settings.
  FEnv = TEnvSettings();
  TXbSearchObject search;
  TXbEnv* env = search.FindFirst<TXbEnv>();
  if (!env) return;
  bool local = FRoute.AccessMethod == amLocal;
  if (!(env->ApplyTo & (local ? atLocal : atServer))) return;
  FEnv.Epoch = env->Epoch();
  // The level is not taken from env. EngineOpen keeps 0 while the open runs and applies
  // FEnv.ErrorLevel only after a successful open.
  FEnv.ErrorLevel = 0;
  FEnv.Century = env->Century();
  FEnv.Exact = env->Exact();
  FEnv.SoftSeek = env->SoftSeek();
  FEnv.DateFormat = static_cast<uint8_t>(env->DateFormat());
  FEnv.MemoBlockSize = env->MemoBlockSize();
  FEnv.Deleted = env->Deleted();
  FEnv.Applies = true;
}

// Checks the properties, opens the table file in an engine work area and records FArea,
// FColumnCount, FRecSize and the encryption state. It then sizes FRecImage, reapplies the index
// name, opens the extra indexes, rebuilds the index defs and takes the record count. It throws
// EXbError on a missing table name, a missing or disconnected connection, an absent local file or
// a failed open.
void TXbTable::EngineOpen() {
  // Cleared first so that a throw anywhere below leaves the table marked as having no work area.
  FArea = 0;
  if (FTableName.empty()) throw EXbError(Name + " : " + "Missing TableName property");
  bool local = FRoute.AccessMethod == amLocal;
  if (!local) {
    if (!FRoute.Connection) throw EXbError("No XbConnection specified");
    if (!FRoute.Connection->Connected()) throw EXbError("Not connected");
  }
  // Only local access starts the engine here and resolves FTableDir; remote access goes through
  // the connection checked above.
  if (local) {
    EnsureEngine();
    ResolveTableDir();
  }
  std::string alias = DeriveAlias();
  // Indexed by FTableType, so FTableType must lie in 0..4.
  static const int32_t kDriver[] = {2, 1, 2, 3, 4};
  int32_t driver = kDriver[FTableType];
  // Exclusive wins over read-only; with neither set the table opens shared.
  int32_t mode = FExclusive ? XB_OPEN_EXCLUSIVE : FReadOnly ? XB_OPEN_READONLY : XB_OPEN_SHARED;
  // Must run before the settings block below and the year window, both of which read FEnv.
  FindEnvironment();
  if (local && !E::FileExists(R(), FDatabaseName, FullTableName()))
    throw EXbError("Table, file or directory does not exist.\rFile: " + FullTableName());
  // The absolute difference between the current year and the epoch, taken modulo 100, always lands
  // in 0..99; a difference of 125 gives 25.
  XbFormatSettings().TwoDigitYearWindow = std::abs(CurrentYear() - FEnv.Epoch) % 100;
  // These engine-wide settings are pushed only for local access, and only when an env object
  // applied.
  if (local && FEnv.Applies) {
    E::xb_SetEpoch(R(), FEnv.Epoch);
    E::xb_SetDeleted(R(), Flag(FEnv.Deleted));
    E::xb_SetCentury(R(), Flag(FEnv.Century));
    E::xb_SetMemoBlockSize(R(), FEnv.MemoBlockSize);
    E::xb_SetDateFormat(R(), TXbEnv::DateFormatCode(static_cast<TXbDateFrmt>(FEnv.DateFormat)));
    E::xb_SetSoftSeek(R(), Flag(FEnv.SoftSeek));
    E::xb_SetExact(R(), Flag(FEnv.Exact));
  }
  E::xb_ErrorLevel(R(), 0);
  // The engine's commit levels are named by what they do; ours keep their published order.
  static const int32_t kCommit[] = {XB_COMMIT_FULL, XB_COMMIT_NORMAL, XB_COMMIT_NONE};
  // Only the file part of FTableName is used; the directory comes from FTableDir.
  std::string path = FTableDir + FilePart(Native(FTableName));
  // Files copied from systems that ignore case keep their spelling: the engine is given the
  // name the table file really has.
  if (local) {
    std::string onDisk = E::FindLocalFile(FullTableName());
    if (!onDisk.empty()) path = onDisk;
  }
  // kCommit is indexed by FCommitLevel, which must lie in 0..2; an area number below 1 means the
  // open failed.
  int32_t area = E::xb_UseEx(R(), path.c_str(), alias.c_str(), mode, driver, kCommit[FCommitLevel]);
  if (area < 1) throw EXbError("Unable to open table: " + FullTableName());
  FArea = static_cast<int16_t>(area);
  E::xb_ErrorLevel(R(), FEnv.ErrorLevel);
  // Turbo read and OEM translation are settings of the work area, so they can only be applied once
  // the area exists.
  E::xb_SetTurboRead(R(), Flag(FTurboRead));
  E::xb_SetTranslate(R(), Flag(FOEMTranslate));
  FColumnCount = E::xb_FieldCount(R());
  FRecSize = E::xb_RecSize(R());
  // Read before any password is set; ReadImage masks every field of an encrypted table that has no
  // password.
  FEncrypted = E::xb_IsEncrypted(R(), 0) != 0;
  if (!FPassword.empty()) E::xb_SetPassword(R(), FPassword.c_str());
  E::xb_SetTurboRead(R(), Flag(FTurboRead));
  // At least one byte, so that FRecImage.data() points at storage even when the engine reports a
  // record size of 0.
  FRecImage.assign(static_cast<size_t>(std::max(FRecSize, 1)), 0);
  // SetIndexName returns at once when the value equals FIndexName, so the stored name is cleared
  // first to force it onto the newly opened area.
  if (!FIndexName.empty()) {
    std::string name = FIndexName;
    FIndexName.clear();
    SetIndexName(name);
  }
  OpenExtraIndexes();
  // RefreshIndexDefs does nothing while Updated is true, so it is cleared to force a rebuild for
  // the new area.
  FIndexDefs.Updated = false;
  RefreshIndexDefs();
  Select();
  FSeqCount = E::xb_RecCount(R());
  FRawCount = FSeqCount;
  // Set to true here, as every order, scope and query change in TXbTable does.
  FCountStale = true;
}

// Loads the field defs (opening the engine if needed), creates default fields, binds them and
// computes the buffer layout. It then marks the cursor open, reapplies the filter and the master
// link, and moves to the first record.
void TXbTable::ActivateTable() {
  if (FArea == 0) {
    FSeqCount = 0;
    FColumnCount = 0;
  }
  // LoadFieldDefs closes the area when neither FCursorOpen nor FOpening is set; this flag keeps
  // the area open during activation and is cleared on both success and exception.
  FOpening = true;
  try {
    LoadFieldDefs();
  } catch (...) {
    FOpening = false;
    throw;
  }
  FOpening = false;
  // Only default fields get these settings; a column of width 8 with 2 decimals gives
  // DisplayFormat "0.00" and Precision 9.
  if (DefaultFields()) {
    CreateFields();
    for (TField* f : Fields()) {
      auto* flt = dynamic_cast<TFloatField*>(f);
      if (!flt || f->FieldNo() < 1) continue;
      const TFieldInfo& c = FColumns[f->FieldNo() - 1];
      flt->DisplayFormat = c.Decimals > 0 ? "0." + std::string(c.Decimals, '0') : "0";
      flt->Precision = c.Width + 1;
    }
  }
  BindFields(true);
  // Must follow BindFields, because the layout reads each field object's kind and DataSize; record
  // buffers are then sized from FBufferSize.
  ComputeLayout();
  // Set before the filter query and the master change so that both run against an open cursor, and
  // so that later LoadFieldDefs calls no longer close the area.
  FCursorOpen = true;
  if (FFilterOn && !FFilterText.empty()) {
    Select();
    RawQuery(FFilterText);
  }
  if (FMasterSource && FMasterLink->Active() && FMasterLink->HasFields()) {
    // Cleared so that MasterChanged starts without any previously applied key.
    FMasterKeyApplied.clear();
    MasterChanged();
  }
  Select();
  E::xb_GoTop(R());
  FCachedRecNo = 1;
}

// Rebuilds FColumns with one entry per engine field, in field order, so FColumns[FieldNo - 1]
// always describes field FieldNo; only recognised types also get a field def. Opens the engine
// when closed, and closes it again at the end unless a cursor is open or activation is under way.
void TXbTable::LoadFieldDefs() {
  if (FArea == 0) EngineOpen();
  FColumns.clear();
  std::vector<TFieldDef>& defs = MutableFieldDefs();
  defs.clear();
  Select();
  int32_t nullBits = 0;
  // Starts at 1 for the record's first byte, the deletion flag that WriteImage sets to blank or
  // '*'.
  int32_t covered = 1;
  for (int32_t i = 1; i <= FColumnCount; ++i) {
    std::string name = Copy(E::xb_FieldName(R(), i));
    std::string type = Copy(E::xb_FieldType(R(), name.c_str()));
    TFieldInfo info;
    // The engine's offsets are 1-based; the stored offset is 0-based into FRecImage.
    info.ColumnOffset = static_cast<uint16_t>(E::xb_FieldOffset(R(), name.c_str()) - 1);
    info.Width = static_cast<uint16_t>(E::xb_FieldWidth(R(), name.c_str()));
    info.Decimals = static_cast<uint16_t>(E::xb_FieldDecimals(R(), name.c_str()));
    info.Type = type.empty() ? ' ' : type[0];
    const int32_t flags = E::xb_FieldFlags(R(), name.c_str());
    info.Binary = (info.Type == 'I' && info.Width == 4) ||
                  ((info.Type == 'B' || info.Type == 'Y') && info.Width == 8) ||
                  ((info.Type == 'M' || info.Type == 'G' || info.Type == 'P') && info.Width == 4);
    info.AutoIncrement = (flags & XB_FIELD_AUTOINC) != 0;
    // The null flags hold, field by field, a length bit for each V or Q field, then a null bit
    // for each nullable one.
    if (info.Type == 'V' || info.Type == 'Q') ++nullBits;
    // Worked numbers: fields V, nullable C and nullable V give the first V length bit 0, the C
    // null bit 1, and the second V length bit 2 and null bit 3, four bits in all.
    if (flags & XB_FIELD_NULLABLE) info.NullBit = nullBits++;
    covered += info.Width;
    FColumns.push_back(info);
    TFieldDef def;
    def.Name = name;
    def.FieldNo = i;
    // Unrecognised types, including V, Q and an empty type, skip the def through continue, but
    // their FColumns entry has already been pushed, so the indices stay aligned.
    switch (type.empty() ? ' ' : type[0]) {
      case 'C':
        def.DataType = ftString;
        def.Size = info.Width;
        break;
      case 'N':
      case 'F':
        // A number becomes ftSmallint only with no decimals and width at most 4: N(4,0) is
        // ftSmallint, N(5,0) is ftFloat.
        def.DataType = (info.Decimals > 0 || info.Width > 4) ? ftFloat : ftSmallint;
        break;
      case 'I':
        def.DataType = ftInteger;
        break;
      case 'L':
        def.DataType = ftBoolean;
        break;
      case 'D':
        def.DataType = ftDate;
        break;
      case 'M':
        def.DataType = ftMemo;
        break;
      case 'Y':
        def.DataType = ftFloat;
        break;
      case 'B':
        // A double in the later versions; a binary memo in the older ones.
        def.DataType = info.Binary ? ftFloat : ftBlob;
        break;
      case 'G':
      case 'P':
        def.DataType = ftBlob;
        break;
      default:
        continue;
    }
    defs.push_back(def);
  }
  // The null flags field is the record's last, past every column.
  FNullFlagsOffset = nullBits > 0 && FRecSize >= covered + (nullBits + 7) / 8 ? covered : -1;
  if (!FCursorOpen && !FOpening) {
    Select();
    E::xb_Close(R());
    FArea = 0;
  }
}

// Lays out a record buffer: for each data field, in Fields order, one flag byte followed by
// DataSize bytes. After those come the calc area, the blob slots aligned for TBlobSlot, and
// finally a 4-byte record number plus a 1-byte bookmark flag. Fields of DataSize 11 and 4 sit at
// offsets 0 and 12, and the calc area starts at 17.
void TXbTable::ComputeLayout() {
  int32_t offset = 0;
  FBlobFields.clear();
  // Columns without a data field keep -1; ReadImage, EncodeColumns, WriteImage and ReadFieldValue
  // skip them.
  for (TFieldInfo& c : FColumns) c.BufferOffset = -1;
  for (TField* f : Fields()) {
    if (f->FieldKind != fkData || f->FieldNo() < 1 ||
        f->FieldNo() > static_cast<int32_t>(FColumns.size()))
      continue;
    FColumns[f->FieldNo() - 1].BufferOffset = offset;
    offset += f->DataSize() + 1;
    if (f->IsBlob()) FBlobFields.push_back(f);
  }
  FCalcOffset = offset;
  offset += CalcFieldsSize();
  const int32_t align = alignof(TBlobSlot);
  // Rounds up to the alignment: offset 17 with an alignment of 8 gives 24.
  offset = (offset + align - 1) / align * align;
  FBlobOffset = offset;
  offset += static_cast<int32_t>(FBlobFields.size() * sizeof(TBlobSlot));
  FBookmarkOffset = offset;
  // Five bytes: the record number read by GetBookmarkData and the flag at offset +4 read by
  // GetBookmarkFlag.
  FBufferSize = offset + 5;
}

// Marks the counts unknown (-1), releases the record image, the column info and the blob list, and
// clears the pending-move state. The work area is closed only when the engine still reports an
// alias for it.
void TXbTable::DeactivateTable() {
  FSeqCount = -1;
  FRawCount = -1;
  FCountStale = true;
  FTableDir.clear();
  FCursorOpen = false;
  FRecImage.clear();
  FRecImage.shrink_to_fit();
  FColumns.clear();
  FBlobFields.clear();
  FPendingFirst = FPendingLast = FBlankAppended = false;
  FInsertFrom = 0;
  if (FArea > 0 && !Copy(E::xb_Alias(R(), FArea)).empty()) {
    Select();
    E::xb_Close(R());
  }
  FArea = 0;
}
