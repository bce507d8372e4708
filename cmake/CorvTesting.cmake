# Test helpers. Every test runs under Wine in the project's prefix (build/wineprefix) through
# tools/wine.py, which passes a test only on the program's own success line.
#
#   corv_add_gtest(NAME SOURCES ... [LIBS ...] [PARALLEL] [LOCKS ...] [TIMEOUT s])
#       A GoogleTest program. Without PARALLEL it holds the "prefix" lock, so tests that share
#       registry values, named kernel objects or windows never run at the same time.
#   corv_add_jscript_test(NAME SCRIPT [PARALLEL] [LOCKS ...] [ARGS ...] [WITH FILE ...])
#       A JScript file run by Wine's cscript with tools/jstest.js, tools/stubclient.js and each
#       WITH file (helpers shared by a folder's scripts) in front of it.
#   corv_add_prefix_step(NAME COMMAND ...)
#       A set-up step for the prefix (register a COM server, install a test certificate).
#       It runs after the prefix exists and before any test.
#   corv_use_service_stub(TEST)
#       The test talks to the service stand-in (tools/servicestub/README.md). ctest starts it
#       before the test and stops it after the last one that needs it; tests that use it never
#       overlap. The test gets CORV_STUB_STATE (its state file); tools/wine.py turns that into
#       CORV_STUB_HTTP_URL, CORV_STUB_HTTPS_URL, CORV_STUB_HTTP_PORT, CORV_STUB_HTTPS_PORT.

set(CORV_WINE_PY ${CMAKE_SOURCE_DIR}/tools/wine.py)
find_program(CORV_PYTHON python3 REQUIRED)
# The service stand-in's state file and the test CA behind its HTTPS certificate.
set(CORV_STUB_STATE ${CMAKE_BINARY_DIR}/servicestub/stub.json)
set(CORV_TEST_CA_DIR ${CMAKE_BINARY_DIR}/testca)

add_test(NAME prefix.create COMMAND ${CORV_PYTHON} ${CORV_WINE_PY} prefix)
set_tests_properties(prefix.create PROPERTIES
  FIXTURES_SETUP "prefix_base;prefix" TIMEOUT 900
  ENVIRONMENT "CORV_BUILD_DIR=${CMAKE_BINARY_DIR}")

function(corv_add_prefix_step name)
  cmake_parse_arguments(A "" "" "COMMAND" ${ARGN})
  add_test(NAME prefix.${name} COMMAND ${A_COMMAND})
  set_tests_properties(prefix.${name} PROPERTIES
    FIXTURES_REQUIRED prefix_base FIXTURES_SETUP prefix RESOURCE_LOCK prefix
    ENVIRONMENT "CORV_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# Takes the whole argument list of the two functions below and applies the shared properties.
function(_corv_test_properties name)
  cmake_parse_arguments(A "PARALLEL" "TIMEOUT" "LOCKS;SOURCES;LIBS;ARGS;WITH" ${ARGN})
  set(locks ${A_LOCKS})
  if(NOT A_PARALLEL)
    list(APPEND locks prefix)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED prefix TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "CORV_BUILD_DIR=${CMAKE_BINARY_DIR}")
  if(locks)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
endfunction()

function(corv_add_gtest name)
  cmake_parse_arguments(A "PARALLEL" "TIMEOUT" "SOURCES;LIBS;LOCKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${CORV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} corvtestsupport GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${CORV_PYTHON} ${CORV_WINE_PY} gtest $<TARGET_FILE:${name}>)
  _corv_test_properties(${name} ${ARGN})
endfunction()

function(corv_add_jscript_test name script)
  cmake_parse_arguments(A "PARALLEL" "TIMEOUT" "LOCKS;ARGS;WITH" ${ARGN})
  set(with)
  foreach(file ${A_WITH})
    list(APPEND with --with ${file})
  endforeach()
  add_test(NAME ${name} COMMAND ${CORV_PYTHON} ${CORV_WINE_PY} jscript ${with} ${script} ${A_ARGS})
  _corv_test_properties(${name} ${ARGN})
endfunction()

function(corv_use_service_stub name)
  set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED servicestub)
  set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK servicestub)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "CORV_STUB_STATE=${CORV_STUB_STATE}")
endfunction()

#   corv_copy_beside(TARGET FROM FILE_NAME)
#       Copies FILE_NAME, the output of target FROM, beside TARGET's output, again whenever FROM
#       changes (a POST_BUILD copy goes stale when TARGET does not relink); targets that share an
#       output folder share one copy step.
function(corv_copy_beside target from file_name)
  get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    set(dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  string(MD5 tag "${dir}")
  set(copier corv_copy_${from}_${tag})
  if(NOT TARGET ${copier})
    add_custom_command(OUTPUT ${dir}/${file_name}
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${from}> ${dir}/${file_name}
      DEPENDS ${from}
      VERBATIM)
    add_custom_target(${copier} DEPENDS ${dir}/${file_name})
  endif()
  add_dependencies(${target} ${copier})
endfunction()

#   corv_use_uidriver(TARGET)
#       The test program starts tools/uidriver (uidriver.exe, copied beside it; see
#       tools/uidriver/README.md and tools/testsupport/UiDriver.h) to find, read and click in
#       the windows it shows.
function(corv_use_uidriver target)
  corv_copy_beside(${target} uidriver uidriver.exe)
endfunction()

#   corv_com_stubs(TARGET HEADER INTERFACE [HEADER INTERFACE ...])
#       Generates ComStubs.h for TARGET with tools/comstubs: for each INTERFACE of MinGW's HEADER
#       (a file name such as exdisp.h) a class INTERFACENotImplemented answering E_NOTIMPL, and
#       puts its folder on TARGET's include path.
function(corv_com_stubs target)
  find_path(CORV_MINGW_INCLUDE exdisp.h PATHS /usr/share/mingw-w64/include /usr/${CORV_MINGW_TRIPLET}/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(args)
  set(is_header TRUE)
  foreach(item ${ARGN})
    if(is_header)
      list(APPEND args ${CORV_MINGW_INCLUDE}/${item})
      set(is_header FALSE)
    else()
      list(APPEND args ${item})
      set(is_header TRUE)
    endif()
  endforeach()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_stubs)
  add_custom_command(OUTPUT ${dir}/ComStubs.h
    COMMAND ${CORV_PYTHON} ${CMAKE_SOURCE_DIR}/tools/comstubs/comstubs.py ${dir}/ComStubs.h ${args}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/comstubs/comstubs.py
    COMMENT "comstubs ComStubs.h (${target})"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/ComStubs.h)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
