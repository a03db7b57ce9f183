// Dynamic libraries.
#ifndef VEK_PLATFORM_DYNLIB_H_
#define VEK_PLATFORM_DYNLIB_H_

#include <string>

namespace platform {

// Full path of the module (library or program) that contains `address`;
// "" when it cannot be found. Pass the address of a function of the
// calling library to find the library itself, not the program.
std::string ModulePathOf(const void* address);

// Loads a library by path; its own folder is searched first for the
// libraries it depends on. nullptr on failure.
void* OpenLibrary(const std::string& path);

// Address of an exported function or variable, nullptr when absent.
void* FindSymbol(void* library, const char* name);

// Releases a library returned by OpenLibrary (nullptr is ignored).
void CloseLibrary(void* library);

// The system's error code of the last failed load or lookup, for logs.
int LastLibraryError();

}  // namespace platform

#endif  // VEK_PLATFORM_DYNLIB_H_
