/*
 * Loads the engine's shared library once and fills the process-wide entry table from it. Load
 * resolves every entry into a scratch table and installs it only when all are found; Unload resets
 * the table and frees the library. EnsureEngine loads the process-wide engine on first need and,
 * after a failed load, tries again on the next call; EngineReady reports whether a load succeeded.
 */
#include "TXbEngine.h"

#include "DynamicLibrary.h"

namespace {

bool GEngineReady = false;
void* GEngineHandle = nullptr;

}  // namespace

TXbEntryTable& XbEntries() {
  // Created on first use, so it exists before any engine loads into it.
  static TXbEntryTable table;
  return table;
}

TXbEngine& XbEngine() {
  static TXbEngine engine;
  return engine;
}

// Without a target the engine fills the process-wide table.
TXbEngine::TXbEngine(std::string libraryName, TXbEntryTable* target)
    : FLibraryName(std::move(libraryName)), FTarget(target ? target : &XbEntries()) {}

TXbEngine::~TXbEngine() {
  Unload();
}

bool TXbEngine::Load() {
  // A second Load keeps the library already loaded and reports success.
  if (FLoaded) return true;
  FLoadFailure.clear();
  // On failure the platform call leaves its reason in FLoadFailure.
  void* handle = platform::LoadLibrary(FLibraryName, FLoadFailure);
  if (!handle) return false;
  // Resolve into a scratch table so that a library lacking an entry leaves the live table as it
  // was instead of half filled with pointers into a library we are about to give up.
  TXbEntryTable resolved;
  bool complete = true;
// Each expansion is skipped once an earlier entry is missing, so FLoadFailure names the first
// missing one.
#define XB_RESOLVE_ENTRY(ret, name, params, neutral)                                         \
  if (complete) {                                                                            \
    resolved.name = reinterpret_cast<ret(*) params>(platform::FindSymbol(handle, #name));    \
    if (!resolved.name) {                                                                    \
      complete = false;                                                                      \
      FLoadFailure =                                                                         \
          "Assertion failure (XBENGINE: entry " #name " not found in " + FLibraryName + ")"; \
    }                                                                                        \
  }
  XB_ENTRIES(XB_RESOLVE_ENTRY)
#undef XB_RESOLVE_ENTRY
  if (!complete) {
    platform::FreeLibrary(handle);
    FHandle = nullptr;
    FLoaded = false;
    return false;
  }
  *FTarget = resolved;
  FHandle = handle;
  FLoaded = true;
  // Called through the installed table, after it is live.
  FTarget->xb_SetStringType(1);
  return true;
}

void TXbEngine::Unload() {
  // Only a loaded engine resets its table, and it does so before the library is freed.
  if (!FLoaded) return;
  *FTarget = TXbEntryTable();
  platform::FreeLibrary(FHandle);
  FHandle = nullptr;
  FLoaded = false;
}

void EnsureEngine() {
  // GEngineReady stays false after a failed load, so each later call retries.
  if (GEngineReady) return;
  GEngineReady = XbEngine().Load();
  if (GEngineReady) GEngineHandle = XbEngine().Handle();
}

bool EngineReady() {
  return GEngineReady;
}
