# Linux i386 (32-bit x86) with the machine's g++ and its multilib, OpenSSL
# from the distribution's i386 packages. It runs the kit's 32-bit code
# (4-byte pointers and sizes, __stdcall across the loaded entries, as on
# Windows x86) under qemu-i386, CTest's cross-compiling emulator. The
# simulators come from a Linux x86_64 build: -DVEK_NATIVE_TOOLS_DIR=<build>/tools.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
# Libraries from /usr/lib/i386-linux-gnu, and pkg-config's view of them.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)

find_program(VEK_QEMU_I386 NAMES qemu-i386 qemu-i386-static)
if(NOT VEK_QEMU_I386)
  message(FATAL_ERROR "qemu-i386 not found: install qemu-user (scripts/install-deps.sh)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${VEK_QEMU_I386})
