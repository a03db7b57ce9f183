# vek_version_resource(tgt): a version resource (product name, file
# version from the project version, description) for a DLL or EXE of the
# kit, from cmake/version.rc.in. A target may carry resources of its own
# (carvex.rc holds the hint window's dialog): the linker merges both.
#
# A build whose hostlink trusts the repository's test CA (VEK_TEST_CA, set
# by src/hostlink) says so in every file's SpecialBuild string.

set(vek_rc_description_carvex "Vekora transaction engine")
set(vek_rc_description_hostlink "Vekora host link")
set(vek_rc_description_allgate "Vekora integration front (AllinOne)")
set(vek_rc_description_print "Vekora port print tool")
set(vek_rc_description_vektrace "Vekora log reader")
set(vek_rc_description_tillface "Vekora reference bank library")
set(vek_rc_description_tillora_gui "Vekora cashier desk")
set(vek_rc_description_tillora_driver "Vekora cashier desk, console")

function(vek_version_resource tgt)
  get_target_property(type ${tgt} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(VEK_RC_TYPE VFT_APP)
  elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set(VEK_RC_TYPE VFT_DLL)
  else()
    return()
  endif()
  if(DEFINED vek_rc_description_${tgt})
    set(VEK_RC_DESCRIPTION "${vek_rc_description_${tgt}}")
  else()
    set(VEK_RC_DESCRIPTION "Vekora ${tgt}")
  endif()
  if(VEK_TEST_CA)
    set(VEK_RC_FLAGS VS_FF_SPECIALBUILD)
    set(VEK_RC_SPECIAL "      VALUE \"SpecialBuild\", \"test CA: not for production\"")
  else()
    set(VEK_RC_FLAGS 0)
    set(VEK_RC_SPECIAL "")
  endif()
  # The file's name is known only at generation (OUTPUT_NAME may be set
  # after this call): configure the text, then let generation fill it in.
  set(VEK_RC_FILE "$<TARGET_FILE_NAME:${tgt}>")
  set(VEK_RC_NAME "$<TARGET_FILE_BASE_NAME:${tgt}>")
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/${tgt}_version.rc.in)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${tgt}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${stage} @ONLY)
  file(GENERATE OUTPUT ${rc} INPUT ${stage} TARGET ${tgt})
  set_source_files_properties(${rc} PROPERTIES GENERATED TRUE)
  target_sources(${tgt} PRIVATE ${rc})
endfunction()
