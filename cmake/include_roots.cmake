# Include roots: a target sees only its own headers and those of the
# targets it links, so that an include against the layers fails to build.
#
# Headers are included by their folder: "carvex/engine.h". Instead of the
# common root src/, each piece's folder src/<piece> is reachable only
# through a folder of the build tree that holds nothing but a link to it:
# ${VEK_INCLUDE_ROOTS}/<piece>/<piece> -> src/<piece>. That folder is the
# include directory of the piece's library (PUBLIC when callers include
# its headers), and a target that does not link the library does not find
# them.
set(VEK_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)

# vek_include_root(target scope piece): `target` sees src/<piece>/ as
# "<piece>/..." (scope PUBLIC, PRIVATE or INTERFACE). A piece may be a
# subfolder ("tillora/win"): it gets a root of its own.
function(vek_include_root tgt scope piece)
  string(REPLACE "/" "_" name ${piece})
  set(root ${VEK_INCLUDE_ROOTS}/${name})
  get_filename_component(parent ${root}/${piece} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${piece} ${root}/${piece} SYMBOLIC)
  target_include_directories(${tgt} ${scope} ${root})
endfunction()

# vek_include_headers(target scope piece header...): `target` sees only
# the named headers of src/<piece>, as "<piece>/<header>": for a library
# whose folder also holds others' subfolders or sources.
function(vek_include_headers tgt scope piece)
  set(root ${VEK_INCLUDE_ROOTS}/${tgt})
  file(MAKE_DIRECTORY ${root}/${piece})
  foreach(header ${ARGN})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${piece}/${header} ${root}/${piece}/${header} SYMBOLIC)
  endforeach()
  target_include_directories(${tgt} ${scope} ${root})
endfunction()

# vek_api_root(target piece header...): an INTERFACE `target` that shows
# only the named headers of src/<piece>: the declarations of a library's
# exports, for those that load the library at run time.
function(vek_api_root tgt piece)
  vek_include_headers(${tgt} INTERFACE ${piece} ${ARGN})
endfunction()
