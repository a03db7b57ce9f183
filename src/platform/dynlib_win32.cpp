#include <windows.h>

#include <string>

#include "platform/dynlib.h"

namespace platform {

std::string ModulePathOf(const void* address) {
  if (address == nullptr) return std::string();
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &module)) {
    return std::string();
  }
  // GetModuleFileNameA truncates silently when the buffer is too small:
  // grow it until the name fits.
  std::string buf(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetModuleFileNameA(module, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::string();
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    if (buf.size() >= 32768) return std::string();
    buf.resize(buf.size() * 2);
  }
}

void* OpenLibrary(const std::string& path) {
  if (path.empty()) return nullptr;
  // LOAD_WITH_ALTERED_SEARCH_PATH searches the library's own folder first
  // for its dependencies, but is only defined for a full path.
  char full[MAX_PATH * 4];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full) return nullptr;
  // No system error box for a missing or broken file: a till has nobody to
  // click it away.
  DWORD old_mode = 0;
  BOOL mode_set = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
  HMODULE module = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (mode_set) SetThreadErrorMode(old_mode, nullptr);
  return reinterpret_cast<void*>(module);
}

void* FindSymbol(void* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) {
  if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

int LastLibraryError() { return static_cast<int>(GetLastError()); }

}  // namespace platform
