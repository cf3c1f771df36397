// TXbTable's files: the table's directory, the table file's full name, the index file names
// and extension, and the work area's alias.
#include "TXbTable.h"

#include <unistd.h>

#include "AsciiText.h"
#include "TXbDatabase.h"
#include "TXbSearchObject.h"
#include "TXbTableSupport.h"
#include "TablePath.h"

using E = TXbAccess;
using tablepath::DirPart;
using tablepath::FilePart;
using tablepath::HasExtension;
using tablepath::IsSeparator;
using tablepath::Native;
using tablepath::PathExists;
using xbcodec::UpperAscii;
using xbtable::Copy;
using xbtable::kOpenTable;

// Works out where a table's files live and what they are called. ResolveTableDir picks a directory
// from the first source that applies: the table name's own directory part, a database name that
// looks like a path, a registered database whose DataPathAlias matches, an existing directory
// named by the database name, or the working directory. It stores the result in FTableDir with a
// trailing '/'. FullTableName, TableExists, CreateTable and CompletedIndexFile build paths on
// FTableDir, adding default extensions by table type. DeriveAlias produces an alias that no work
// area is using.
void TXbTable::ResolveTableDir() {
  std::string dir;
  if (!DirPart(FTableName).empty()) {
    dir = DirPart(FTableName);
  } else if (!FDatabaseName.empty() && FDatabaseName.find_first_of("\\/:.") != std::string::npos) {
    dir = FDatabaseName;
  } else {
    // A cached database that TXbDatabase::Exists rejects under the stored serial is dropped. The
    // alias is then looked up again, ignoring case.
    if (FDatabase && !TXbDatabase::Exists(FDatabase, FDatabaseSerial)) FDatabase = nullptr;
    if (!FDatabase) {
      TXbSearchObject search;
      for (TXbDatabase* db = search.FindFirst<TXbDatabase>(); db;
           db = search.FindNext<TXbDatabase>()) {
        if (xbcodec::EqualsNoCase(db->DataPathAlias, FDatabaseName)) {
          FDatabase = db;
          FDatabaseSerial = db->Serial();
          break;
        }
      }
    }
    if (FDatabase) {
      dir = FDatabase->DataPath;
    } else if (!FDatabaseName.empty()) {
      std::string name = FDatabaseName;
      // A trailing separator is removed only for the existence check. The stored directory keeps
      // the name as it was given.
      if (!name.empty() && IsSeparator(name.back())) name.pop_back();
      if (!PathExists(Native(name)))
        throw EXbError("Invalid DatabaseName value : " + FDatabaseName);
      dir = FDatabaseName;
    }
  }
  if (dir.empty()) {
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd))) dir = cwd;
  }
  dir = Native(dir);
  // The trailing '/' lets callers join file names by plain concatenation.
  if (dir.empty() || dir.back() != '/') dir += '/';
  FTableDir = dir;
}

std::string TXbTable::FullTableName() {
  // Only a local table resolves its directory on demand here. Other access methods use FTableDir
  // as it stands.
  if (FRoute.AccessMethod == amLocal && FTableDir.empty()) ResolveTableDir();
  std::string file = FilePart(FTableName);
  // For example, FTableName 'data/CUST' gives 'CUST.DBF' appended to the resolved directory.
  if (!HasExtension(file)) file += ".DBF";
  return FTableDir + file;
}

bool TXbTable::TableExists() {
  if (FRoute.AccessMethod == amLocal) ResolveTableDir();
  return E::FileExists(R(), FDatabaseName, FullTableName());
}

void TXbTable::CreateTable(const std::string& fields) {
  // Creation requires a closed table with no work area.
  if (FArea != 0 || Active()) throw EXbError(kOpenTable);
  if (FRoute.AccessMethod == amLocal) {
    EnsureEngine();
    ResolveTableDir();
  }
  const std::string path = FullTableName();
  if (E::xb_CreateTable(R(), path.c_str(), fields.c_str()) == 0)
    throw EXbError("Error creating " + path + ": " + Copy(E::xb_ErrorText(R())));
}

std::string TXbTable::IndexExt() const {
  switch (FTableType) {
    case ttXBNTX:
      return ".NTX";
    case ttXBNSX:
    case ttXBNSX_DBT:
      return ".NSX";
    default:
      return ".CDX";
  }
}

std::string TXbTable::DeriveAlias() {
  std::string base = UpperAscii(FilePart(FTableName));
  // The base is the upper-cased file name up to its first dot, cut to 8 characters, with every
  // non-letter changed to '_'. For example, 'my-file2.dbf' gives 'MY_FILE_'.
  base = base.substr(0, base.find('.')).substr(0, 8);
  for (char& c : base)
    if (c < 'A' || c > 'Z') c = '_';
  if (FRoute.AccessMethod == amLocal) EnsureEngine();
  std::string alias = base;
  // While the engine reports a work area for the alias, a counter is appended to the previous
  // attempt, trimmed to 8 characters. For example, 'ORDERS' tries 'ORDERS1', then 'ORDERS12', then
  // 'ORDERS13'.
  for (int n = 1; E::xb_WorkArea(R(), alias.c_str()) != 0; ++n) {
    std::string digits = std::to_string(n);
    alias = alias.substr(0, 8 - digits.size()) + digits;
  }
  return alias;
}

std::string TXbTable::CompletedIndexFile(const std::string& file, bool forExtraIndexes) const {
  std::string path = Native(file);
  // A bare file name is placed in the table directory.
  if (DirPart(path).empty()) path = FTableDir + path;
  if (!HasExtension(path)) {
    // Without an extension, an ordinary index gets .NTX or otherwise .IDX. An extra index gets its
    // type's own extension, and other table types get no extension.
    if (!forExtraIndexes)
      path += FTableType == ttXBNTX ? ".NTX" : ".IDX";
    else if (FTableType == ttXBNTX)
      path += ".NTX";
    else if (FTableType == ttXBFOX)
      path += ".IDX";
    else if (FTableType == ttXBNSX || FTableType == ttXBNSX_DBT)
      path += ".NSX";
  }
  return path;
}
