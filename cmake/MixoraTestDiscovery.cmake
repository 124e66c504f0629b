# Registration of GoogleTest programs with CTest, one CTest test per test
# suite.
#
# A CTest test is a process of its own. Under the sanitizers a process costs
# about a second of processor time before and after its tests (the loader's
# relocations of the instrumented code, the sanitizers' start, the leak check
# at exit), and each of the ~1,900 test cases ran in a process of its own:
# over half of the sanitizer pass's test time went to that. A suite runs as
# one process instead (the CTest test is named after the suite), so that its
# cases share one start and one leak check.
#
# Some suites need a process per case: their cases each build the process's
# singletons (the main view model, the engine's loaded settings, the Qt
# application's quit state) and must not see what an earlier case left
# behind. A test file that holds such suites carries the line
#     // mixora: one-process-per-test
# and each case of its suites is a CTest test of its own, named
# "<suite>.<case>", as is every case with MIXORA_TEST_PER_CASE=ON.
#
# Value-parameterized and typed suites (names with a '/') are left to the
# caller (mixora_register_tests runs them together as <target>.Parameterized).
#
# The listing runs when CTest starts, once per build of the program, like
# gtest_discover_tests' PRE_TEST mode.
include_guard(GLOBAL)

option(MIXORA_TEST_PER_CASE "Register every GoogleTest case as a CTest test of its own (one process per case)" OFF)

# The skip code that the test programs' main (cmake/TestMain.cpp) ends with
# when every test it ran skipped itself.
set(MIXORA_TEST_SKIP_CODE 77)
set(_MIXORA_TEST_LISTING_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/MixoraTestListing.cmake)

# _mixora_isolated_suites(<out-var> <sources...>)
# The suites of the test files that carry the one-process-per-test line.
function(_mixora_isolated_suites out_var)
  set(_suites "")
  foreach(_source ${ARGN})
    file(STRINGS ${_source} _marker REGEX "^[ \t]*//[ \t]*mixora:[ \t]*one-process-per-test")
    if(NOT _marker)
      continue()
    endif()
    file(STRINGS ${_source} _lines REGEX "^[ \t]*TEST(_F)?[ \t]*\\([ \t]*[A-Za-z_0-9]+[ \t]*,")
    foreach(_line ${_lines})
      string(REGEX REPLACE "^[ \t]*TEST(_F)?[ \t]*\\([ \t]*([A-Za-z_0-9]+).*" "\\2" _suite "${_line}")
      list(APPEND _suites ${_suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES _suites)
  set(${out_var} ${_suites} PARENT_SCOPE)
endfunction()

# mixora_discover_tests(<target> LABELS <labels...> [SOURCES <files...>]
#                       [PROPERTIES <name> <value>...])
# Registers the suites of a GoogleTest program that links the test main
# (mixora_test_main). SOURCES are the program's test files, read for the
# one-process-per-test line. PROPERTIES are set on every CTest test made
# (values without ';': environment variables go through the target's
# CROSSCOMPILING_EMULATOR, as mixora_register_tests does).
function(mixora_discover_tests target)
  cmake_parse_arguments(ARG "" "" "LABELS;SOURCES;PROPERTIES" ${ARGN})
  _mixora_isolated_suites(_isolated ${ARG_SOURCES})
  set(_per_case OFF)
  if(MIXORA_TEST_PER_CASE)
    set(_per_case ON)
  endif()
  set(_properties LABELS "${ARG_LABELS}" ${ARG_PROPERTIES})
  set(_base ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(_tests_file "${_base}_suites.cmake")
  set(_include_file "${_base}_suites_include.cmake")
  # Written when CTest starts, from the program's own listing; the include
  # file (made here, with the program's path and emulator) writes it again
  # whenever the program is newer.
  file(GENERATE OUTPUT ${_include_file} CONTENT
"# Made by mixora_discover_tests for ${target}.
set(_exe [==[$<TARGET_FILE:${target}>]==])
set(_emulator [==[$<TARGET_PROPERTY:${target},CROSSCOMPILING_EMULATOR>]==])
set(_tests_file [==[${_tests_file}]==])
if(EXISTS \"\${_exe}\")
  if(NOT EXISTS \"\${_tests_file}\" OR \"\${_exe}\" IS_NEWER_THAN \"\${_tests_file}\" OR
     \"\${CMAKE_CURRENT_LIST_FILE}\" IS_NEWER_THAN \"\${_tests_file}\" OR
     [==[${_MIXORA_TEST_LISTING_SCRIPT}]==] IS_NEWER_THAN \"\${_tests_file}\")
    include([==[${_MIXORA_TEST_LISTING_SCRIPT}]==])
    _mixora_write_suite_tests(
      EXECUTABLE \"\${_exe}\"
      EMULATOR \"\${_emulator}\"
      OUTPUT \"\${_tests_file}\"
      WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]
      PER_CASE ${_per_case}
      ISOLATED [==[${_isolated}]==]
      SKIP_CODE ${MIXORA_TEST_SKIP_CODE}
      PROPERTIES [==[${_properties}]==])
  endif()
  include(\"\${_tests_file}\")
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include_file})
endfunction()
