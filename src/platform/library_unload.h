// Giving back, when a library is unloaded, what it took from the process.
//
// On Windows every DLL of the kit carries its own copy of the C++ runtime
// and of OpenSSL, and the till loads and frees the engine and the host link
// for every sale. Whatever such a copy keeps for the life of the process
// (thread-local-storage indexes, locks, buffers) would be lost at each free.
// library_unload_win32.cpp therefore supplies the thread functions of the
// runtime in each DLL, and when the DLL is freed it releases their state and
// runs the work registered here. POSIX libraries share the system's runtime
// and libraries, which stay loaded: there is nothing to give back.
#ifndef VEK_PLATFORM_LIBRARY_UNLOAD_H_
#define VEK_PLATFORM_LIBRARY_UNLOAD_H_

namespace platform {

// Runs `fn` when the calling library is freed while its process goes on,
// after the library's static objects are destroyed; the last registered
// runs first. Never at process exit: other threads are gone by then and may
// have left any lock taken. Windows DLLs only; elsewhere `fn` never runs.
void AtLibraryUnload(void (*fn)());

}  // namespace platform

#endif  // VEK_PLATFORM_LIBRARY_UNLOAD_H_
