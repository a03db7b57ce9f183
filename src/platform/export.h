// Exported entry points of the kit's libraries: C linkage, undecorated
// names, __stdcall on 32-bit x86 (Windows, and the 32-bit Linux build, so
// that its tests exercise the production convention), the only visible
// symbols on Linux.
//
// VEK_EXPORT marks an entry that the library's .def file lists: on Windows
// the .def file alone exports it, so a __stdcall entry is not exported a
// second time under its decorated name. VEK_EXPORT_DIRECT exports a
// function of a library that has no .def file.
#ifndef VEK_PLATFORM_EXPORT_H_
#define VEK_PLATFORM_EXPORT_H_

#if defined(_WIN32)
#define VEK_EXPORT
#define VEK_EXPORT_DIRECT __declspec(dllexport)
#if defined(_M_IX86) || defined(__i386__)
#define VEK_CALL __stdcall
#else
#define VEK_CALL
#endif
#else
#define VEK_EXPORT __attribute__((visibility("default")))
#define VEK_EXPORT_DIRECT __attribute__((visibility("default")))
#if defined(__i386__)
#define VEK_CALL __attribute__((stdcall))
#else
#define VEK_CALL
#endif
#endif

#endif  // VEK_PLATFORM_EXPORT_H_
