# The game compiled to WebAssembly (emcmake; bash scripts/web.sh): the
# browser's host and the page in site/ of the build directory. Its text
# comes from the atlas that a native webgen renders: TYPESABER_WEBGEN when
# given (a native build's), else one built for this machine from the same
# tree (cmake/NativeTools.cmake).

macro(typesaber_platform_setup)
  if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Release)
  endif()
  include(cmake/NativeTools.cmake)
  typesaber_native_webgen(TYPESABER_WEBGEN)
endmacro()

macro(typesaber_platform_targets)
  add_subdirectory(host/web)
  add_subdirectory(web/wasm)
endmacro()
