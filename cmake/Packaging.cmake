# Desktop integration and the Debian package: the icon drawn from the game's
# own UFO picture, the menu entry, the AppStream metainfo, the manual page, the
# licence and changelog, and CPack.
#
# Included from the top-level CMakeLists.txt after GNUInstallDirs.
#
# Two layouts, made of three install components:
#   common        everything but the program and its menu entry;
#   prefix_layout the program in bin/ and a menu entry that runs it from PATH:
#                 what `cmake --install` puts down (with common);
#   games_layout  the program in games/, a menu entry naming /usr/games, and
#                 the lintian override: Debian's layout for a game, used only
#                 by the package (CPack installs common and games_layout).

set(TYPESABER_APP_ID jp.minamosha.typesaber)
# Where the package's files go.
set(TYPESABER_PACKAGE_PREFIX /usr)

# --- the icon ---------------------------------------------------------------
# make_icon runs MakePictures on the headless host and writes the UFO as PNGs
# into a hicolor tree, enlarged by whole pixels.
find_package(PNG REQUIRED)
add_executable(make_icon tools/make_icon.cpp)
target_link_libraries(make_icon PRIVATE game headless_host PNG::PNG)

set(TYPESABER_ICON_SIZES 16 22 24 32 48 64 128 256)
set(TYPESABER_ICON_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
set(icon_files)
foreach(size IN LISTS TYPESABER_ICON_SIZES)
  list(APPEND icon_files ${TYPESABER_ICON_DIR}/${size}x${size}/apps/typesaber.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_files}
  # A sanitized build must not fail on what the font libraries keep until exit.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:make_icon> ${TYPESABER_ICON_DIR} ${TYPESABER_ICON_SIZES}
  DEPENDS make_icon
  COMMENT "Drawing the icon from the UFO picture"
  VERBATIM)
add_custom_target(icons ALL DEPENDS ${icon_files})

# --- the manual page, the changelog, the copyright file -----------------------
find_program(GZIP_PROGRAM gzip REQUIRED)
set(TYPESABER_GEN_DIR ${CMAKE_BINARY_DIR}/packaging)

# The placeholder maintainer: an address on localhost, which cannot receive
# mail, so nobody mistakes it for a contact. Lintian rightly calls it bogus;
# the package carries an override saying why, until a real one is configured.
set(TYPESABER_PLACEHOLDER_MAINTAINER
    "TypeSaber Placeholder Maintainer <typesaber@localhost>")
set(TYPESABER_MAINTAINER "${TYPESABER_PLACEHOLDER_MAINTAINER}" CACHE STRING
    "Maintainer (\"Name <address>\") written into the Debian package and its changelog")
set(CPACK_PACKAGE_CONTACT "${TYPESABER_MAINTAINER}")

# gzip -n leaves out the name and time: the same input gives the same file.
function(typesaber_gzip target source)
  add_custom_command(
    OUTPUT ${source}.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -k -f ${source}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${source}.gz)
endfunction()

configure_file(${CMAKE_SOURCE_DIR}/data/typesaber.6.in ${TYPESABER_GEN_DIR}/typesaber.6 @ONLY)
typesaber_gzip(manpage ${TYPESABER_GEN_DIR}/typesaber.6)
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in ${TYPESABER_GEN_DIR}/changelog @ONLY)
typesaber_gzip(changelog ${TYPESABER_GEN_DIR}/changelog)

# The copyright file in the machine-readable format, its holder and licence
# text taken from LICENSE so the two never drift apart.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)")
  message(FATAL_ERROR "LICENSE has no copyright line")
endif()
set(TYPESABER_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${license}" "Permission is hereby granted" at)
if(at LESS 0)
  message(FATAL_ERROR "LICENSE is not the MIT licence text")
endif()
string(SUBSTRING "${license}" ${at} -1 license)
string(STRIP "${license}" license)
# A licence paragraph: every line indented by one space, blank lines as " .".
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
set(TYPESABER_LICENSE_TEXT " ${license}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/copyright.in ${TYPESABER_GEN_DIR}/copyright @ONLY)

# The menu entry for each layout: Exec and TryExec name the program where
# that layout puts it.
set(TYPESABER_DESKTOP_EXEC typesaber)
configure_file(${CMAKE_SOURCE_DIR}/data/typesaber.desktop.in
               ${TYPESABER_GEN_DIR}/prefix/typesaber.desktop @ONLY)
set(TYPESABER_DESKTOP_EXEC ${TYPESABER_PACKAGE_PREFIX}/games/typesaber)
configure_file(${CMAKE_SOURCE_DIR}/data/typesaber.desktop.in
               ${TYPESABER_GEN_DIR}/games/typesaber.desktop @ONLY)

# --- hardening of the packaged program ----------------------------------------
# What Debian builds its packages with: checked string and memory functions,
# and relocations made read-only at start-up. _FORTIFY_SOURCE needs the
# optimiser and gets in the sanitizers' way.
if(NOT TYPESABER_SANITIZE)
  foreach(target command_line shell gameplay screen text x11_host posix_host desktop_rules typesaber)
    target_compile_definitions(${target} PRIVATE
      $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endforeach()
endif()
target_link_options(typesaber PRIVATE LINKER:-z,relro LINKER:-z,now)

# --- installed files ----------------------------------------------------------
install(DIRECTORY ${TYPESABER_ICON_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
        COMPONENT common)
install(FILES ${CMAKE_SOURCE_DIR}/data/${TYPESABER_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT common)
install(FILES ${TYPESABER_GEN_DIR}/typesaber.6.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT common)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${TYPESABER_GEN_DIR}/copyright
              ${TYPESABER_GEN_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT common)

install(TARGETS typesaber RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT prefix_layout)
install(FILES ${TYPESABER_GEN_DIR}/prefix/typesaber.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT prefix_layout)

install(TARGETS typesaber RUNTIME DESTINATION games COMPONENT games_layout EXCLUDE_FROM_ALL)
# Stripped the way Debian strips: the compiler's .comment section goes as well.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/games/typesaber\"
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR \"objcopy failed on games/typesaber\")
    endif()
  endif()" COMPONENT games_layout EXCLUDE_FROM_ALL)
install(FILES ${TYPESABER_GEN_DIR}/games/typesaber.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT games_layout EXCLUDE_FROM_ALL)
if(TYPESABER_MAINTAINER STREQUAL TYPESABER_PLACEHOLDER_MAINTAINER)
  string(REGEX REPLACE ".*<(.*)>.*" "\\1" address "${TYPESABER_MAINTAINER}")
  # The one placeholder, in the two places lintian reads it.
  set(TYPESABER_OVERRIDES "typesaber: bogus-mail-host Maintainer ${address}
typesaber: bogus-mail-host-in-debian-changelog ${address} *")
  configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides.in
                 ${TYPESABER_GEN_DIR}/lintian/typesaber @ONLY)
  install(FILES ${TYPESABER_GEN_DIR}/lintian/typesaber
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          COMPONENT games_layout EXCLUDE_FROM_ALL)
endif()

# --- the Debian package -------------------------------------------------------
# The package is the common files and Debian's games layout.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};common;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};games_layout;/")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME typesaber)
set(CPACK_PACKAGE_VENDOR "ミナモ舎")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Japanese touch-typing game: shoot down the UFOs by typing their letters")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "TypeSaber (タイプセイバー) is a Japanese touch-typing game for QWERTY keyboards.
UFOs carrying capital letters descend above the rocket of the finger that
types them; type the letter and that finger's rocket shoots the UFO down.
Four practice modes: home position, upper row, lower row and a challenge
mixing all three.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${TYPESABER_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)
# The shared libraries (Xlib, xkbcommon, Xrandr, FreeType, fontconfig, the C++
# runtime) come from dpkg-shlibdeps; the fonts the game asks fontconfig for
# are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, fonts-ipafont-mincho")
# ALSA's library is loaded at the first beep, not linked: without it the
# game plays silently.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libasound2")
include(CPack)

# --- the package test ---------------------------------------------------------
# Builds the .deb, runs lintian on it, unpacks it into a scratch root and
# checks its files, manual page, menu entry, metainfo, icons and the installed
# program's command line (see the script). png_decode reads the icons back
# with libpng, as a desktop would.
add_executable(png_decode tests/package/png_decode.cpp)
target_link_libraries(png_decode PRIVATE PNG::PNG)
add_test(NAME package.test_package
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/test_package.sh ${CMAKE_BINARY_DIR}
                 $<TARGET_FILE:png_decode>)
set_tests_properties(package.test_package PROPERTIES LABELS package TIMEOUT 300)
