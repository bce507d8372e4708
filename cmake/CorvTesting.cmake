# Test helpers. Every test runs under Wine through tools/wine.py, which passes a test only on the
# program's own success line, in a shard: one of the build's test prefixes, each with its own
# service stand-in (tools/shards.py). ctest hands each running test a shard that no other running
# test has (the resource "shards", offered by tools/suites.py), so tests that share registry
# values, named kernel objects, windows or the stand-in's answers never meet.
#
#   corv_add_gtest(NAME SOURCES ... [LIBS ...] [PARALLEL] [LOCKS ...] [TIMEOUT s] [COST s] [SHIPPED])
#       A GoogleTest program. PARALLEL: the test touches nothing that another test could see
#       (no registry value, window or named object of the prefix's), so it needs no shard of its
#       own and runs in shard 0 beside whatever runs there. LOCKS names further ctest resource
#       locks, for what is shared across prefixes. COST: about how many seconds the test takes
#       (x86_64, unloaded), given for tests of 30 s or more: ctest starts the long ones first, so
#       that none is left running alone at the end of a suite (a clean build has no timings yet).
#       SHIPPED: the test carries the label "shipped", the part of the 32-bit suite that `make
#       test` runs with fewer than 4 jobs (README, "The 32-bit suite in CI"); together those
#       start every deliverable and stand-in and play the road.
#   corv_add_jscript_test(NAME SCRIPT [PARALLEL] [LOCKS ...] [ARGS ...] [WITH FILE ...] [COST s]
#                         [SHIPPED])
#       A JScript file run by Wine's cscript with tools/jstest.js, tools/stubclient.js and each
#       WITH file (helpers shared by a folder's scripts) in front of it.
#   corv_add_prefix_step(NAME COMMAND ...)
#       A set-up step for the prefix (register a COM server, install a test certificate).
#       It runs after the prefixes exist and before any test, in every shard side by side.
#   corv_add_shard_fixture(NAME SETUP|CLEANUP FIXTURE COMMAND ... [REQUIRES FIXTURE...])
#       A fixture step that runs in every shard side by side (test NAME). It touches every shard,
#       so it must not meet a running test: it also sets up (or cleans up) the fixture "shards",
#       which every test requires, so it runs before the first test and after the last.
#   corv_use_service_stub(TEST)
#       The test talks to its shard's service stand-in (tools/servicestub/README.md). ctest
#       starts one in each shard before the test and stops them after the last one that needs
#       them; a test that uses it always has a shard of its own. The test gets CORV_STUB_STATE;
#       tools/wine.py turns that into the shard's CORV_STUB_HTTP_URL, CORV_STUB_HTTPS_URL,
#       CORV_STUB_HTTP_PORT and CORV_STUB_HTTPS_PORT.

set(CORV_WINE_PY ${CMAKE_SOURCE_DIR}/tools/wine.py)
find_program(CORV_PYTHON_COMMAND python3 REQUIRED)
# The interpreter itself rather than the command that finds it: a version manager's shim (pyenv's)
# costs a third of a second of every test's start, and of every step it runs once per shard.
execute_process(COMMAND ${CORV_PYTHON_COMMAND} -c "import sys; print(sys.executable)"
  OUTPUT_VARIABLE CORV_PYTHON OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE corv_python_rc)
if(corv_python_rc OR NOT EXISTS "${CORV_PYTHON}")
  set(CORV_PYTHON ${CORV_PYTHON_COMMAND})
endif()
# The service stand-in's state file and the test CA behind its HTTPS certificate.
set(CORV_STUB_STATE ${CMAKE_BINARY_DIR}/servicestub/stub.json)
set(CORV_TEST_CA_DIR ${CMAKE_BINARY_DIR}/testca)

# Creates every shard's prefix, side by side, and keeps each prefix's services running (a program
# that starts alone otherwise starts them again) until prefix.release, after the last test.
add_test(NAME prefix.create COMMAND ${CORV_PYTHON} ${CORV_WINE_PY} prefix --keep $<TARGET_FILE:shardkeeper>)
set_tests_properties(prefix.create PROPERTIES
  FIXTURES_SETUP "prefix_base;prefix" TIMEOUT 900
  ENVIRONMENT "CORV_BUILD_DIR=${CMAKE_BINARY_DIR}")
add_test(NAME prefix.release COMMAND ${CORV_PYTHON} ${CORV_WINE_PY} release)
set_tests_properties(prefix.release PROPERTIES
  FIXTURES_CLEANUP "prefix_base;prefix" TIMEOUT 120
  ENVIRONMENT "CORV_BUILD_DIR=${CMAKE_BINARY_DIR}")

function(corv_add_prefix_step name)
  cmake_parse_arguments(A "" "" "COMMAND" ${ARGN})
  add_test(NAME prefix.${name} COMMAND ${CORV_PYTHON} ${CORV_WINE_PY} each-shard ${A_COMMAND})
  set_tests_properties(prefix.${name} PROPERTIES
    FIXTURES_REQUIRED prefix_base FIXTURES_SETUP prefix TIMEOUT 900
    ENVIRONMENT "CORV_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

function(corv_add_shard_fixture name kind fixture)
  cmake_parse_arguments(A "" "TIMEOUT" "COMMAND;REQUIRES" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${CORV_PYTHON} ${CORV_WINE_PY} each-shard ${A_COMMAND})
  set_tests_properties(${name} PROPERTIES
    FIXTURES_${kind} "${fixture};shards" TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "CORV_BUILD_DIR=${CMAKE_BINARY_DIR}")
  if(A_REQUIRES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${A_REQUIRES}")
  endif()
endfunction()

# Takes the whole argument list of the two functions below and applies the shared properties.
function(_corv_test_properties name)
  cmake_parse_arguments(A "PARALLEL;SHIPPED" "TIMEOUT;COST" "LOCKS;SOURCES;LIBS;ARGS;WITH" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED "prefix;shards" TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "CORV_BUILD_DIR=${CMAKE_BINARY_DIR}")
  if(A_PARALLEL)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "CORV_SHARD=0")
  else()
    set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "shards:1")
  endif()
  if(A_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${A_LOCKS}")
  endif()
  if(A_COST)
    set_tests_properties(${name} PROPERTIES COST ${A_COST})
  endif()
  if(A_SHIPPED)
    set_tests_properties(${name} PROPERTIES LABELS shipped)
  endif()
endfunction()

function(corv_add_gtest name)
  cmake_parse_arguments(A "PARALLEL;SHIPPED" "TIMEOUT;COST" "SOURCES;LIBS;LOCKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${CORV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} corvtestsupport GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${CORV_PYTHON} ${CORV_WINE_PY} gtest $<TARGET_FILE:${name}>)
  _corv_test_properties(${name} ${ARGN})
endfunction()

function(corv_add_jscript_test name script)
  cmake_parse_arguments(A "PARALLEL;SHIPPED" "TIMEOUT;COST" "LOCKS;ARGS;WITH" ${ARGN})
  set(with)
  foreach(file ${A_WITH})
    list(APPEND with --with ${file})
  endforeach()
  add_test(NAME ${name} COMMAND ${CORV_PYTHON} ${CORV_WINE_PY} jscript ${with} ${script} ${A_ARGS})
  _corv_test_properties(${name} ${ARGN})
endfunction()

function(corv_use_service_stub name)
  set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED servicestub)
  # The stand-in's answers are the test's own while it runs: a shard of its own, PARALLEL or not.
  set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "shards:1")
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
#       puts its folder on TARGET's include path. A HEADER given by its full path (a header that
#       widl generated, say) is read from there and rebuilds the stubs when it changes.
function(corv_com_stubs target)
  find_path(CORV_MINGW_INCLUDE exdisp.h PATHS /usr/share/mingw-w64/include /usr/${CORV_MINGW_TRIPLET}/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(args)
  set(headers)
  set(is_header TRUE)
  foreach(item ${ARGN})
    if(is_header)
      if(IS_ABSOLUTE ${item})
        list(APPEND args ${item})
        list(APPEND headers ${item})
      else()
        list(APPEND args ${CORV_MINGW_INCLUDE}/${item})
      endif()
      set(is_header FALSE)
    else()
      list(APPEND args ${item})
      set(is_header TRUE)
    endif()
  endforeach()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_stubs)
  add_custom_command(OUTPUT ${dir}/ComStubs.h
    COMMAND ${CORV_PYTHON} ${CMAKE_SOURCE_DIR}/tools/comstubs/comstubs.py ${dir}/ComStubs.h ${args}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/comstubs/comstubs.py ${headers}
    COMMENT "comstubs ComStubs.h (${target})"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/ComStubs.h)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
