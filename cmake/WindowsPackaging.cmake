# The Windows program's icon and resources, and its two packages.
#
# Included from the top-level CMakeLists.txt of the Windows build (WIN32),
# after app/ has defined the typesaber target.
#
#   TYPESABER_NATIVE_TOOLS  a directory holding a make_icon built for this
#                           machine, e.g. a native build directory (make_icon
#                           is part of its default target): the Windows build
#                           cannot run a make_icon of its own. Left empty, one
#                           is built in native-tools/ of this build (about a
#                           minute, once).
#
# Makes, in generated/windows/ of the build directory:
#   typesaber.ico  the icon host/windows/resources/typesaber.rc puts into the
#                  program, found through the resource compiler's include path;
#   hicolor/       the desktop icons at the same sizes, which the resource
#                  test compares the program's icon with.
# The target windows_package makes the portable zip and the .msi in packages/
# (scripts/windows_package.sh; it needs zip and wixl).

if(NOT DEFINED TYPESABER_ROOT)
  set(TYPESABER_ROOT ${CMAKE_SOURCE_DIR})
endif()
if(NOT TARGET typesaber)
  message(FATAL_ERROR "WindowsPackaging.cmake is included before app/ defines typesaber")
endif()
set(TYPESABER_NATIVE_TOOLS "" CACHE PATH
    "Directory holding a native make_icon (a native build directory will do); empty: build one")
if(TYPESABER_NATIVE_TOOLS STREQUAL "")
  # No native build given: make_icon is built for this machine from the same
  # sources in native-tools/, as a project of its own with the host's compiler.
  include(ExternalProject)
  set(native_tools ${CMAKE_BINARY_DIR}/native-tools)
  ExternalProject_Add(native_make_icon
    SOURCE_DIR ${TYPESABER_ROOT}
    BINARY_DIR ${native_tools}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DTYPESABER_BENCH=OFF
    # At most 4 jobs: the outer build has its own.
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${native_tools} --target make_icon --parallel 4
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${native_tools}/make_icon
    INSTALL_COMMAND ""
    USES_TERMINAL_CONFIGURE ON USES_TERMINAL_BUILD ON)
  set(make_icon ${native_tools}/make_icon)
  set(make_icon_target native_make_icon)
else()
  set(make_icon ${TYPESABER_NATIVE_TOOLS}/make_icon)
  set(make_icon_target)
  if(NOT EXISTS ${make_icon})
    message(FATAL_ERROR "TYPESABER_NATIVE_TOOLS=${TYPESABER_NATIVE_TOOLS} holds no make_icon: build it "
            "there (cmake --build ${TYPESABER_NATIVE_TOOLS} --target make_icon) or leave the variable "
            "empty to have one built")
  endif()
endif()

set(TYPESABER_WINDOWS_RESOURCES ${TYPESABER_ROOT}/host/windows/resources)
set(TYPESABER_WINDOWS_GEN ${CMAKE_BINARY_DIR}/generated/windows)
set(TYPESABER_WINDOWS_ICONS ${TYPESABER_WINDOWS_GEN}/hicolor)

# The version written in the resources is the project's: stop here when a
# version change left one of them behind.
string(REPLACE "." "," rc_version "${PROJECT_VERSION},0")
file(READ ${TYPESABER_WINDOWS_RESOURCES}/typesaber.rc rc)
file(READ ${TYPESABER_WINDOWS_RESOURCES}/typesaber.manifest manifest)
foreach(what IN ITEMS "FILEVERSION    ${rc_version}" "PRODUCTVERSION ${rc_version}"
                      "\"FileVersion\",      \"${PROJECT_VERSION}.0\""
                      "\"ProductVersion\",   \"${PROJECT_VERSION}\"")
  string(FIND "${rc}" "${what}" at)
  if(at LESS 0)
    message(FATAL_ERROR "host/windows/resources/typesaber.rc lacks ${what}: its version is not ${PROJECT_VERSION}")
  endif()
endforeach()
string(FIND "${manifest}" "version=\"${PROJECT_VERSION}.0\"" at)
if(at LESS 0)
  message(FATAL_ERROR "host/windows/resources/typesaber.manifest does not give version ${PROJECT_VERSION}.0")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${TYPESABER_WINDOWS_RESOURCES}/typesaber.rc ${TYPESABER_WINDOWS_RESOURCES}/typesaber.manifest)

# --- the icon -------------------------------------------------------------------
set(ico_sizes 16 24 32 48 64 128 256)
set(ico_pngs)
foreach(size IN LISTS ico_sizes)
  list(APPEND ico_pngs ${TYPESABER_WINDOWS_ICONS}/${size}x${size}/apps/typesaber.png)
endforeach()
add_custom_command(
  OUTPUT ${TYPESABER_WINDOWS_GEN}/typesaber.ico ${ico_pngs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TYPESABER_WINDOWS_GEN}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          ${make_icon} --ico ${TYPESABER_WINDOWS_GEN}/typesaber.ico
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          ${make_icon} ${TYPESABER_WINDOWS_ICONS} ${ico_sizes}
  DEPENDS ${make_icon} ${make_icon_target}
  COMMENT "Drawing the Windows icon from the UFO picture"
  VERBATIM)
add_custom_target(windows_icon DEPENDS ${TYPESABER_WINDOWS_GEN}/typesaber.ico ${ico_pngs})

# --- the resources in the program -----------------------------------------------
add_dependencies(typesaber windows_icon)
target_include_directories(typesaber PRIVATE $<$<COMPILE_LANGUAGE:RC>:${TYPESABER_WINDOWS_GEN}>)
# windres reports no dependencies: name the files the .rc pulls in.
set_source_files_properties(${TYPESABER_WINDOWS_RESOURCES}/typesaber.rc TARGET_DIRECTORY typesaber
  PROPERTIES OBJECT_DEPENDS
  "${TYPESABER_WINDOWS_GEN}/typesaber.ico;${TYPESABER_WINDOWS_RESOURCES}/typesaber.manifest")

# --- the packages -----------------------------------------------------------------
add_custom_target(windows_package
  COMMAND bash ${TYPESABER_ROOT}/scripts/windows_package.sh --version ${PROJECT_VERSION}
          $<TARGET_FILE:typesaber>
          ${CMAKE_BINARY_DIR}/packages
  DEPENDS typesaber
  COMMENT "Making the Windows zip and .msi in ${CMAKE_BINARY_DIR}/packages"
  VERBATIM USES_TERMINAL)
