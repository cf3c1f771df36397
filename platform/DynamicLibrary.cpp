#include "DynamicLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace platform {

std::string ExecutableDirectory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return {};
  std::string exe(path, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

void* LoadLibrary(const std::string& name, std::string& failure) {
  failure.clear();
  void* handle = nullptr;
  if (name.find('/') == std::string::npos) {
    std::string beside = ExecutableDirectory() + name;
    handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
#ifdef XB_LIBRARY_FROM_EXECUTABLE
    // The executable's run path would find it there too, but dlopen under a sanitizer's
    // interceptor is not searched by the executable's run path.
    if (!handle) {
      std::string installed = ExecutableDirectory() + XB_LIBRARY_FROM_EXECUTABLE "/" + name;
      handle = dlopen(installed.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
#endif
  }
  if (!handle) handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    failure = why ? why : "cannot load " + name;
  }
  return handle;
}

void* FindSymbol(void* library, const char* name) {
  return library ? dlsym(library, name) : nullptr;
}

void FreeLibrary(void* library) {
  if (library) dlclose(library);  // a failure to release is of no consequence
}

}  // namespace platform
