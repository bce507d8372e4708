# IDL compilation with widl (the MinGW-w64 build of Wine's IDL compiler).
#
#   corv_add_idl(TARGET IDL [PROXY] [HEADER_ONLY] [IMPORTS IDL...])
#       Compiles IDL into ${CMAKE_CURRENT_BINARY_DIR}/idl/: NAME.h (the C/C++ header), NAME.tlb
#       (the type library), NAME_i.c (the GUIDs) and, with PROXY, NAME_p.c and NAME_dlldata.c
#       (stubless -Oicf proxies/stubs and their DLL tables, which export GetProxyDllInfo and the
#       Prx... entry points when TARGET defines REGISTER_PROXY_DLL and ENTRY_PREFIX=Prx; rpcrt4
#       is linked). NAME is the IDL file's name without extension; call it once per IDL file in a
#       directory (several targets can share one call through a small library, as the tests do).
#       The C sources are added to TARGET and the output folder to its public include path,
#       which windres sees as well, so a resource script can embed the type library as
#       `1 TYPELIB "NAME.tlb"`. NAME_TLB is set in the caller's scope to the type library's
#       path: give it as OBJECT_DEPENDS to that resource script so a changed IDL rebuilds it.
#       widl 7.0 writes a wrong library id into the type library when a dispinterface is
#       declared inside the library block: declare dispinterfaces before it.
#       IMPORTS names the IDL files that IDL imports or includes from other folders (their folders
#       go on widl's include path, and a change to them rebuilds). HEADER_ONLY compiles an IDL
#       fragment without a library block (shared types that other IDL files import) into NAME.h
#       alone; NAME.h is then what the importers' generated headers include.
#
# The standard IDL files come from Wine's development package (MinGW ships none), and the
# library path lets `importlib("stdole2.tlb")` resolve. The toolchain file names the arch
# (--win32 or --win64: pointer sizes in proxies and the type library's SYSKIND).
set(CORV_WIDL_FLAGS
  -I/usr/include/wine/wine/windows
  -L${CORV_WINE_LIBDIR}
  ${CORV_WIDL_ARCH})

function(corv_add_idl target idl)
  cmake_parse_arguments(A "PROXY;HEADER_ONLY" "" "IMPORTS" ${ARGN})
  get_filename_component(idl_path ${idl} ABSOLUTE)
  get_filename_component(idl_dir ${idl_path} DIRECTORY)
  get_filename_component(name ${idl} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/idl)
  set(import_paths)
  set(import_dirs)
  foreach(import ${A_IMPORTS})
    get_filename_component(import_path ${import} ABSOLUTE)
    get_filename_component(import_dir ${import_path} DIRECTORY)
    list(APPEND import_paths ${import_path})
    list(APPEND import_dirs -I${import_dir})
  endforeach()
  list(REMOVE_DUPLICATES import_dirs)
  set(widl ${CORV_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/widl.py ${CORV_WIDL} ${CORV_WIDL_FLAGS} -I${idl_dir} ${import_dirs})

  if(A_HEADER_ONLY)
    set(outputs ${out}/${name}.h)
    set(commands COMMAND ${widl} -h -o ${out}/${name}.h ${idl_path})
    set(sources ${out}/${name}.h)
  else()
    set(outputs ${out}/${name}.h ${out}/${name}.tlb ${out}/${name}_i.c)
    set(commands
      COMMAND ${widl} -h -o ${out}/${name}.h ${idl_path}
      COMMAND ${widl} -t -o ${out}/${name}.tlb ${idl_path}
      COMMAND ${widl} -u -o ${out}/${name}_i.c ${idl_path})
    set(sources ${out}/${name}.h ${out}/${name}_i.c)
  endif()
  if(A_PROXY)
    list(APPEND outputs ${out}/${name}_p.c ${out}/${name}_dlldata.c)
    list(APPEND commands
      COMMAND ${widl} -p -Oicf -o ${out}/${name}_p.c ${idl_path}
      COMMAND ${widl} --dlldata-only -o ${out}/${name}_dlldata.c ${name})
    list(APPEND sources ${out}/${name}_p.c ${out}/${name}_dlldata.c)
    # MinGW declares the IUnknown proxy helpers of rpcrt4 for C++ only.
    set_source_files_properties(${out}/${name}_p.c PROPERTIES
      COMPILE_OPTIONS "-include;${CMAKE_SOURCE_DIR}/cmake/widl-proxy-prelude.h")
    # Stubs of interfaces derived from IDispatch delegate to their base's stub.
    set_source_files_properties(${out}/${name}_dlldata.c PROPERTIES COMPILE_DEFINITIONS PROXY_DELEGATION)
    target_link_libraries(${target} PRIVATE rpcrt4)
  endif()

  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    ${commands}
    DEPENDS ${idl_path} ${import_paths} ${CMAKE_SOURCE_DIR}/cmake/widl.py
    COMMENT "widl ${name}.idl"
    VERBATIM)
  # Generated code is not ours to keep warning-free.
  set_source_files_properties(${sources} PROPERTIES GENERATED TRUE)
  foreach(src ${sources})
    if(src MATCHES "\\.c$")
      set_property(SOURCE ${src} APPEND PROPERTY COMPILE_OPTIONS -w)
    endif()
  endforeach()
  target_sources(${target} PRIVATE ${sources})
  target_include_directories(${target} PUBLIC ${out})
  if(NOT A_HEADER_ONLY)
    set(${name}_TLB ${out}/${name}.tlb PARENT_SCOPE)
  endif()
endfunction()

# The merged proxy/stub of NAME.idl, which corv_add_idl(TARGET NAME.idl PROXY) compiled in the same
# folder: its entry points get the prefix Prx (Client/MergedProxyStub.h calls them), and its class
# id is the initializer macro CLSID_INIT of HEADER (rpcrt4 would otherwise take the first
# interface's id, and refuses to register a library that has no interface yet).
function(corv_merged_proxy_stub target name header clsid_init)
  set(dlldata ${CMAKE_CURRENT_BINARY_DIR}/idl/${name}_dlldata.c)
  target_compile_definitions(${target} PRIVATE REGISTER_PROXY_DLL ENTRY_PREFIX=Prx)
  set_property(SOURCE ${dlldata} APPEND PROPERTY COMPILE_DEFINITIONS PROXY_CLSID_IS=${clsid_init})
  set_property(SOURCE ${dlldata} APPEND PROPERTY COMPILE_OPTIONS -include ${header})
  set_property(SOURCE ${dlldata} APPEND PROPERTY OBJECT_DEPENDS ${header})
endfunction()
