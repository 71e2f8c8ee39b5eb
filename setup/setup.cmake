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

# The Debian package. The programs go to /usr/bin, where they know themselves for an installed
# package: their settings and logs go to /var/lib/zelvorin (root) or the user's XDG folders,
# never under /usr (platform/AppPaths). The help file is data in /usr/share/zelvorin; the readme
# and the manual are documents in /usr/share/doc/zelvorin. The menu entry starts Zelvan through
# pkexec (the helper /usr/libexec/zelvorin/zelvan-as-root), which asks for the administrator's
# password as the polkit action says: the program reads and writes whole disks.
# The setup program Ornivel is not packaged: it installs from a setup source folder into a
# folder on a volume the machine file mounts, which an installed package has neither need nor
# place for; the package manager has installed the programs and the menu entry, and Morrack
# assigns the BACKUP drives.
include(GNUInstallDirs)
install(TARGETS Zelvan Morrack zelvan-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/app/Zelvan.hlp DESTINATION ${CMAKE_INSTALL_DATADIR}/zelvorin)
install(FILES ${SETUP_FILES}/Quillet.doc ${CMAKE_BINARY_DIR}/PELLORY.PDF ${SETUP_FILES}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zelvorin)
install(FILES ${SETUP_FILES}/zelvorin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(PROGRAMS ${SETUP_FILES}/zelvan-as-root DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/zelvorin)
install(FILES ${SETUP_FILES}/zelvorin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${SETUP_FILES}/org.zelvorin.zelvan.policy DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
# A native package carries its changelog and manual pages compressed.
set(PACKAGE_GZIPPED)
foreach(page zelvan-cli.1 Zelvan.1 Morrack.8)
  string(REGEX REPLACE ".*\\." "" section ${page})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/docs/man/${page} > ${CMAKE_BINARY_DIR}/man/${page}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page})
  list(APPEND PACKAGE_GZIPPED ${CMAKE_BINARY_DIR}/man/${page}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -9n -c ${SETUP_FILES}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${SETUP_FILES}/changelog)
list(APPEND PACKAGE_GZIPPED ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_target(package-changelog ALL DEPENDS ${PACKAGE_GZIPPED})
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zelvorin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvorin)
set(CPACK_PACKAGE_VERSION 2.02)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Zelvorin developers <maintainers@zelvorin.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disk-to-disk backup and restore to a hidden BACKUP drive")
set(CPACK_PACKAGE_DESCRIPTION "Zelvorin images FAT16 and NTFS partitions cluster for cluster onto a second
hard disk that the operating system does not see, verifies and restores them,
and restores single files. The package holds the backup program Zelvan, its
console front end zelvan-cli and the drive configuration program Morrack.
Without a machine file they work on this computer's own disks.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, pkexec")
# Purging the package removes the settings and logs root's runs left in /var/lib/zelvorin.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${SETUP_FILES}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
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
