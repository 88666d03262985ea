# The Windows program, cross-built with cmake/mingw-w64.cmake (bash
# scripts/windows.sh): no pkg-config, X11 or FreeType there; its text
# comes from the atlas that a native webgen renders: TYPESABER_WEBGEN when
# given (a native build's), else one built for this machine from the same
# tree (cmake/NativeTools.cmake).

macro(typesaber_platform_setup)
  if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Release)
  endif()
  enable_language(RC)
  find_package(Threads REQUIRED)
  # GCC 12 for mingw warns falsely (-Wrestrict) inside std::string's operator+.
  add_compile_options(-Wno-restrict)
  add_link_options(-static)
  include(cmake/NativeTools.cmake)
  typesaber_native_webgen(TYPESABER_WEBGEN)
endmacro()

macro(typesaber_platform_targets)
  add_subdirectory(host/headless)
  add_subdirectory(host/desktop)
  add_subdirectory(host/windows)
  add_subdirectory(app)
  # The program's resources and its packages, made beside it.
  include(cmake/WindowsPackaging.cmake)
  enable_testing()
  add_subdirectory(tests/windows)
endmacro()
