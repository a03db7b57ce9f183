#include <cerrno>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dynlib.h"

namespace platform {

namespace {

// The file the kernel mapped at `address`, from /proc/self/maps. Used when
// the loader only knows a relative name, which no longer resolves once the
// current directory has changed.
std::string MappedFileOf(const void* address) {
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (maps == nullptr) return std::string();
  const uintptr_t want = reinterpret_cast<uintptr_t>(address);
  std::string found;
  char line[PATH_MAX + 256];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long start = 0, end = 0;
    int path_at = 0;
    // start-end perms offset dev inode path
    if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &start, &end, &path_at) < 2) continue;
    if (want < start || want >= end || path_at == 0 || line[path_at] != '/') continue;
    found = line + path_at;
    while (!found.empty() && found.back() == '\n') found.pop_back();
    break;
  }
  std::fclose(maps);
  return found;
}

std::string RealPath(const char* path) {
  char* real = realpath(path, nullptr);
  if (real == nullptr) return std::string();
  std::string out(real);
  std::free(real);
  return out;
}

}  // namespace

std::string ModulePathOf(const void* address) {
  if (address == nullptr) return std::string();
  Dl_info info;
  struct link_map* map = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr) {
    return std::string();
  }
  // The program itself has an empty name in the link map; dladdr would
  // give argv[0], which may be relative or not a path at all.
  if (map->l_name == nullptr || map->l_name[0] == '\0') return RealPath("/proc/self/exe");
  if (map->l_name[0] == '/') return RealPath(map->l_name);
  return MappedFileOf(address);
}

void* OpenLibrary(const std::string& path) {
  if (path.empty()) return nullptr;  // dlopen("") would hand out the program
  // A name without a slash would make dlopen search the system's library
  // folders; the kit always means a file.
  std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // The kit's libraries carry RPATH $ORIGIN, so their own folder is
  // searched first for what they depend on.
  return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindSymbol(void* library, const char* name) {
  // dlsym(nullptr, ...) is RTLD_DEFAULT on glibc: it would search every
  // loaded module.
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library, name);
}

void CloseLibrary(void* library) {
  if (library != nullptr) dlclose(library);
}

int LastLibraryError() { return errno; }

}  // namespace platform
