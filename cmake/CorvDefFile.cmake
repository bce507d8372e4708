# Module-definition files for both arches.
#
#   corv_def_file(OUT_VAR DEF)
#       DEF is written for i686, where stdcall exports carry their argument sizes
#       ("DllGetClassObject@12"). x86_64 has no such decoration: there OUT_VAR names a copy in the
#       build folder without the "@N" suffixes; on i686 it names DEF itself. A changed DEF
#       reconfigures the build.
function(corv_def_file out_var def)
  get_filename_component(def_path ${def} ABSOLUTE)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(${out_var} ${def_path} PARENT_SCOPE)
    return()
  endif()
  get_filename_component(name ${def} NAME)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/def64/${name})
  file(READ ${def_path} text)
  string(REGEX REPLACE "@[0-9]+" "" text "${text}")
  file(CONFIGURE OUTPUT ${out} CONTENT "${text}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_path})
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()
