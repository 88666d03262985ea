# A webgen for this machine, for a build whose compiler makes programs that
# cannot run here (Windows, the browser).
#
#   typesaber_native_webgen(VAR)
#     sets VAR to the native webgen: TYPESABER_WEBGEN when it names one (a
#     native build's, as scripts/web.sh and scripts/windows.sh pass it), else
#     the webgen of this same tree configured for this machine in
#     native-webgen/ of the build directory (TYPESABER_TOOLS_ONLY: FreeType
#     and fontconfig are all it needs), built with the rest.

function(typesaber_native_webgen var)
  set(TYPESABER_WEBGEN "" CACHE FILEPATH "A native webgen program; empty: build one")
  if(NOT TYPESABER_WEBGEN STREQUAL "")
    if(NOT EXISTS "${TYPESABER_WEBGEN}")
      message(FATAL_ERROR "TYPESABER_WEBGEN names no program: '${TYPESABER_WEBGEN}'")
    endif()
    set(${var} ${TYPESABER_WEBGEN} PARENT_SCOPE)
    return()
  endif()
  include(ExternalProject)
  set(dir ${CMAKE_BINARY_DIR}/native-webgen)
  # The host's own compiler: no toolchain file, none of the cross build's settings.
  ExternalProject_Add(native_webgen
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS -DTYPESABER_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=Release
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${dir} --target webgen --parallel 4
    BUILD_BYPRODUCTS ${dir}/webgen
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  set(${var} ${dir}/webgen PARENT_SCOPE)
endfunction()
