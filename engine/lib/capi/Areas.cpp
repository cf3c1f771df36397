// Work areas and engine-wide settings.
#include <cstring>

#include "AsciiText.h"
#include "EngineSettings.h"
#include "capi/Capi.h"
#include "dbf/DbfTable.h"
#include "fs/PathText.h"

using namespace xb;
using namespace xb::capi;

namespace {

// Stores any nonzero `on` as true and returns the state held before the call as a Bool flag. For
// example, with the setting on, a call with 0 turns it off and returns the flag for true.
int32_t SetBoolSetting(bool& setting, int32_t on) {
  bool previous = setting;
  setting = on != 0;
  return Bool(previous);
}

// Stores `value` with no range check and returns the value held before. For example, an epoch of
// 1930 set to 1950 returns 1930.
int32_t SetIntSetting(int& setting, int32_t value) {
  int previous = setting;
  setting = value;
  return previous;
}

}  // namespace

extern "C" {

// Each argument is checked in turn (path, then driver, then open mode, then commit level), and the
// first bad one sets the last error and returns 0 before any file is touched. On success the
// result is the area number that Engine::Use gives.
XB_API int32_t xb_UseEx(const char* path, const char* alias, int32_t openMode, int32_t driver,
                        int32_t commitLevel) {
  return Guard<int32_t>(0, [&]() -> int32_t {
    if (!path || !*path) {
      SetLastError("no table file given");
      return 0;
    }
    if (driver != XB_DRIVER_CDX) {
      SetLastError("unsupported driver code: " + std::to_string(driver));
      return 0;
    }
    AccessMode mode;
    switch (openMode) {
      case XB_OPEN_SHARED:
        mode = AccessMode::kShared;
        break;
      case XB_OPEN_READONLY:
        mode = AccessMode::kReadOnly;
        break;
      case XB_OPEN_EXCLUSIVE:
        mode = AccessMode::kExclusive;
        break;
      default:
        SetLastError("invalid open mode: " + std::to_string(openMode));
        return 0;
    }
    CommitLevel level;
    switch (commitLevel) {
      case XB_COMMIT_NONE:
        level = CommitLevel::kNone;
        break;
      case XB_COMMIT_NORMAL:
        level = CommitLevel::kNormal;
        break;
      case XB_COMMIT_FULL:
        level = CommitLevel::kFull;
        break;
      default:
        SetLastError("invalid commit level: " + std::to_string(commitLevel));
        return 0;
    }
    // A table named without an extension ("DIR/LEDGER") is the ".DBF" file of that name.
    std::string file = path;
    // ".DBF" is added only when the name has no extension and ResolvePath returns false for it as
    // given.
    if (!HasExtension(file) && !ResolvePath(file)) file += ".DBF";
    auto area = Engine::Instance().Use(file, alias ? alias : "", mode, level);
    if (!area) {
      SetLastError("unable to open " + file + ": " + area.status().message());
      return 0;
    }
    // The open has already succeeded here, so the repair note only fills the last error. The area
    // number is still returned, and a caller learns of the repair only by reading xb_ErrorText
    // after a success.
    if (WorkArea* a = Engine::Instance().Current(); a && !a->Table().RepairNote().empty())
      SetLastError("opened with a repair: " + a->Table().RepairNote());
    return *area;
  });
}

XB_API int32_t xb_Select(int32_t area) {
  return Guard<int32_t>(0, [&] { return Engine::Instance().Select(area); });
}

XB_API int32_t xb_WorkArea(const char* alias) {
  return Guard<int32_t>(0, [&] { return alias ? Engine::Instance().FindAlias(alias) : 0; });
}

XB_API const char* xb_Alias(int32_t area) {
  return Guard<const char*>("", [&]() -> const char* {
    // Area 0 stands for the current area's number; a number with no area gives "".
    WorkArea* a = Engine::Instance().Area(area == 0 ? Engine::Instance().CurrentNumber() : area);
    return a ? ReturnText(a->AliasName()) : "";
  });
}

XB_API int32_t xb_Close(void) {
  return Guard<int32_t>(0, [] {
    // With no current area this returns 0 and leaves the last error untouched.
    if (!Current()) return 0;
    return Bool(Check(Engine::Instance().CloseCurrent()));
  });
}

XB_API int32_t xb_Commit(void) {
  return Guard<int32_t>(0, [] {
    WorkArea* a = Current();
    return a ? Bool(Check(a->Commit())) : 0;
  });
}

XB_API int32_t xb_ErrorLevel(int32_t level) {
  return Guard<int32_t>(0, [&] { return SetIntSetting(Settings().errorLevel, level); });
}

// The GET codes and the two area codes ignore `value`, and the SET codes return the state just
// stored. The order count and the descending flag read the current area and give 0 without one. In
// record order (0) OrderAt gives nullptr, so descending reads 0.
XB_API int32_t xb_SysProp(int32_t code, int32_t value) {
  return Guard<int32_t>(0, [&]() -> int32_t {
    EngineSettings& s = Settings();
    switch (code) {
      case XB_PROP_DELETED_HIDDEN:
        return s.deletedHidden ? 1 : 0;
      case XB_PROP_EXACT_GET:
        return s.exact ? 1 : 0;
      case XB_PROP_EXACT_SET:
        s.exact = value != 0;
        return s.exact ? 1 : 0;
      case XB_PROP_OPTBUF_GET:
        return s.optimisticBuffer ? 1 : 0;
      case XB_PROP_OPTBUF_SET:
        s.optimisticBuffer = value != 0;
        return s.optimisticBuffer ? 1 : 0;
      case XB_PROP_ORDER_COUNT: {
        WorkArea* a = Current();
        return a ? a->OrderCount() : 0;
      }
      case XB_PROP_DESCENDING: {
        WorkArea* a = Current();
        Order* o = a ? a->OrderAt(a->CurrentOrder()) : nullptr;
        return o && o->Descending() ? 1 : 0;
      }
      default:
        SetLastError("unknown property code: " + std::to_string(code));
        return 0;
    }
  });
}

XB_API int32_t xb_SetStringType(int32_t type) {
  return Guard<int32_t>(0, [&] { return SetIntSetting(Settings().stringType, type); });
}
XB_API int32_t xb_SetTranslate(int32_t on) {
  return Guard<int32_t>(0, [&] { return SetBoolSetting(Settings().translate, on); });
}
XB_API int32_t xb_SetTurboRead(int32_t on) {
  return Guard<int32_t>(0, [&] { return SetBoolSetting(Settings().turboRead, on); });
}
XB_API int32_t xb_SetPassword(const char* password) {
  return Guard<int32_t>(0, [&] {
    Settings().password = password ? password : "";
    return kTrue;
  });
}
// Not wrapped in Guard, and the argument is ignored.
XB_API int32_t xb_IsEncrypted(int32_t) {
  // Encrypted tables are not supported: no table we open is encrypted.
  return 0;
}
XB_API int32_t xb_SetExact(int32_t on) {
  return Guard<int32_t>(0, [&] { return SetBoolSetting(Settings().exact, on); });
}
XB_API int32_t xb_SetSoftSeek(int32_t on) {
  return Guard<int32_t>(0, [&] { return SetBoolSetting(Settings().softSeek, on); });
}
XB_API int32_t xb_SetDeleted(int32_t hide) {
  return Guard<int32_t>(0, [&] { return SetBoolSetting(Settings().deletedHidden, hide); });
}
XB_API int32_t xb_SetEpoch(int32_t year) {
  return Guard<int32_t>(0, [&] { return SetIntSetting(Settings().epoch, year); });
}
XB_API int32_t xb_SetCentury(int32_t on) {
  return Guard<int32_t>(0, [&] { return SetBoolSetting(Settings().century, on); });
}
XB_API int32_t xb_SetDateFormat(int32_t code) {
  return Guard<int32_t>(0, [&] { return SetIntSetting(Settings().dateFormat, code); });
}
XB_API int32_t xb_SetMemoBlockSize(int32_t size) {
  return Guard<int32_t>(0, [&]() -> int32_t {
    // Sizes run from 1 to 65535. A size outside that range leaves the setting as it was; otherwise
    // the previous size is returned.
    if (size < 1 || size > 0xFFFF) {
      SetLastError("invalid memo block size: " + std::to_string(size));
      return 0;
    }
    return SetIntSetting(Settings().memoBlockSize, size);
  });
}
XB_API int32_t xb_SetLockTimeout(int32_t seconds) {
  return Guard<int32_t>(0, [&] { return SetIntSetting(Settings().lockTimeout, seconds); });
}

XB_API const char* xb_ErrorText(void) {
  return Guard<const char*>("", [] {
    // The copy is kept per thread, so the returned pointer stays valid until this thread calls
    // xb_ErrorText again.
    thread_local std::string copy;
    copy = LastError();
    return copy.c_str();
  });
}

// Returns 1 when the name is found and copied, 2 when LookUpFile itself failed, and 0 for bad
// arguments, a file not found, or a buffer too small.
XB_API int32_t xb_FindFile(const char* path, char* found, int32_t size) {
  return Guard<int32_t>(0, [&]() -> int32_t {
    if (!path || !*path || !found || size < 1) {
      SetLastError("xb_FindFile needs a path and a buffer");
      return 0;
    }
    auto file = LookUpFile(path);
    if (!file) {
      SetLastError(file.status().message());
      return 2;
    }
    if (file->empty()) {
      SetLastError(std::string("file not found: ") + path);
      return 0;
    }
    // The buffer must also hold the terminating zero: an 8-character name needs a size of at least
    // 9.
    if (file->size() >= size_t(size)) {
      SetLastError("the name found is longer than the buffer: " + *file);
      return 0;
    }
    std::memcpy(found, file->c_str(), file->size() + 1);
    return 1;
  });
}

// `fields` holds definitions separated by ';', each made of comma-separated items: name,
// one-letter type, width, decimals and an optional NULL. Blanks around items are trimmed.
XB_API int32_t xb_CreateTable(const char* path, const char* fields) {
  return Guard<int32_t>(0, [&]() -> int32_t {
    if (!path || !*path || !fields) {
      SetLastError("xb_CreateTable needs a path and fields");
      return 0;
    }
    std::vector<FieldInfo> defs;
    std::string all = fields;
    size_t at = 0;
    // The `<=` also handles the piece after the last ';'. Afterwards `at` becomes size + 1 and the
    // loop ends. "NAME,C,20;AMT,N,10,2;" yields "NAME,C,20", "AMT,N,10,2" and an empty piece that
    // is skipped.
    while (at <= all.size()) {
      size_t end = all.find(';', at);
      if (end == std::string::npos) end = all.size();
      std::string one = all.substr(at, end - at);
      at = end + 1;
      if (one.find_first_not_of(' ') == std::string::npos) continue;
      std::vector<std::string> parts;
      size_t p = 0;
      while (true) {
        size_t q = one.find(',', p);
        std::string part = one.substr(p, q == std::string::npos ? std::string::npos : q - p);
        size_t b = part.find_first_not_of(' '), e = part.find_last_not_of(' ');
        parts.push_back(b == std::string::npos ? "" : part.substr(b, e - b + 1));
        if (q == std::string::npos) break;
        p = q + 1;
      }
      // An empty item reads as 0. Otherwise only 1 to 5 plain digits are taken, with no sign, so
      // stoi cannot overflow.
      auto number = [](const std::string& t, int* out) {
        if (t.empty()) {
          *out = 0;
          return true;
        }
        if (t.size() > 5 || t.find_first_not_of("0123456789") != std::string::npos) return false;
        *out = std::stoi(t);
        return true;
      };
      FieldInfo f;
      // A fifth item NULL makes the field nullable.
      const bool nullable = parts.size() == 5 && xbcodec::EqualsNoCase(parts[4], "NULL");
      // A definition is refused if it has fewer than 2 or more than 5 items, a fifth item that is
      // neither NULL (any case) nor empty, a type that is not exactly one character, or a width or
      // decimals that is not a number. For example, "AMT,N,10,2,X" is refused and "AMT,N" gives
      // width 0.
      if (parts.size() < 2 || parts.size() > 5 ||
          (parts.size() == 5 && !nullable && !parts[4].empty()) || parts[1].size() != 1 ||
          !number(parts.size() > 2 ? parts[2] : "", &f.width) ||
          !number(parts.size() > 3 ? parts[3] : "", &f.decimals)) {
        SetLastError("invalid field definition: \"" + one + "\"");
        return 0;
      }
      f.name = parts[0];
      f.type = parts[1][0];
      if (nullable) f.flags |= kFieldNullable;
      defs.push_back(std::move(f));
    }
    // The table is created with the memo block size set at the time of this call.
    return Bool(Check(DbfTable::Create(path, std::move(defs), uint32_t(Settings().memoBlockSize))));
  });
}

}  // extern "C"
