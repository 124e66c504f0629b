# The GUI test kit of the program's tests (tests/app/support/): the URL-opener
# journal, the modal helper, the keyboard-modifier seam, the fonts and the
# waits. Every test folder directly below tests/app links it by itself (as the
# support/ of its parent folder); role subfolders link MixoraGuiTestKit. Each
# folder's CMakeLists.txt includes this file first; the target is made once.
include_guard(GLOBAL)
find_package(Qt5 5.15 REQUIRED COMPONENTS Widgets Test)
file(GLOB _gui_test_kit_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(mixora_test_support_app STATIC ${_gui_test_kit_sources})
add_library(MixoraGuiTestKit ALIAS mixora_test_support_app)
set_target_properties(mixora_test_support_app PROPERTIES AUTOMOC ON)
target_include_directories(mixora_test_support_app PUBLIC ${PROJECT_SOURCE_DIR}/tests/app)
target_link_libraries(mixora_test_support_app
  PUBLIC MixoraQtCore Qt5::Widgets Qt5::Test GTest::gtest GTest::gmock mixora_test_flags
  PRIVATE mixora_build_flags)

# mixora_gui_test_runs(<target> <label> <env> <sources...>): the second runs
# of a GUI test program. Suites named "...PixelRatio" run a second time at
# pixel ratio 2 (QT_SCALE_FACTOR=2), where images take their "@2x" files.
# Cases named "...XvfbScreen" run a second time on the X screen of xvfb-run
# (1280 x 800, no window manager, so windows go where they ask), when it is
# installed; elsewhere they skip.
find_program(MIXORA_XVFB_RUN xvfb-run)
# Sets out to ON when a line of one of the sources matches the regex.
function(_mixora_gui_sources_match out regex)
  set(_found OFF)
  foreach(_source ${ARGN})
    file(STRINGS ${_source} _hits REGEX "${regex}")
    if(_hits)
      set(_found ON)
    endif()
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()
function(mixora_gui_test_runs target label env)
  _mixora_gui_sources_match(_ratio_cases "PixelRatio," ${ARGN})
  if(_ratio_cases)
    add_test(NAME ${target}.PixelRatio2 COMMAND ${target} --gtest_filter=*PixelRatio*)
    set_tests_properties(${target}.PixelRatio2 PROPERTIES
      LABELS ${label} ENVIRONMENT "${env};QT_SCALE_FACTOR=2")
  endif()
  _mixora_gui_sources_match(_xvfb_cases "XvfbScreen\\)" ${ARGN})
  if(_xvfb_cases AND MIXORA_XVFB_RUN)
    add_test(NAME ${target}.XvfbScreen
             COMMAND ${MIXORA_XVFB_RUN} -a -s "-screen 0 1280x800x24 -dpi 96" ${CMAKE_COMMAND} -E env ${env}
                     QT_QPA_PLATFORM=xcb $<TARGET_FILE:${target}> --gtest_filter=*XvfbScreen*)
    set_tests_properties(${target}.XvfbScreen PROPERTIES
      LABELS ${label} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
endfunction()
