# OpenSSL for the host link's TLS client, as the target vek::openssl.
#   Linux    the system's libssl and libcrypto
#   Windows  the static libssl.a and libcrypto.a that
#            scripts/build-openssl-mingw.sh builds: VEK_OPENSSL_ROOT is the
#            prefix it prints; left empty, the newest complete build for this
#            architecture in the script's cache is taken.
# Imported targets put the headers on the system include path, so OpenSSL's
# own headers are not held to our warning flags.

add_library(vek::openssl INTERFACE IMPORTED)

if(NOT WIN32)
  find_package(OpenSSL REQUIRED)
  target_link_libraries(vek::openssl INTERFACE OpenSSL::SSL OpenSSL::Crypto)
  return()
endif()

set(VEK_OPENSSL_ROOT "" CACHE PATH "OpenSSL for Windows, as built by scripts/build-openssl-mingw.sh")

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(vek_openssl_arch x86_64)
else()
  set(vek_openssl_arch i686)
endif()

if(NOT VEK_OPENSSL_ROOT)
  if(DEFINED ENV{VEK_CACHE})
    set(vek_openssl_cache "$ENV{VEK_CACHE}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(vek_openssl_cache "$ENV{XDG_CACHE_HOME}/vekora")
  else()
    set(vek_openssl_cache "$ENV{HOME}/.cache/vekora")
  endif()
  file(GLOB vek_openssl_found LIST_DIRECTORIES true "${vek_openssl_cache}/openssl-*-${vek_openssl_arch}")
  list(SORT vek_openssl_found COMPARE NATURAL ORDER DESCENDING)
  foreach(dir IN LISTS vek_openssl_found)
    if(EXISTS "${dir}/.complete")
      set(VEK_OPENSSL_ROOT "${dir}" CACHE PATH "" FORCE)
      break()
    endif()
  endforeach()
endif()

foreach(file include/openssl/ssl.h lib/libssl.a lib/libcrypto.a)
  if(NOT VEK_OPENSSL_ROOT OR NOT EXISTS "${VEK_OPENSSL_ROOT}/${file}")
    message(FATAL_ERROR "No OpenSSL for Windows ${vek_openssl_arch}: run "
      "scripts/build-openssl-mingw.sh ${vek_openssl_arch} and pass the prefix "
      "it prints as -DVEK_OPENSSL_ROOT=<prefix>.")
  endif()
endforeach()
message(STATUS "OpenSSL for Windows ${vek_openssl_arch}: ${VEK_OPENSSL_ROOT}")

add_library(vek_openssl_crypto STATIC IMPORTED)
set_target_properties(vek_openssl_crypto PROPERTIES
  IMPORTED_LOCATION "${VEK_OPENSSL_ROOT}/lib/libcrypto.a"
  INTERFACE_INCLUDE_DIRECTORIES "${VEK_OPENSSL_ROOT}/include"
  # Sockets, the certificate store, the random source, event log and
  # message box calls of libcrypto.
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;gdi32;advapi32;user32")

add_library(vek_openssl_ssl STATIC IMPORTED)
set_target_properties(vek_openssl_ssl PROPERTIES
  IMPORTED_LOCATION "${VEK_OPENSSL_ROOT}/lib/libssl.a"
  INTERFACE_INCLUDE_DIRECTORIES "${VEK_OPENSSL_ROOT}/include"
  INTERFACE_LINK_LIBRARIES vek_openssl_crypto)

target_link_libraries(vek::openssl INTERFACE vek_openssl_ssl)
