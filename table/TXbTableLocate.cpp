// TXbTable's Locate and Lookup: a key search on a matching order when there is one, else a query.
#include "TXbTable.h"

#include "AsciiText.h"
#include "CNumberText.h"
#include "TField.h"
#include "TXbTableSupport.h"

using E = TXbAccess;
using xbcodec::TrimBlanks;
using xbcodec::UpperAscii;
using xbtable::Copy;
using xbtable::DateOf;
using xbtable::SplitNames;
using xbtable::Yyyymmdd;

// Finds records by field values. For a single field, Locate looks for an order keyed on exactly
// that field, one using UPPER( if the search ignores case, and seeks through LocateKeySearch. That
// helper builds a key by field type and afterwards restores the exact-match setting and the order.
// With several fields, no suitable order, or a failed seek, Locate builds an xBase condition,
// joins the table's filter, queries, and then restores the filter. A found record becomes current;
// otherwise the engine goes back to its starting record. Lookup returns a field of the found
// record.
bool TXbTable::LocateKeySearch(TField* field, const TVariant& value, unsigned options, int32_t o0) {
  std::string key;
  switch (field->DataType()) {
    case ftString:
      key = value.AsString();
      // A key expression using UPPER( holds upper-case keys, so the value is upper-cased to match.
      if (UpperAscii(Copy(E::xb_IndexKey(R()))).find("UPPER(") != std::string::npos)
        key = UpperAscii(key);
      break;
    case ftSmallint:
    case ftInteger:
      key = std::to_string(value.AsInteger());
      break;
    case ftFloat:
      key = CGeneralText(value.AsDouble());
      break;
    case ftBoolean:
      key = value.AsBool() ? ".T." : ".F.";
      break;
    case ftDate:
      key = Yyyymmdd(DateOf(value));
      break;
    default:
      break;
  }
  bool partial = (options & loPartialKey) != 0;
  // The exact-match setting is saved, turned on for a whole-key seek and off for a partial one,
  // and put back after the seek.
  bool exact = E::SysProp(R(), XB_PROP_EXACT_GET, 0) != 0;
  E::SysProp(R(), XB_PROP_EXACT_SET, partial ? 0 : 1);
  Select();
  bool found = E::xb_Seek(R(), key.c_str()) != 0;
  // For a whole-key seek, the engine's Found flag decides rather than the seek's own result.
  if (!partial) found = E::xb_Found(R()) != 0;
  E::SysProp(R(), XB_PROP_EXACT_SET, exact ? 1 : 0);
  Select();
  // The order in use before Locate is restored, whichever order the seek used.
  E::xb_SetOrder(R(), o0);
  FCachedPos = -1;
  CursorPosChanged();
  return found;
}

bool TXbTable::Locate(const std::string& names, const std::vector<TVariant>& values,
                      unsigned options) {
  if (FArea == 0) return false;
  BeginMove();
  std::vector<TField*> fields;
  for (const std::string& n : SplitNames(names)) fields.push_back(FieldByName(UpperAscii(n)));
  Select();
  // r0 is the record to return to if nothing is found.
  int32_t r0 = RecNo();
  Select();
  int32_t o0 = E::xb_IndexOrd(R());
  int32_t k = E::SysProp(R(), XB_PROP_ORDER_COUNT, 0);
  Select();
  // n is the trimmed, upper-cased name list, compared with an order's key field. It can only match
  // when a single field is named.
  std::string n = UpperAscii(std::string(TrimBlanks(names)));
  bool ci = (options & loCaseInsensitive) != 0;
  bool searched = false, found = false;
  if (fields.size() == 1 && k > 0) {
    auto hasUpper = [&] {
      return UpperAscii(Copy(E::xb_IndexKey(R()))).find("UPPER(") != std::string::npos;
    };
    // The current order is kept if it is keyed on the field and, for a case-insensitive search,
    // uses UPPER(. Otherwise orders 1 to k are tried in turn and the first that fits stays set. If
    // none fits, the original order is restored.
    bool keep = Copy(E::xb_IndexKeyField(R())) == n && !(ci && !hasUpper());
    if (!keep) {
      bool chosen = false;
      for (int32_t i = 1; i <= k && !chosen; ++i) {
        E::xb_SetOrder(R(), i);
        chosen = Copy(E::xb_IndexKeyField(R())) == n && (!ci || hasUpper());
      }
      if (!chosen) E::xb_SetOrder(R(), o0);
      CursorPosChanged();
    }
    // A seek is tried whenever the order now set is keyed on the field.
    if (Copy(E::xb_IndexKeyField(R())) == n) {
      // A missing or null value ends the search with false, after the original order is restored.
      if (values.empty() || values[0].IsNull()) {
        E::xb_SetOrder(R(), o0);
        CursorPosChanged();
        return false;
      }
      searched = true;
      found = LocateKeySearch(fields[0], values[0], options, o0);
    }
  }
  int32_t r = 0;
  // The query path also runs after a seek that found nothing.
  if (!searched || !found) {
    Select();
    std::string filter = Copy(E::xb_DBFilter(R()));
    std::string cond;
    bool partial = (options & loPartialKey) != 0;
    for (size_t i = 0; i < fields.size(); ++i) {
      TField* f = fields[i];
      TVariant v = i < values.size() ? values[i] : TVariant();
      if (!cond.empty()) cond += " .and. ";
      const std::string& name = f->FieldName;
      switch (f->DataType()) {
        case ftString: {
          std::string text = v.AsString();
          // A whole-value match pads the string to the field size, while a partial key is compared
          // unpadded. For example, 'AB' in a size-5 field gives NAME="AB   ".
          if (!partial && static_cast<int32_t>(text.size()) < f->Size())
            text.append(static_cast<size_t>(f->Size()) - text.size(), ' ');
          cond += (ci ? "UPPER(" + name + ")" : name) + "=\"" + text + "\"";
          break;
        }
        case ftSmallint:
        case ftInteger:
          cond += name + "=" + std::to_string(v.AsInteger());
          break;
        case ftFloat:
          cond += name + "=" + CGeneralText(v.AsDouble());
          break;
        case ftBoolean:
          cond += name + (v.AsBool() ? "= .T." : "= .F.");
          break;
        case ftDate:
          // A lone date value shorter than 8 characters is matched against the start of DTOS. For
          // example, a value of 12 gives LEFT( DTOS(NAME), 2) = "12".
          if (fields.size() == 1 && v.AsString().size() < 8) {
            std::string whole = std::to_string(v.AsInteger());
            cond += "LEFT( DTOS(" + name + "), " + std::to_string(whole.size()) + ") = \"" + whole +
                    "\"";
          } else {
            cond += "DTOS(" + name + ") = \"" + Yyyymmdd(DateOf(v)) + "\"";
          }
          break;
        default:
          break;
      }
    }
    // For a case-insensitive search the whole condition, values included, is upper-cased to match
    // the UPPER( applied to the fields.
    if (ci) cond = UpperAscii(cond);
    // The table's filter is joined with .and., so only records passing it can match.
    if (!filter.empty()) cond = "(" + cond + ") .and. (" + filter + ")";
    Select();
    found = E::xb_Query(R(), cond.c_str()) != 0;
    // The found record is taken before the original filter is requeried, then revisited
    // afterwards.
    r = E::xb_RecNo(R());
    E::xb_Query(R(), filter.c_str());
    if (found) E::xb_Go(R(), r);
    CursorPosChanged();
  }
  if (found) {
    Select();
    // The found record is marked current before a centred resync shows it, and EndMove then fires
    // after-scroll.
    MarkCurrent(E::xb_RecNo(R()), bfCurrent);
    Resync(rmExact | rmCenter);
    EndMove();
  } else {
    Select();
    // When nothing is found, the engine goes back to the starting record and no after-scroll event
    // fires.
    E::xb_Go(R(), r0);
    CursorPosChanged();
  }
  return found;
}

TVariant TXbTable::Lookup(const std::string& names, const std::vector<TVariant>& values,
                          const std::string& resultField) {
  if (Locate(names, values, 0)) return FieldValue(FieldByName(resultField));
  return {};
}

TVariant TXbTable::Lookup(const std::string& names, const TVariant& value,
                          const std::string& resultField) {
  if (value.IsNull()) return {};
  // With no order set, the general Locate path is used.
  if (FOrderNo == 0) return Lookup(names, std::vector<TVariant>{value}, resultField);
  Select();
  // names is used as a single field. The value is shaped to that field's stored form: numbers are
  // left-padded with blanks to the width, strings right-padded, dates written as YYYYMMDD, and
  // logicals as T or F. For example, 42 in a width-6 N field seeks '    42'.
  std::string type = Copy(E::xb_FieldType(R(), names.c_str()));
  int32_t width = E::xb_FieldWidth(R(), names.c_str());
  std::string v = value.AsString();
  switch (type.empty() ? ' ' : type[0]) {
    case 'N':
    case 'F':
      if (static_cast<int32_t>(v.size()) < width)
        v.insert(0, static_cast<size_t>(width) - v.size(), ' ');
      break;
    case 'C':
      if (static_cast<int32_t>(v.size()) < width)
        v.append(static_cast<size_t>(width) - v.size(), ' ');
      break;
    case 'D':
      v = Yyyymmdd(DateOf(value));
      break;
    case 'L':
      // Only an integer of -1 counts as true here. Any other value seeks F.
      v = value.AsInteger() == -1 ? "T" : "F";
      break;
    default:
      break;
  }
  Select();
  E::xb_Seek(R(), v.c_str());
  CursorPosChanged();
  if (!E::xb_Found(R())) return {};
  // The found record is loaded into FCalcBuffer under dsCalcFields, so calculated fields can run
  // without touching the active buffer. The previous state is restored on both normal exit and
  // throw.
  TDataSetState saved = SetTempState(dsCalcFields);
  try {
    Select();
    FetchImage();
    ClearRecordBuffer(FCalcBuffer);
    ReadImage(FCalcBuffer);
    SetBookmarkData(FCalcBuffer, E::xb_RecNo(R()));
    if (HasCalcFields()) {
      ClearCalcArea(FCalcBuffer);
      if (OnCalcFields) OnCalcFields(*this);
    }
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  Select();
  std::string rtype = Copy(E::xb_FieldType(R(), resultField.c_str()));
  const char* rf = resultField.c_str();
  switch (rtype.empty() ? ' ' : rtype[0]) {
    case 'N':
    case 'F':
      // A numeric result with decimals, or wider than 4, returns as a double; otherwise it returns
      // as an integer. For example, width 3 with 0 decimals returns an integer.
      if (E::xb_FieldDecimals(R(), rf) > 0 || E::xb_FieldWidth(R(), rf) > 4)
        return E::xb_GetDouble(R(), rf);
      return E::xb_GetInteger(R(), rf);
    case 'I':
      return E::xb_GetInteger(R(), rf);
    case 'C':
      return Copy(E::xb_GetTrimString(R(), rf));
    case 'D': {
      std::string d = Copy(E::xb_GetDateString(R(), rf));
      // A blank date string yields 0.
      if (d.empty() || d[0] == ' ') return 0;
      return DateOf(TVariant(d));
    }
    case 'L': {
      std::string s = Copy(E::xb_GetString(R(), rf));
      // A logical result is true when its text starts with T or Y.
      return !s.empty() && (s[0] == 'T' || s[0] == 'Y');
    }
    default:
      return {};
  }
}
