# What the setup installs besides the programs, the setup source folder, and the Debian package.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(SETUP_FILES ${CMAKE_SOURCE_DIR}/setup/files)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/PELLORY.PDF
  COMMAND ${Python3_EXECUTABLE} ${SETUP_FILES}/make_manual.py ${SETUP_FILES}/Manual.txt ${CMAKE_BINARY_DIR}/PELLORY.PDF
  DEPENDS ${SETUP_FILES}/make_manual.py ${SETUP_FILES}/Manual.txt)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/Thumpa.wav
  COMMAND ${Python3_EXECUTABLE} ${SETUP_FILES}/make_sound.py ${CMAKE_BINARY_DIR}/Thumpa.wav
  DEPENDS ${SETUP_FILES}/make_sound.py)
add_custom_target(setup-files ALL DEPENDS ${CMAKE_BINARY_DIR}/PELLORY.PDF ${CMAKE_BINARY_DIR}/Thumpa.wav)

# `ninja setup-source`: a source folder from which the real setup runs:
#   build/setup-source/Ornivel      (its own folder is the source folder)
find_program(MSCOMPRESS mscompress)
if(MSCOMPRESS)
  add_custom_target(setup-source
    COMMAND ${CMAKE_COMMAND} -DOUT=${CMAKE_BINARY_DIR}/setup-source
            -DMORRACK=$<TARGET_FILE:Morrack> -DZELVAN=$<TARGET_FILE:Zelvan> -DORNIVEL=$<TARGET_FILE:Ornivel>
            -DHELP=${CMAKE_SOURCE_DIR}/app/Zelvan.hlp -DREADME=${SETUP_FILES}/Quillet.doc
            -DMANUAL=${CMAKE_BINARY_DIR}/PELLORY.PDF -DSOUND=${CMAKE_BINARY_DIR}/Thumpa.wav
            -DMSCOMPRESS=${MSCOMPRESS} -P ${CMAKE_SOURCE_DIR}/setup/MakeSetupSource.cmake
    DEPENDS Morrack Zelvan Ornivel setup-files
    COMMENT "Making the setup source folder in ${CMAKE_BINARY_DIR}/setup-source")
else()
  message(STATUS "mscompress not found: no setup-source target")
endif()

# The Debian package: the four programs and the help file in /usr/lib/zelvorin (the programs
# keep their files beside them), commands in /usr/bin, the desktop entry and the icon.
include(GNUInstallDirs)
set(ZELVORIN_LIBEXEC lib/zelvorin)
install(TARGETS Zelvan Ornivel Morrack zelvan-cli RUNTIME DESTINATION ${ZELVORIN_LIBEXEC})
install(FILES ${CMAKE_SOURCE_DIR}/app/Zelvan.hlp ${CMAKE_BINARY_DIR}/Thumpa.wav ${SETUP_FILES}/Quillet.doc
              ${CMAKE_BINARY_DIR}/PELLORY.PDF
        DESTINATION ${ZELVORIN_LIBEXEC})
foreach(program Zelvan Ornivel Morrack zelvan-cli)
  install(CODE "file(MAKE_DIRECTORY \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin)
    file(CREATE_LINK ../${ZELVORIN_LIBEXEC}/${program} \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program} SYMBOLIC)")
endforeach()
install(FILES ${SETUP_FILES}/zelvorin.desktop DESTINATION share/applications)
install(FILES ${SETUP_FILES}/zelvorin.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${SETUP_FILES}/copyright DESTINATION share/doc/zelvorin)
# A native package carries its changelog compressed.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -9n -c ${SETUP_FILES}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${SETUP_FILES}/changelog)
add_custom_target(package-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION share/doc/zelvorin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvorin)
set(CPACK_PACKAGE_VERSION 2.02)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Zelvorin developers <maintainers@zelvorin.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disk-to-disk backup and restore to a hidden BACKUP drive")
set(CPACK_PACKAGE_DESCRIPTION "Zelvorin images FAT16 and NTFS partitions cluster for cluster onto a second
hard disk that the operating system does not see, verifies and restores them,
and restores single files. The package holds the backup program Zelvan, its
console front end zelvan-cli, the setup program Ornivel and the drive
configuration program Morrack.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)

# Screenshots of the setup's pages, rendered with the others by `ninja screenshots`.
add_executable(setup_screenshots tests/gui/render/RenderSetupScreenshots.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/ScratchMachine.cpp ${CMAKE_SOURCE_DIR}/tests/support/TestFolder.cpp)
target_link_libraries(setup_screenshots PRIVATE zelvorin_gui GTest::gtest)
add_custom_target(setup-screenshots
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:setup_screenshots> ${CMAKE_SOURCE_DIR}/docs/screenshots
  DEPENDS setup_screenshots
  COMMENT "Rendering the setup's pages into docs/screenshots")
add_dependencies(screenshots setup-screenshots)
