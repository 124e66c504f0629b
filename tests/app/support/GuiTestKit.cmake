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
