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

#   corv_import_library(NAME DEF DLL)
#       An INTERFACE library NAME that imports the plain (undecorated) exports DEF lists from DLL, as
#       from the system's DLL of that name. The linker's own import library would name the
#       undecorated symbols, which stdcall callers do not reference; dlltool -k keeps the decorated
#       symbols and imports the plain names.
function(corv_import_library name def dll)
  find_program(CORV_DLLTOOL_PATH NAMES ${CORV_DLLTOOL} REQUIRED)
  set(implib ${CMAKE_CURRENT_BINARY_DIR}/lib${name}_import.a)
  add_custom_command(OUTPUT ${implib}
    COMMAND ${CORV_DLLTOOL_PATH} -k -d ${def} -D ${dll} -l ${implib}
    DEPENDS ${def}
    VERBATIM)
  add_custom_target(${name}_import DEPENDS ${implib})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${implib})
  add_dependencies(${name} ${name}_import)
endfunction()
