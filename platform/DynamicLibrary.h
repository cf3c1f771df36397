// Shared libraries loaded at run time: the engine library is bound this way, never linked.
#pragma once

#include <string>

namespace platform {

// Loads the library `name`. A bare name (no "/") is looked for beside the running executable
// first (the build tree), then in the library directory of the executable's install prefix
// (XB_LIBRARY_FROM_EXECUTABLE, relative to the executable's directory), then on the system's
// search path. Null on failure, with the system's reason in
// `failure`.
void* LoadLibrary(const std::string& name, std::string& failure);
// The address of the symbol `name` in a loaded library; null when it has none.
void* FindSymbol(void* library, const char* name);
// Releases a library LoadLibrary gave (null is ignored).
void FreeLibrary(void* library);
// The directory of the running executable, with a trailing "/" (empty when unknown).
std::string ExecutableDirectory();

}  // namespace platform
