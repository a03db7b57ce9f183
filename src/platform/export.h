// Exported entry points of the kit's libraries: C linkage, undecorated
// names, __stdcall on 32-bit Windows, the only visible symbols on Linux.
#ifndef VEK_PLATFORM_EXPORT_H_
#define VEK_PLATFORM_EXPORT_H_

#if defined(_WIN32)
#define VEK_EXPORT __declspec(dllexport)
#if defined(_M_IX86) || defined(__i386__)
#define VEK_CALL __stdcall
#else
#define VEK_CALL
#endif
#else
#define VEK_EXPORT __attribute__((visibility("default")))
#define VEK_CALL
#endif

#endif  // VEK_PLATFORM_EXPORT_H_
