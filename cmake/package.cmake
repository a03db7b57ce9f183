# The Windows package of a Release build (cpack, ZIP generator):
#   vekora-<version>-<win32|win64>[-test-ca].zip        what an integrator installs
#   vekora-<version>-<win32|win64>[-test-ca]-debug.zip  the symbols of its DLLs and EXEs
# The first holds kit/ (the files of a till's folder: the stripped DLLs and
# EXEs and the sample configuration), include/allgate.h,
# lib/liballgate.dll.a (mingw import library) and docs/integration.md; the second debug/<file>.debug, which the stripped
# files name in their .gnu_debuglink section. "-test-ca" marks a build
# whose hostlink trusts the repository's test CA (HOSTLINK_CA_PEM left at
# its default): never for a till.
#   cmake --build B && (cd B && cpack)        (scripts/package.sh does both)
if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  return()
endif()

# The files of a till's folder. tillface.dll is the reference bank library
# that tillora.exe links at load time: without it tillora does not start
# (a site with another bank library replaces it). vektrace.exe reads the
# kit's logs back for support. Test programs and
# tillora-console.exe (the window-less driver the tests use) stay out.
set(vek_package_targets allgate carvex hostlink print tillface tillora_gui vektrace)
foreach(t ${vek_package_targets})
  if(NOT TARGET ${t})
    message(FATAL_ERROR "package: no target ${t} in this build")
  endif()
endforeach()
if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "package: no objcopy for this toolchain")
endif()

# Each file's symbols, taken from the built file (which keeps them).
set(vek_symbol_dir ${CMAKE_BINARY_DIR}/symbols)
set(vek_symbol_files "")
foreach(t ${vek_package_targets})
  set(sym ${vek_symbol_dir}/$<TARGET_FILE_NAME:${t}>.debug)
  add_custom_command(OUTPUT ${vek_symbol_dir}/${t}.stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vek_symbol_dir}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${t}> ${sym}
    COMMAND ${CMAKE_COMMAND} -E touch ${vek_symbol_dir}/${t}.stamp
    DEPENDS ${t}
    COMMENT "Symbols of $<TARGET_FILE_NAME:${t}>"
    VERBATIM)
  list(APPEND vek_symbol_files ${vek_symbol_dir}/${t}.stamp)

  # The package's copy is stripped and names its symbol file.
  install(FILES $<TARGET_FILE:${t}> DESTINATION kit COMPONENT kit)
  install(CODE "
    set(f \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/kit/$<TARGET_FILE_NAME:${t}>\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-all --add-gnu-debuglink=${sym} \"\${f}\"
                    RESULT_VARIABLE r)
    if(NOT r EQUAL 0)
      message(FATAL_ERROR \"cannot strip \${f}\")
    endif()" COMPONENT kit)
  install(FILES ${sym} DESTINATION debug COMPONENT debug)
endforeach()
add_custom_target(kit_symbols ALL DEPENDS ${vek_symbol_files})

# An import library for mingw tills that link allgate.dll at load time.
# On 32-bit Windows the header's __stdcall call is named AllinOne@8, which
# this library maps to the DLL's undecorated export (-k).
if(NOT CMAKE_DLLTOOL)
  message(FATAL_ERROR "package: no dlltool for this toolchain")
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(vek_allgate_export "AllinOne@8")
else()
  set(vek_allgate_export "AllinOne")
endif()
set(vek_allgate_def ${CMAKE_BINARY_DIR}/package-lib/allgate.def)
set(vek_allgate_imp ${CMAKE_BINARY_DIR}/package-lib/liballgate.dll.a)
file(WRITE ${vek_allgate_def} "LIBRARY allgate.dll\nEXPORTS\n    ${vek_allgate_export}\n")
add_custom_command(OUTPUT ${vek_allgate_imp}
  COMMAND ${CMAKE_DLLTOOL} -d ${vek_allgate_def} -D allgate.dll -k -l ${vek_allgate_imp}
  DEPENDS ${vek_allgate_def}
  VERBATIM)
add_custom_target(allgate_import_library ALL DEPENDS ${vek_allgate_imp})
install(FILES ${vek_allgate_imp} DESTINATION lib COMPONENT kit)

# The sample configuration beside the files, the header and the guide.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/config/ DESTINATION kit COMPONENT kit
        PATTERN .gitattributes EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/include/allgate.h DESTINATION include COMPONENT kit)
install(FILES ${PROJECT_SOURCE_DIR}/docs/integration.md DESTINATION docs COMPONENT kit)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(vek_package_arch win32)
else()
  set(vek_package_arch win64)
endif()
if(VEK_TEST_CA)
  set(vek_package_ca "-test-ca")
else()
  set(vek_package_ca "")
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vekora)
set(CPACK_PACKAGE_VENDOR Vekora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vekora-${PROJECT_VERSION}-${vek_package_arch}${vek_package_ca})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
# Each archive unpacks into a folder of its own name.
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENTS_ALL kit debug)
set(CPACK_ARCHIVE_KIT_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
set(CPACK_ARCHIVE_DEBUG_FILE_NAME ${CPACK_PACKAGE_FILE_NAME}-debug)
include(CPack)
