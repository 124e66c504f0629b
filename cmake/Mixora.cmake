# Shared build settings and helpers of the Mixora tree.
include_guard(GLOBAL)
include(GoogleTest)

# Flags every target of the project compiles with. Audio code computes
# bit-exact values, so floating-point contraction stays off and fast-math
# is never allowed.
add_library(mixora_build_flags INTERFACE)
target_compile_options(mixora_build_flags INTERFACE
  -Wall -Wextra -Werror -Werror=format-security -Wformat=2
  -ffp-contract=off -fno-fast-math)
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
  # GCC's flow analysis reports false uninitialised-use warnings inside
  # instrumented library code (std::regex, std::function); they are off
  # in sanitizer builds, where they are noise.
  add_compile_options(-Wno-maybe-uninitialized)
endif()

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

# mixora_add_tests(<label> <folder> LIBS libs... [ENV vars...])
# One GoogleTest executable per *Test.cpp in <folder>, registered with CTest
# under <label>.
# <folder> is relative to tests/, wherever the call stands.
function(mixora_add_tests label folder)
  cmake_parse_arguments(ARG "" "" "LIBS;ENV" ${ARGN})
  if(NOT IS_ABSOLUTE ${folder})
    set(folder ${PROJECT_SOURCE_DIR}/tests/${folder})
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${folder}/*Test.cpp)
  file(GLOB _support CONFIGURE_DEPENDS ${folder}/support/*.cpp)
  # A role subfolder (tests/engine/framework/units) also uses the support/
  # of its subsystem folder, and includes from there.
  set(_includes ${folder})
  get_filename_component(_parent ${folder} DIRECTORY)
  if(IS_DIRECTORY ${_parent}/support)
    file(GLOB _parent_support CONFIGURE_DEPENDS ${_parent}/support/*.cpp)
    list(APPEND _support ${_parent_support})
    list(APPEND _includes ${_parent})
  endif()
  foreach(_test ${_tests})
    get_filename_component(_name ${_test} NAME_WE)
    set(_target ${label}_${_name})
    add_executable(${_target} ${_test} ${_support})
    target_link_libraries(${_target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
                                             mixora_build_flags)
    target_include_directories(${_target} PRIVATE ${_includes})
    target_compile_definitions(${_target} PRIVATE
      MIXORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      MIXORA_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/../shared/testdata")
    # The environment variables are given to the test program (and to its
    # listing at discovery) by "cmake -E env": a list in the tests'
    # ENVIRONMENT property would be split into separate properties by the
    # discovery script, so that only its first variable arrived.
    if(ARG_ENV)
      set_target_properties(${_target} PROPERTIES
        CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${ARG_ENV}")
    endif()
    gtest_discover_tests(${_target}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${label})
  endforeach()
endfunction()

# mixora_add_benchmark(<name> <source> LIBS libs...)
function(mixora_add_benchmark name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark mixora_build_flags)
endfunction()
