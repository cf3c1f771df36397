// TXbTable's record image: the record buffers, the engine record read into a buffer and a
// buffer encoded and written back, and the field values in a buffer.
#include "TXbTable.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AsciiText.h"
#include "FieldCodec.h"
#include "TField.h"
#include "TXbBlobStream.h"
#include "TXbFormatSettings.h"
#include "TXbTableSupport.h"

using E = TXbAccess;
using xbcodec::TrimBlanks;

namespace {

// Little-endian integers of the binary columns, whatever the host's byte order.
template <typename T>
T ReadLe(const char* at) {
  // Assembles the bytes from low to high, so bytes 01 02 00 00 give 0x201 = 513; the final cast to
  // a signed T gives the two's-complement value.
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t(static_cast<uint8_t>(at[i])) << (8 * i);
  return static_cast<T>(v);
}

void WriteLe(char* at, uint64_t v, size_t bytes) {
  // Writes the lowest `bytes` bytes, low byte first; 513 with 4 bytes gives 01 02 00 00.
  for (size_t i = 0; i < bytes; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

TBlobSlot* TXbTable::Slot(char* buffer, int32_t blobIndex) const {
  // The slots form an array at FBlobOffset, indexed by position in FBlobFields; ComputeLayout
  // rounds FBlobOffset up to alignof(TBlobSlot).
  return reinterpret_cast<TBlobSlot*>(buffer + FBlobOffset) + blobIndex;
}

int32_t TXbTable::BlobIndex(const TField* field) const {
  auto it = std::find(FBlobFields.begin(), FBlobFields.end(), field);
  // Returns -1 for a field that is not in FBlobFields.
  return it == FBlobFields.end() ? -1 : static_cast<int32_t>(it - FBlobFields.begin());
}

char* TXbTable::CreateRecordBuffer() {
  // Zero-filled, so every flag byte reads as null and every slot's Content is null; the 10 blank
  // reference bytes below are what ReadImage treats as no memo.
  char* buffer = new char[static_cast<size_t>(FBufferSize)]();
  for (size_t i = 0; i < FBlobFields.size(); ++i)
    std::memset(Slot(buffer, static_cast<int32_t>(i))->Reference, ' ', 10);
  return buffer;
}

void TXbTable::DestroyRecordBuffer(char* buffer) {
  for (size_t i = 0; i < FBlobFields.size(); ++i)
    delete[] Slot(buffer, static_cast<int32_t>(i))->Content;
  delete[] buffer;
}

void TXbTable::ClearRecordBuffer(char* buffer) {
  // Zeroes everything before the blob slots (the field values, the calc area and the alignment
  // padding) and sets the bookmark's record number to 0. The bookmark flag byte is left as it was.
  std::memset(buffer, 0, static_cast<size_t>(FBlobOffset));
  SetBookmarkData(buffer, 0);
  for (size_t i = 0; i < FBlobFields.size(); ++i) {
    TBlobSlot* slot = Slot(buffer, static_cast<int32_t>(i));
    delete[] slot->Content;
    slot->Content = nullptr;
    slot->Length = 0;
    std::memset(slot->Reference, ' ', 10);
    slot->Modified = false;
    slot->Loaded = false;
  }
}

void TXbTable::ClearCalcArea(char* buffer) {
  std::memset(buffer + FCalcOffset, 0, static_cast<size_t>(CalcFieldsSize()));
}

TBookmarkFlag TXbTable::GetBookmarkFlag(const char* buffer) const {
  return static_cast<TBookmarkFlag>(buffer[FBookmarkOffset + 4]);
}

void TXbTable::SetBookmarkFlag(char* buffer, TBookmarkFlag flag) {
  buffer[FBookmarkOffset + 4] = static_cast<char>(flag);
}

// memcpy, because the bookmark offset need not be aligned; the number is in host byte order.
int32_t TXbTable::GetBookmarkData(const char* buffer) const {
  int32_t v;
  std::memcpy(&v, buffer + FBookmarkOffset, 4);
  return v;
}

void TXbTable::SetBookmarkData(char* buffer, int32_t bookmark) {
  std::memcpy(buffer + FBookmarkOffset, &bookmark, 4);
}

void TXbTable::ClearBuffers() {
  TDataSet::ClearBuffers();
  // After the base class clears its buffers, the active record buffer is also reset, but only
  // while the cursor is open.
  if (FCursorOpen && ActiveBuffer()) ClearRecordBuffer(ActiveBuffer());
}

void TXbTable::MarkCurrent(int32_t recNo, TBookmarkFlag flag) {
  // Does nothing in speed mode or when there is no active buffer.
  if (FSpeedMode || !ActiveBuffer()) return;
  SetBookmarkData(ActiveBuffer(), recNo);
  SetBookmarkFlag(ActiveBuffer(), flag);
}

void TXbTable::FetchImage() {
  // When the engine returns no record, the image is filled with blanks.
  if (!E::xb_GetRecord(R(), FRecImage.data())) std::fill(FRecImage.begin(), FRecImage.end(), ' ');
}

// Decodes FRecImage into a record buffer, field by field, for each data field that has a buffer
// offset. The checks run in order: an encrypted table without a password, the null bit, text,
// binary integer, binary float, and finally the column text parsed by type.
void TXbTable::ReadImage(char* buffer) {
  const char* image = FRecImage.data();
  const char decimal = XbFormatSettings().DecimalSeparator;
  for (TField* f : Fields()) {
    if (f->FieldKind != fkData || f->FieldNo() < 1) continue;
    const TFieldInfo& c = FColumns[f->FieldNo() - 1];
    if (c.BufferOffset < 0) continue;
    char* entry = buffer + c.BufferOffset;
    char* value = entry + 1;
    const char* col = image + c.ColumnOffset;
    // Clips the width so a column never reads past FRecSize: offset 95, width 10 and record size
    // 100 give 5.
    const int32_t w = std::min(c.Width, FRecSize - c.ColumnOffset);
    if (w < 0) continue;
    // Without a password, text fields show asterisks across their full size; other fields are
    // flagged as having a value, but their bytes are left untouched.
    if (FEncrypted && FPassword.empty()) {
      entry[0] = 1;
      if (f->DataType() == ftString) {
        std::memset(value, '*', static_cast<size_t>(f->Size()));
        value[f->Size()] = 0;
      }
      continue;
    }
    // A null value of the later versions: the field has no value, whatever its bytes.
    if (f->DataType() != ftMemo && f->DataType() != ftBlob && NullIn(image, c)) {
      entry[0] = 0;
      if (f->DataType() == ftString) value[0] = 0;
      continue;
    }
    // Text columns, the most of a record, go straight from the image into the buffer.
    if (f->DataType() == ftString) {
      entry[0] = 1;
      // Trailing blanks are dropped, so "ab   " is stored as "ab".
      size_t n = std::min(static_cast<size_t>(w), static_cast<size_t>(f->Size()));
      while (n > 0 && col[n - 1] == ' ') --n;
      std::memcpy(value, col, n);
      value[n] = 0;
      continue;
    }
    if (c.Binary && f->DataType() == ftInteger && w == 4) {
      entry[0] = 1;
      const int32_t v = ReadLe<int32_t>(col);
      std::memcpy(value, &v, 4);
      continue;
    }
    if (c.Binary && f->DataType() == ftFloat && w == 8) {
      entry[0] = 1;
      // Y columns hold a 64-bit integer in ten-thousandths, so 123450 reads as 12.345; B columns
      // hold the bits of an IEEE double.
      const double v = c.Type == 'Y' ? static_cast<double>(ReadLe<int64_t>(col)) / 10000.0
                                     : std::bit_cast<double>(ReadLe<uint64_t>(col));
      std::memcpy(value, &v, 8);
      continue;
    }
    std::string text(col, static_cast<size_t>(w));
    switch (f->DataType()) {
      case ftSmallint:
      case ftInteger: {
        std::string t(TrimBlanks(text));
        // A blank column breaks out here and leaves the flag byte and the value bytes untouched.
        if (t.empty()) break;
        entry[0] = 1;
        char* end = nullptr;
        long v = std::strtol(t.c_str(), &end, 10);
        // Text that is not wholly a number, such as "12a", reads as 0 but is still flagged as
        // having a value.
        if (*end) v = 0;
        if (f->DataType() == ftSmallint) {
          int16_t s = static_cast<int16_t>(v);
          std::memcpy(value, &s, 2);
        } else {
          int32_t s = static_cast<int32_t>(v);
          std::memcpy(value, &s, 4);
        }
        break;
      }
      case ftBoolean: {
        if (TrimBlanks(text).empty()) break;
        entry[0] = 1;
        // 'T' or 'Y' gives -1 (true); anything else, including a lowercase 't', gives 0.
        int16_t v = (!text.empty() && (text[0] == 'T' || text[0] == 'Y')) ? -1 : 0;
        std::memcpy(value, &v, 2);
        break;
      }
      case ftFloat: {
        if (TrimBlanks(text).empty()) break;
        entry[0] = 1;
        // The net effect is that commas become blanks and a point stays a point, whatever the
        // locale's decimal separator.
        for (char& ch : text) {
          if (ch == ',')
            ch = ' ';
          else if (ch == '.')
            ch = decimal;
        }
        std::string t(TrimBlanks(text));
        if (decimal != '.') std::replace(t.begin(), t.end(), decimal, '.');
        double v = xbcodec::ReadNumber(t).value_or(0);  // asterisks and the like: 0
        std::memcpy(value, &v, 8);
        break;
      }
      case ftDate: {
        int32_t day = 0;
        // Text shorter than 8 characters, or blank, stores day 0 without touching the flag byte.
        if (text.size() < 8 || text[1] == ' ' || text[1] == 0 || text[5] == 0 || text[7] == 0) {
          std::memcpy(value, &day, 4);
          break;
        }
        entry[0] = 1;
        auto num = [&](size_t from, size_t count) {
          int v = 0;
          for (size_t i = from; i < from + count; ++i)
            v = v * 10 + (std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0' : 0);
          return v;
        };
        // Month or day digits of "00" leave day at 0, but the field is still flagged as having a
        // value.
        if (text.compare(4, 2, "00") != 0 && text.compare(6, 2, "00") != 0)
          day = TDateField::DayNumber(num(0, 4), num(4, 2), num(6, 2));
        std::memcpy(value, &day, 4);
        break;
      }
      case ftMemo:
      case ftBlob: {
        // The slot is reset, and up to 10 bytes of the column become its reference. A reference of
        // only blanks or zero bytes, such as a 4-byte block number of 0, marks the field null.
        TBlobSlot* slot = Slot(buffer, BlobIndex(f));
        delete[] slot->Content;
        slot->Content = nullptr;
        slot->Length = 0;
        slot->Modified = false;
        slot->Loaded = false;
        // Only the record being added starts without a memo; the records read around it
        // while it is added (the window above an appended record) keep their references.
        if (!(State() == dsInsert && buffer == ActiveBuffer() && Eof())) {
          std::memset(slot->Reference, ' ', 10);
          std::memcpy(slot->Reference, col, static_cast<size_t>(std::min(w, 10)));
        }
        bool blank = std::all_of(slot->Reference, slot->Reference + 10,
                                 [](char ch) { return ch == ' ' || ch == 0; });
        entry[0] = blank ? 0 : 1;
        break;
      }
      default:
        break;
    }
  }
}

bool TXbTable::NullIn(const char* image, const TFieldInfo& column) const {
  if (column.NullBit < 0 || FNullFlagsOffset < 0) return false;
  // NullBit 10 reads byte FNullFlagsOffset + 1, bit 2. The result is false for a column that is
  // not nullable, for a record without null flags, or for a byte past FRecSize.
  const int32_t at = FNullFlagsOffset + column.NullBit / 8;
  return at < FRecSize && ((static_cast<uint8_t>(image[at]) >> (column.NullBit % 8)) & 1) != 0;
}

// Encodes each field's buffer value into FColumnText, a byte array sized like FRecImage at each
// column's offset, and records in FColumnValued which columns had a value. WriteImage copies from
// FColumnText, so this must run before it.
void TXbTable::EncodeColumns(const char* buffer) {
  FColumnText.resize(FRecImage.size());
  FColumnValued.assign(FColumns.size(), 0);
  char* image = FColumnText.data();
  for (TField* f : Fields()) {
    if (f->FieldKind != fkData || f->FieldNo() < 1) continue;
    const TFieldInfo& c = FColumns[f->FieldNo() - 1];
    if (c.BufferOffset < 0) continue;
    const char* entry = buffer + c.BufferOffset;
    const char* value = entry + 1;
    bool has = entry[0] != 0;
    FColumnValued[static_cast<size_t>(f->FieldNo() - 1)] = has ? 1 : 0;
    char* col = image + c.ColumnOffset;
    const size_t w = static_cast<size_t>(c.Width);
    // Cuts the text to the column width and pads it: text on the left, numbers on the right, so
    // "42" in width 5 becomes "   42".
    auto put = [&](const std::string& text, bool right) {
      std::string t = text.substr(0, w);
      std::string padded =
          right ? std::string(w - t.size(), ' ') + t : t + std::string(w - t.size(), ' ');
      std::memcpy(col, padded.data(), w);
    };
    switch (f->DataType()) {
      case ftString:
        put(has ? std::string(value) : std::string(), false);
        break;
      case ftSmallint:
      case ftInteger: {
        if (c.Binary && w == 4) {
          int32_t v = 0;
          if (has) std::memcpy(&v, value, 4);
          // A null binary integer is written as 0.
          WriteLe(col, static_cast<uint32_t>(v), 4);
          break;
        }
        std::string text;
        if (has) {
          if (f->DataType() == ftSmallint) {
            int16_t v;
            std::memcpy(&v, value, 2);
            text = std::to_string(v);
          } else {
            int32_t v;
            std::memcpy(&v, value, 4);
            text = std::to_string(v);
          }
        }
        // Throws on a value too wide for the column, such as 123456 in width 5.
        if (text.size() > w) throw EXbError("Translate error. Value out of bounds");
        put(text, true);
        break;
      }
      case ftBoolean: {
        int16_t v = 0;
        std::memcpy(&v, value, 2);
        // A boolean column gets 'T', 'F', or a blank for null.
        if (w > 0) col[0] = has ? (v ? 'T' : 'F') : ' ';
        break;
      }
      case ftFloat: {
        if (!has) {
          put(std::string(), true);
          break;
        }
        double v;
        std::memcpy(&v, value, 8);
        if (c.Binary && w == 8) {
          if (c.Type == 'B') {
            WriteLe(col, std::bit_cast<uint64_t>(v), 8);
            break;
          }
          // Currency: whole ten-thousandths, rounded half away from zero.
          const double scaled = std::round(v * 10000.0);
          if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
            throw EXbError("Value " + xbcodec::ValueText(v) + " does not fit field " +
                           f->FieldName + " Y(8)");
          WriteLe(col, static_cast<uint64_t>(static_cast<int64_t>(scaled)), 8);
          break;
        }
        // The engine's rule for a number's text (the field codec), so that a value posted here
        // is stored as xb_Replace and the delimited append store it; a value too wide for its
        // column is refused, never cut or written as asterisks.
        const xbcodec::FieldShape shape{f->FieldName, c.Type, c.Width, c.Decimals};
        xbcodec::Fault fault = xbcodec::EncodeNumber(v, c.Width, c.Decimals, col);
        if (fault != xbcodec::Fault::kNone)
          throw EXbError(xbcodec::FaultText(fault, shape, xbcodec::ValueText(v)));
        break;
      }
      case ftDate: {
        std::string text(8, ' ');
        if (has) {
          int32_t day;
          std::memcpy(&day, value, 4);
          if (day > 0) {
            int y = 0, m = 0, d = 0;
            TDateField::SplitDayNumber(day, y, m, d);
            // Years below 100 are moved into the epoch's century, and on into the next one when
            // they fall below the epoch: with epoch 1950, year 30 gives 1930, which is below 1950,
            // so 2030.
            if (y < 100) {
              y += (FEnv.Epoch / 100) * 100;
              if (y < FEnv.Epoch) y += 100;
            }
            char buf[16];
            std::snprintf(buf, sizeof(buf), "%04d%02d%02d", y, m, d);
            text = buf;
          }
        }
        put(text, false);
        break;
      }
      case ftMemo:
      case ftBlob: {
        const TBlobSlot* slot =
            reinterpret_cast<const TBlobSlot*>(buffer + FBlobOffset) + BlobIndex(f);
        // A 4-byte block number of the later versions: no memo is zero, never blanks (which
        // would name block 0x20202020).
        if (c.Binary && w == 4 &&
            std::all_of(slot->Reference, slot->Reference + 4, [](char ch) { return ch == ' '; })) {
          std::memset(col, 0, 4);
          break;
        }
        // Non-binary references are written as their 10 bytes, cut or blank-padded to the column
        // width.
        put(std::string(slot->Reference, 10), false);
        break;
      }
      default:
        break;
    }
  }
}

// Copies each field's encoded column from FColumnText into FRecImage and writes the record.
// EncodeColumns must have run for the same buffer first.
void TXbTable::WriteImage() {
  Select();
  // Bytes no column covers (the null flags of the later versions) must come from the record
  // itself, as must the columns without a field object and an auto-increment value the engine
  // gave the record just appended.
  int32_t covered = 1;
  bool counted = false;
  for (const TFieldInfo& c : FColumns) {
    covered += c.Width;
    counted = counted || c.AutoIncrement;
  }
  // The record is fetched again when the fields miss a column, when the columns miss some bytes of
  // the record, or when an auto-increment column is being inserted; otherwise FRecImage is reused
  // as it stands.
  if (static_cast<int32_t>(Fields().size()) != FColumnCount || covered != FRecSize ||
      (counted && State() == dsInsert))
    FetchImage();
  char* image = FRecImage.data();
  for (TField* f : Fields()) {
    if (f->FieldKind != fkData || f->FieldNo() < 1) continue;
    const TFieldInfo& c = FColumns[f->FieldNo() - 1];
    if (c.BufferOffset < 0) continue;
    // The engine gave the appended record its number.
    if (c.AutoIncrement && State() == dsInsert) continue;
    std::memcpy(image + c.ColumnOffset, FColumnText.data() + c.ColumnOffset,
                static_cast<size_t>(c.Width));
    // A value posted into a nullable field makes it not null; a field left without one keeps
    // the record's null bit.
    if (FNullFlagsOffset >= 0 && c.NullBit >= 0 &&
        static_cast<size_t>(f->FieldNo() - 1) < FColumnValued.size() &&
        FColumnValued[static_cast<size_t>(f->FieldNo() - 1)]) {
      char& flags = image[FNullFlagsOffset + c.NullBit / 8];
      // Clears only this field's bit: NullBit 3 masks with ~0x08.
      flags = static_cast<char>(static_cast<uint8_t>(flags) & ~(1u << (c.NullBit % 8)));
    }
  }
  // The first byte is blank for a new record, is set to '*' for a deleted one, and is otherwise
  // left as it is in the image.
  if (State() == dsInsert)
    image[0] = ' ';
  else if (E::xb_Deleted(R()))
    image[0] = '*';
  E::xb_PutRecord(R(), image);
}

const char* TXbTable::FieldBuffer() const {
  // Calc-field and filter states read their own buffers; every other state reads the active
  // record.
  switch (State()) {
    case dsCalcFields:
      return FCalcBuffer;
    case dsFilter:
      return FFilterBuffer;
    default:
      return ActiveBuffer();
  }
}

// Data fields are found through their column's buffer offset; other kinds sit at FCalcOffset plus
// the field's Offset(). Returns false for a null value or an unknown field. A null destination
// only tests whether a value is present.
bool TXbTable::ReadFieldValue(const TField* field, void* destination) {
  if (!FCursorOpen) return false;
  const char* buffer = FieldBuffer();
  if (!buffer) return false;
  int32_t offset;
  if (field->FieldKind == fkData) {
    if (field->FieldNo() < 1 || field->FieldNo() > static_cast<int32_t>(FColumns.size()))
      return false;
    offset = FColumns[field->FieldNo() - 1].BufferOffset;
    if (offset < 0) return false;
  } else {
    offset = FCalcOffset + field->Offset();
  }
  if (!buffer[offset]) return false;
  if (destination)
    std::memcpy(destination, buffer + offset + 1, static_cast<size_t>(field->DataSize()));
  return true;
}

void TXbTable::WriteFieldValue(TField* field, const void* value) {
  if (!Active()) return;
  int32_t offset;
  if (field->FieldKind == fkData) {
    // Only data fields need an editing state; calc fields are written in any state.
    if (State() != dsEdit && State() != dsInsert && State() != dsSetKey)
      throw EXbError("Data set must be in Edit or Insert mode to update");
    // Runs before the new value is stored, so the validator still sees the old buffer contents.
    if (field->OnValidate) field->OnValidate(*field);
    if (field->FieldNo() < 1) return;
    offset = FColumns[field->FieldNo() - 1].BufferOffset;
    if (offset < 0) return;
  } else {
    offset = FCalcOffset + field->Offset();
  }
  char* buffer = State() == dsCalcFields ? FCalcBuffer : ActiveBuffer();
  // A null value clears the flag byte and zeroes the value bytes.
  if (value) {
    buffer[offset] = 1;
    std::memcpy(buffer + offset + 1, value, static_cast<size_t>(field->DataSize()));
  } else {
    buffer[offset] = 0;
    std::memset(buffer + offset + 1, 0, static_cast<size_t>(field->DataSize()));
  }
  // No field-change event is sent in the calc-field, filter or new-value states.
  if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

std::unique_ptr<TMemoryStream> TXbTable::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  return std::make_unique<TXbBlobStream>(*this, field, mode);
}

// Null fields give an empty variant; dates come back as integer day numbers, and the types not
// listed come back as text.
TVariant TXbTable::FieldValue(TField* field) const {
  if (!field || field->IsNull()) return {};
  switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftDate:
      return field->AsInteger();
    case ftBoolean:
      return field->AsBoolean();
    case ftFloat:
      return field->AsFloat();
    default:
      return field->AsString();
  }
}
