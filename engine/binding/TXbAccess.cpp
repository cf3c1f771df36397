/*
 * Holds the process-wide access observer and the raw-argument table its notifications consult, and
 * finds table files through the engine's own lookup for a local route or through the route's
 * connection for a server one.
 */
#include "TXbAccess.h"

#include <cstring>
#include <vector>

namespace xbaccess {

// Read by every Invoke; while it is null no argument text is built at all.
TXbAccessObserver* GObserver = nullptr;

// Bits index the entry's own arguments, the route excluded: xb_PutRecord's 1 marks its first
// argument raw and xb_PutBlob's 2 its second, so those print as data.
unsigned RawArguments(const char* name) {
  if (strcmp(name, "xb_PutRecord") == 0) return 1u;
  if (strcmp(name, "xb_PutBlob") == 0) return 2u;
  return 0;
}

void RaiseNotBound(const char* name) {
  throw EXbError(std::string("The engine library libxbengine.so is not loaded (no entry ") + name +
                 ")");
}

void RaiseNoConnection() {
  throw EXbError("No XbConnection specified");
}

}  // namespace xbaccess

TXbAccessObserver* SetXbAccessObserver(TXbAccessObserver* observer) {
  TXbAccessObserver* previous = xbaccess::GObserver;
  xbaccess::GObserver = observer;
  return previous;
}

std::string TXbAccess::FindLocalFile(const std::string& fileName) {
  // The engine's own lookup, so that the table layer and the engine never pick different files.
  EnsureEngine();
  if (!XbEntries().xb_FindFile) xbaccess::RaiseNotBound("xb_FindFile");
  // The buffer is sized from the name with spare room, and its size goes to the engine as the
  // limit.
  std::vector<char> found(fileName.size() + 4096);
  int32_t result =
      XbEntries().xb_FindFile(fileName.c_str(), found.data(), static_cast<int32_t>(found.size()));
  // Result 2 raises the engine's own error text; 1 returns the name written into the buffer, and
  // any other result returns empty.
  if (result == 2) throw EXbError(XbEntries().xb_ErrorText());
  return result == 1 ? std::string(found.data()) : std::string();
}

bool TXbAccess::FileExists(const TXbRoute* route, const std::string& databaseName,
                           const std::string& fileName) {
  if (route && route->AccessMethod == amServer) {
    if (!route->Connection) xbaccess::RaiseNoConnection();
    return route->Connection->FileExists(databaseName, fileName);
  }
  // An empty name from the engine means no file.
  return !FindLocalFile(fileName).empty();
}
