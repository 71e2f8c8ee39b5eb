# The Qt programs: Zelvan and its window tests. Windows (files named frm* and Qt*) are the only
# sources that include Qt; they form the GUI library on top of the core.
find_package(Qt6 COMPONENTS Widgets Network Test DBus)
# What the configure step decided about the windows, for scripts that must know without asking
# the build tool (demo.sh): "yes", or "no" and the reason on the same line.
set(GUI_STATUS_FILE ${CMAKE_BINARY_DIR}/zelvan-gui-status.txt)
if(NOT Qt6_FOUND OR NOT Qt6Widgets_FOUND OR NOT Qt6Network_FOUND OR NOT Qt6Test_FOUND OR NOT Qt6DBus_FOUND)
  if(NOT ZELVORIN_GUI STREQUAL "AUTO")
    message(FATAL_ERROR "Qt 6 Widgets, Network, Test and DBus (Debian package qt6-base-dev) are required for the "
                        "windows; configure with -DZELVORIN_GUI=OFF to build without them")
  endif()
  message(WARNING "Qt 6 (Debian package qt6-base-dev) not found: Zelvan and its window tests are not built")
  file(WRITE ${GUI_STATUS_FILE} "no Qt 6 Widgets, Network, Test and DBus were not found (Debian package qt6-base-dev)\n")
  return()
endif()
file(WRITE ${GUI_STATUS_FILE} "yes\n")
find_package(GTest REQUIRED)

set(CMAKE_AUTOMOC ON)

add_library(zelvorin_gui STATIC ${GUI_SOURCES})
target_link_libraries(zelvorin_gui PUBLIC zelvorin_core Qt6::Widgets Qt6::Network Qt6::DBus)
# The schedule's idle test asks the X11 window manager for the active window (libxcb1-dev).
find_library(XCB_LIBRARY xcb REQUIRED)
target_link_libraries(zelvorin_gui PRIVATE ${XCB_LIBRARY})
target_include_directories(zelvorin_gui PUBLIC ${CMAKE_SOURCE_DIR})

add_executable(Zelvan app/Zelvan.cpp)
target_link_libraries(Zelvan PRIVATE zelvorin_gui)
set_target_properties(Zelvan PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The help file lives beside the program, as the program expects it.
add_custom_command(TARGET Zelvan POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/app/Zelvan.hlp
          ${CMAKE_BINARY_DIR}/Zelvan.hlp)

# Window tests: QTest on Qt's offscreen platform, with the platform clock replaced.
file(GLOB GUI_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/gui/*.cpp)
add_executable(zelvan_gui_tests ${GUI_TEST_SOURCES} tests/gui/support/GuiFixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/ScratchMachine.cpp ${CMAKE_SOURCE_DIR}/tests/support/FenceWatch.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestFolder.cpp ${CMAKE_SOURCE_DIR}/tests/support/TestDisks.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/ImagingMachine.cpp ${CMAKE_SOURCE_DIR}/tests/support/BrowserMachine.cpp)
target_link_libraries(zelvan_gui_tests PRIVATE zelvorin_gui Qt6::Test GTest::gtest)
target_compile_definitions(zelvan_gui_tests PRIVATE
  ZELVORIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  ZELVORIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
# One CTest entry per window test, each in a program of its own, so that no test depends on
# what an earlier one left behind and a failure names its test.
gtest_discover_tests(zelvan_gui_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZELVORIN_SOURCE_DIR=${CMAKE_SOURCE_DIR};XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/test-runtime")

# Screenshots of the windows for review: `ninja screenshots` renders them offscreen into
# docs/screenshots/.
add_executable(zelvan_screenshots tests/gui/render/RenderScreenshots.cpp
  tests/gui/support/GuiFixture.cpp ${CMAKE_SOURCE_DIR}/tests/support/ScratchMachine.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestFolder.cpp ${CMAKE_SOURCE_DIR}/tests/support/TestDisks.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/ImagingMachine.cpp ${CMAKE_SOURCE_DIR}/tests/support/BrowserMachine.cpp)
target_link_libraries(zelvan_screenshots PRIVATE zelvorin_gui GTest::gtest)
target_compile_definitions(zelvan_screenshots PRIVATE
  ZELVORIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  ZELVORIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_custom_target(screenshots
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:zelvan_screenshots> ${CMAKE_SOURCE_DIR}/docs/screenshots
  DEPENDS zelvan_screenshots
  COMMENT "Rendering the windows into docs/screenshots")

# The setup program and the drive configuration program it installs.
foreach(program Ornivel Morrack)
  add_executable(${program} app/${program}.cpp)
  target_link_libraries(${program} PRIVATE zelvorin_gui)
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endforeach()
include(${CMAKE_SOURCE_DIR}/setup/setup.cmake)
# The core suite runs the setup programs end to end.
add_dependencies(zelvorin_tests Ornivel Morrack)
# The painting benchmark's driver (bench/window_painting.sh): one operation through the main
# window, as its button runs it.
add_executable(zelvan-window-bench tools/zelvan_window_bench.cpp)
target_link_libraries(zelvan-window-bench PRIVATE zelvorin_gui)
set_target_properties(zelvan-window-bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
