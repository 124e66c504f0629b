# Shared build settings and helpers of the Mixora tree.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/MixoraTestDiscovery.cmake)

# Flags every target of the project compiles with. Audio code computes
# bit-exact values, so floating-point contraction stays off and fast-math
# is never allowed.
add_library(mixora_build_flags INTERFACE)
target_compile_options(mixora_build_flags INTERFACE
  -Wall -Wextra -Werror=format-security -Wformat=2
  -ffp-contract=off -fno-fast-math)
if(MIXORA_WERROR)
  target_compile_options(mixora_build_flags INTERFACE -Werror)
endif()
target_compile_definitions(mixora_build_flags INTERFACE _GNU_SOURCE)

if(MIXORA_SANITIZE)
  string(REPLACE ";" "," _mixora_san "${MIXORA_SANITIZE}")
  # GCC leaves float-to-integer overflow out of -fsanitize=undefined; the
  # sample converters depend on never doing it.
  if(_mixora_san MATCHES "undefined")
    string(APPEND _mixora_san ",float-cast-overflow")
  endif()
  add_compile_options(-fsanitize=${_mixora_san} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${_mixora_san})
  # clang links its sanitizer runtime statically into executables only, so
  # the modules loaded at run time (the driver stand-in) would find no
  # __asan_* symbols; with the shared runtime every executable and library
  # uses the one that the executable loads (as GCC does by default).
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_link_options(-shared-libsan)
    # clang's shared sanitizer runtimes live in its own folder, outside the
    # loader's search path: the programs find them there by their run path.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} --print-runtime-dir
                    OUTPUT_VARIABLE _mixora_clang_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE _mixora_clang_runtime_result)
    if(_mixora_clang_runtime_result EQUAL 0 AND IS_DIRECTORY "${_mixora_clang_runtime_dir}")
      add_link_options("LINKER:-rpath,${_mixora_clang_runtime_dir}")
    endif()
  endif()
  # Sanitizer builds are for running the tests: -O1 keeps instrumented code
  # fast enough, and line tables are all a report's stack needs. These come
  # after the build type's flags, so they win.
  add_compile_options(-O1 -g1)
  # GCC's flow analysis reports false uninitialised-use warnings inside
  # instrumented library code (std::regex, std::function); they are off
  # in sanitizer builds, where they are noise.
  # clang has no such warning and, with warnings as errors, rejects the
  # option.
  add_compile_options($<$<OR:$<COMPILE_LANG_AND_ID:CXX,GNU>,$<COMPILE_LANG_AND_ID:C,GNU>>:-Wno-maybe-uninitialized>)
endif()

# lld links the many test executables, each with the engine's and the
# program's static libraries and their debug information, several times
# faster than the default linker. It is used where it is installed and the
# compiler accepts it; elsewhere the default linker links as before.
if(MIXORA_LLD)
  include(CheckLinkerFlag)
  find_program(MIXORA_LLD_PROGRAM ld.lld)
  if(MIXORA_LLD_PROGRAM)
    check_linker_flag(CXX -fuse-ld=lld MIXORA_LINKER_ACCEPTS_LLD)
  endif()
  if(MIXORA_LLD_PROGRAM AND EXISTS "${MIXORA_LLD_PROGRAM}" AND MIXORA_LINKER_ACCEPTS_LLD)
    add_link_options(-fuse-ld=lld)
  else()
    message(STATUS "lld not found: linking with the default linker")
  endif()
endif()

# mixora_product_unity_build(ON|OFF)
# With MIXORA_UNITY_BUILD, the targets defined between
# mixora_product_unity_build(ON) and (OFF) compile MIXORA_UNITY_BATCH of
# their files as one translation unit, so that the headers they share (the
# engine's, Qt's, the standard library's) are parsed once per batch. Each
# file of a batch gets an identifier of its own, MIXORA_UNITY_ID, which names
# its log channel registration (ZON_LOG_UNIT, ZRMX_LOG_UNIT). A source with
# its own compile options or definitions is compiled alone (CMake leaves it
# out of the batches), and so is one that carries the line
#     // mixora: no-unity-build
# (its own macros, a file-scope name it shares with a neighbour). The test
# folders have their own switch, MIXORA_TEST_UNITY_BUILD.
macro(mixora_product_unity_build state)
  if(MIXORA_UNITY_BUILD AND ${state})
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${MIXORA_UNITY_BATCH})
    set(CMAKE_UNITY_BUILD_UNIQUE_ID MIXORA_UNITY_ID)
    # A file's helpers in its anonymous namespace, once the file is included
    # into a batch, look to GCC like a header's, and it warns about the
    # named classes that hold them.
    get_directory_property(_mixora_options_before_unity COMPILE_OPTIONS)
    add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
  elseif(CMAKE_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD OFF)
    unset(CMAKE_UNITY_BUILD_UNIQUE_ID)
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_mixora_options_before_unity}")
    _mixora_unity_exclusions(${CMAKE_CURRENT_SOURCE_DIR})
  endif()
endmacro()

# _mixora_unity_exclusions(<dir>)
# Leaves the sources that cannot share a unit (see above) out of the unity
# batches of every target in <dir> and the folders below it.
function(_mixora_unity_exclusions dir)
  get_directory_property(_subdirs DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(_subdir ${_subdirs})
    _mixora_unity_exclusions(${_subdir})
  endforeach()
  get_directory_property(_targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  foreach(_target ${_targets})
    get_target_property(_unity ${_target} UNITY_BUILD)
    if(NOT _unity)
      continue()
    endif()
    get_target_property(_target_dir ${_target} SOURCE_DIR)
    get_target_property(_sources ${_target} SOURCES)
    foreach(_source ${_sources})
      if(NOT _source MATCHES "\\.(cpp|c)$" OR _source MATCHES "^\\$<")
        continue()
      endif()
      get_filename_component(_path ${_source} ABSOLUTE BASE_DIR ${_target_dir})
      if(NOT EXISTS ${_path})
        continue()
      endif()
      file(STRINGS ${_path} _alone REGEX "^[ \t]*//[ \t]*mixora:[ \t]*no-unity-build")
      if(_alone)
        set_source_files_properties(${_path} TARGET_DIRECTORY ${_target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# Debug sections are written compressed: the engine's libraries are linked
# into dozens of test executables, and uncompressed their debug information
# fills gigabytes of the build folder. The debuggers read them as they are.
add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
add_link_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)

# Every source folder of the engine, and each role subfolder below it, is an
# include root, so headers are included by their class name ("ZRAVResult.h").
set(MIXORA_ENGINE_INCLUDE_DIRS "")
foreach(_sub runtime framework device convert sockets windows product)
  list(APPEND MIXORA_ENGINE_INCLUDE_DIRS ${PROJECT_SOURCE_DIR}/engine/${_sub})
  file(GLOB _roles LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/engine/${_sub}/*)
  foreach(_role ${_roles})
    if(IS_DIRECTORY ${_role})
      list(APPEND MIXORA_ENGINE_INCLUDE_DIRS ${_role})
    endif()
  endforeach()
endforeach()

# mixora_static_library(<name> <folder> [DEPS libs...])
# A position-independent static library of every .cpp in <folder> and in its
# role subfolders (one level deep), compiled with hidden visibility. With no
# sources yet it is an interface library so that dependants can already name
# it.
function(mixora_static_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.c ${folder}/*/*.cpp ${folder}/*/*.c)
  if(_sources)
    add_library(${name} STATIC ${_sources})
    set_target_properties(${name} PROPERTIES
      CXX_VISIBILITY_PRESET hidden
      C_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON
      POSITION_INDEPENDENT_CODE ON)
    target_include_directories(${name} PUBLIC ${MIXORA_ENGINE_INCLUDE_DIRS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE mixora_build_flags)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${MIXORA_ENGINE_INCLUDE_DIRS})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Definitions every test target compiles with: where the source tree and the
# shared test data are.
add_library(mixora_test_flags INTERFACE)
target_compile_definitions(mixora_test_flags INTERFACE
  MIXORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  MIXORA_TESTDATA_DIR="${MIXORA_TESTDATA_DIR}"
  MIXORA_JSON_CONFORMANCE_DIR="${MIXORA_JSON_CONFORMANCE_DIR}")

# The optimisation of test code (the test programs, their support libraries
# and the shared precompiled header), whatever the build type: the product's
# libraries keep their build type's. A test file compiles about a quarter
# faster at -O0 than at -O2, and the tests run as fast: their time goes to
# the engine's and Qt's code, and to the waits of the program's threads.
set(MIXORA_TEST_OPTIMIZE "-O0" CACHE STRING
    "Optimisation flag of the test code (empty: the build type's)")

# _mixora_test_support(<folder> <out-var> <libs...>)
# The support/*.cpp of a test folder as one static library, made once per
# folder; <out-var> names it, or is empty when the folder has none.
function(_mixora_test_support folder out_var)
  set(${out_var} "" PARENT_SCOPE)
  file(GLOB _support CONFIGURE_DEPENDS ${folder}/support/*.cpp)
  if(NOT _support)
    return()
  endif()
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/tests ${folder})
  string(MAKE_C_IDENTIFIER "${_rel}" _id)
  set(_target mixora_test_support_${_id})
  if(NOT TARGET ${_target})
    add_library(${_target} STATIC ${_support})
    target_include_directories(${_target} PUBLIC ${folder})
    target_link_libraries(${_target} PUBLIC ${ARGN} GTest::gtest GTest::gmock mixora_test_flags
                                     PRIVATE mixora_build_flags)
    # Test code: line tables only in optimised builds (see mixora_add_tests).
    target_compile_options(${_target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1> ${MIXORA_TEST_OPTIMIZE})
  endif()
  set(${out_var} ${_target} PARENT_SCOPE)
endfunction()

# _mixora_test_main()
# The main function every registered GoogleTest program links in place of
# GoogleTest's (cmake/TestMain.cpp: the skip code of a run whose tests all
# skipped, a failure for a filter that matches nothing; OpenSSL kept from
# tearing itself down at exit); made on first use,
# MIXORA_TEST_MAIN names it in the caller.
function(_mixora_test_main)
  set(_main mixora_test_main)
  if(NOT TARGET ${_main})
    find_package(OpenSSL 3 REQUIRED)
    add_library(${_main} STATIC ${PROJECT_SOURCE_DIR}/cmake/TestMain.cpp)
    target_link_libraries(${_main} PUBLIC GTest::gtest OpenSSL::Crypto PRIVATE mixora_build_flags)
    target_compile_definitions(${_main} PRIVATE MIXORA_TEST_SKIP_CODE=${MIXORA_TEST_SKIP_CODE})
    target_compile_options(${_main} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1> ${MIXORA_TEST_OPTIMIZE})
  endif()
  set(MIXORA_TEST_MAIN ${_main} PARENT_SCOPE)
endfunction()

# _mixora_test_pch_host()
# The target whose precompiled GoogleTest header every test executable
# reuses (no test mocks; a file that does includes <gmock/gmock.h> itself), made on first use; MIXORA_TEST_PCH_HOST names it in the
# caller. One header per test executable would cost over 100 MB each. A
# precompiled header is only valid for the code-generation flags it was
# built with, and Qt adds -fPIC to the program's tests, so the host and every
# test executable compile with -fPIC. The host holds no tests and is never
# registered.
function(_mixora_test_pch_host)
  set(_host mixora_test_pch)
  if(NOT TARGET ${_host})
    add_executable(${_host} ${PROJECT_SOURCE_DIR}/cmake/TestHeaders.cpp)
    target_link_libraries(${_host} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main
                                           mixora_test_flags mixora_build_flags)
    # The same debug information as the test executables (see
    # _mixora_test_build_cost): a header precompiled with other debug
    # options is refused.
    target_compile_options(${_host} PRIVATE -fPIC $<$<CONFIG:RelWithDebInfo>:-g1> ${MIXORA_TEST_OPTIMIZE})
    target_precompile_headers(${_host} PRIVATE <gtest/gtest.h>)
  endif()
  set(MIXORA_TEST_PCH_HOST ${_host} PARENT_SCOPE)
endfunction()

# _mixora_test_build_cost(<target> <no-unity> <sources...>)
# The unity build and the lighter debug information of a test executable
# (see mixora_add_tests).
function(_mixora_test_build_cost target no_unity)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1> ${MIXORA_TEST_OPTIMIZE})
  if(NOT MIXORA_TEST_UNITY_BUILD OR no_unity)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MIXORA_TEST_UNITY_BATCH}
                                             UNITY_BUILD_UNIQUE_ID MIXORA_UNITY_ID)
  # A test file's fixtures usually live in its anonymous namespace; once the
  # file is included into a batch, GCC takes them for a header's and warns
  # about the test classes derived from them.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  foreach(_source ${ARGN})
    file(STRINGS ${_source} _alone REGEX "^[ \t]*//[ \t]*mixora:[ \t]*no-unity-build")
    if(_alone)
      set_source_files_properties(${_source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# mixora_add_tests(<label> <folder> LIBS libs... [ENV vars...] [NO_UNITY_BUILD])
# One GoogleTest executable of all *Test.cpp in <folder>, linked with the
# folder's support/*.cpp as a small library; its suites are registered with
# CTest under <label> (see mixora_register_tests). A role subfolder
# (tests/engine/framework/units) also uses the support/ of its parent
# folder, and includes from there.
# <folder> is relative to tests/, wherever the call stands. The executable is
# tests_<folder with '_' for '/'> (tests_engine_framework_units); the call
# sets MIXORA_TEST_TARGET to its name (empty when the folder has no tests),
# for adding include folders, definitions or dependencies to it.
#
# Build cost: every folder registered here, by mixora_test_folder() or by a
# folder's own CMakeLists.txt, is a unity build: its test files are compiled
# MIXORA_TEST_UNITY_BATCH at a time as one translation unit, so that the
# GoogleTest, engine and Qt headers they share are parsed once per batch
# (MIXORA_TEST_UNITY_BUILD=OFF compiles each file alone, handy while
# editing one test). A test file that cannot share a unit with its
# neighbours (its own macros, a name clash it must keep) carries the line
#     // mixora: no-unity-build
# and is compiled alone; NO_UNITY_BUILD does that for a whole folder.
# Optimised builds compile the tests with line tables only (-g1): failure
# stacks keep their files and lines, and the products keep full debug
# information; a Debug build has full debug information everywhere. Test
# code compiles at MIXORA_TEST_OPTIMIZE (-O0) in every build type.
function(mixora_add_tests label folder)
  cmake_parse_arguments(ARG "NO_UNITY_BUILD" "" "LIBS;ENV" ${ARGN})
  set(MIXORA_TEST_TARGET "" PARENT_SCOPE)
  if(NOT IS_ABSOLUTE ${folder})
    set(folder ${PROJECT_SOURCE_DIR}/tests/${folder})
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${folder}/*Test.cpp)
  if(NOT _tests)
    return()
  endif()
  set(_includes ${folder})
  _mixora_test_support(${folder} _support ${ARG_LIBS})
  get_filename_component(_parent ${folder} DIRECTORY)
  if(IS_DIRECTORY ${_parent}/support)
    _mixora_test_support(${_parent} _parent_support ${ARG_LIBS})
    list(APPEND _support ${_parent_support})
    list(APPEND _includes ${_parent})
  endif()
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/tests ${folder})
  string(MAKE_C_IDENTIFIER "${_rel}" _id)
  set(_target tests_${_id})
  add_executable(${_target} ${_tests})
  set(MIXORA_TEST_TARGET ${_target} PARENT_SCOPE)
  _mixora_test_main()
  target_link_libraries(${_target} PRIVATE ${_support} ${ARG_LIBS} GTest::gtest GTest::gmock ${MIXORA_TEST_MAIN}
                                           mixora_test_flags mixora_build_flags)
  target_include_directories(${_target} PRIVATE ${_includes})
  _mixora_test_build_cost(${_target} ${ARG_NO_UNITY_BUILD} ${_tests})
  if(MIXORA_TEST_PCH)
    _mixora_test_pch_host()
    target_compile_options(${_target} PRIVATE -fPIC)
    target_precompile_headers(${_target} REUSE_FROM ${MIXORA_TEST_PCH_HOST})
  endif()
  mixora_register_tests(${_target} ${label} "${ARG_ENV}" ${_tests})
endfunction()

# mixora_register_tests(<target> <label> <env> <sources...>)
# Registers a GoogleTest executable with CTest: each plain test suite is a
# CTest test of its own (each case, for the files that ask for a process per
# case), found when CTest runs (mixora_discover_tests). Value-parameterized
# and typed cases (names with a '/') are cheap and many, so they run together
# in one CTest test, <target>.Parameterized.
function(mixora_register_tests target label env)
  set(_parameterized OFF)
  foreach(_source ${ARGN})
    file(STRINGS ${_source} _hits REGEX "INSTANTIATE_TEST_SUITE_P|INSTANTIATE_TYPED_TEST_SUITE_P|TYPED_TEST_SUITE")
    if(_hits)
      set(_parameterized ON)
    endif()
  endforeach()
  # The environment variables are given to the test program (and to its
  # listing at discovery) by "cmake -E env": a list in the tests'
  # ENVIRONMENT property would be split into separate properties by the
  # discovery script, so that only its first variable arrived.
  if(env)
    set_target_properties(${target} PROPERTIES
      CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${env}")
  endif()
  mixora_discover_tests(${target} LABELS ${label} SOURCES ${ARGN})
  if(_parameterized)
    add_test(NAME ${target}.Parameterized COMMAND ${target} --gtest_filter=*/*)
    set_tests_properties(${target}.Parameterized PROPERTIES LABELS ${label} ENVIRONMENT "${env}"
                                                            SKIP_RETURN_CODE ${MIXORA_TEST_SKIP_CODE})
  endif()
endfunction()

# mixora_add_benchmark(<name> <source> LIBS libs...)
function(mixora_add_benchmark name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark mixora_build_flags)
endfunction()
