# Desktop integration and the Debian package: the icon drawn from the game's
# own UFO picture, the menu entry, the AppStream metainfo, and CPack.
#
# Included from the top-level CMakeLists.txt after GNUInstallDirs and the
# install rule of the binary.

set(TYPESABER_APP_ID jp.minamosha.typesaber)

# --- the icon ---------------------------------------------------------------
# make_icon runs MakePictures on the headless host and writes the UFO as PNGs
# into a hicolor tree, enlarged by whole pixels.
find_package(PNG REQUIRED)
add_executable(make_icon tools/make_icon.cpp)
target_link_libraries(make_icon PRIVATE game screen PNG::PNG)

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

# --- installed files ----------------------------------------------------------
install(DIRECTORY ${TYPESABER_ICON_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${CMAKE_SOURCE_DIR}/data/typesaber.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/${TYPESABER_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# --- the Debian package -------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME typesaber)
set(CPACK_PACKAGE_VENDOR "ミナモ舎")
set(CPACK_PACKAGE_CONTACT "TypeSaber developers <typesaber@localhost>" CACHE STRING
    "Maintainer written into the Debian package")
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
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The shared libraries (SDL2, FreeType, fontconfig, the C++ runtime) come from
# dpkg-shlibdeps; the fonts the game asks fontconfig for are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, fonts-ipafont-mincho")
include(CPack)

# --- the package test ---------------------------------------------------------
# Builds the .deb, unpacks it into a scratch root and checks its files, the
# menu entry and the metainfo with the desktop tools.
# png_decode reads the icons back with libpng, as a desktop would.
add_executable(png_decode tests/package/png_decode.cpp)
target_link_libraries(png_decode PRIVATE PNG::PNG)
add_test(NAME package.test_package
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/test_package.sh ${CMAKE_BINARY_DIR}
                 $<TARGET_FILE:png_decode>)
set_tests_properties(package.test_package PROPERTIES LABELS package TIMEOUT 300)
