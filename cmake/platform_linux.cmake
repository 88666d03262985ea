# The Linux desktop: Xlib, FreeType, fontconfig and iconv; the
# headless and real-window tests, the .deb, the benchmarks; the browser's
# and the Windows program's tests where asked for (TYPESABER_WEB,
# TYPESABER_WINDOWS: scripts/test.sh turns both on).

macro(typesaber_platform_setup)
  if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE RelWithDebInfo)
  endif()
  option(TYPESABER_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
  if(TYPESABER_SANITIZE)
    # float-cast-overflow is not part of "undefined": a float too large for the
    # integer it is converted to is caught only with it.
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
  endif()
  option(TYPESABER_WEB "Build the game for the browser too (build-web/site), with its browser tests" OFF)
  option(TYPESABER_WINDOWS "Build the Windows program too (build-win), with its tests under wine" OFF)
  option(TYPESABER_FUZZ "Build the libFuzzer targets (clang only)" OFF)
  option(TYPESABER_BENCH "Build the benchmarks" ON)

  find_package(PkgConfig REQUIRED)
  find_package(Threads REQUIRED)
  pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  # The connection under Xlib, asked why it closed.
  pkg_check_modules(X11XCB REQUIRED IMPORTED_TARGET x11-xcb xcb)
  # Dead keys composed by the locale's Compose table, with no input context.
  pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
  # The monitors and their changes, for fitting the window again.
  pkg_check_modules(XRANDR REQUIRED IMPORTED_TARGET xrandr)
  # The native webgen: the built-in text of the native tests of the browser's
  # text, and of the other platforms' builds made from this one.
  typesaber_add_webgen(${CMAKE_SOURCE_DIR})
  set(TYPESABER_WEBGEN webgen)
endmacro()

macro(typesaber_platform_targets)
  # One folder, one library: see the README's "Layout".
  add_subdirectory(host/headless)
  add_subdirectory(host/posix)
  add_subdirectory(host/desktop)
  add_subdirectory(host/x11)
  add_subdirectory(app)

  include(GNUInstallDirs)
  include(cmake/Packaging.cmake)

  # The tests where GoogleTest is here (scripts/play.sh installs only what the
  # game needs).
  enable_testing()
  find_package(GTest QUIET)
  if(GTest_FOUND)
    add_subdirectory(tests)
  else()
    message(NOTICE "GoogleTest is not installed: the tests are left out (bash scripts/setup.sh test installs it)")
  endif()
  # The browser build's generated text tables, their native tests, and (with
  # TYPESABER_WEB) the page itself with its browser tests.
  add_subdirectory(web)
  if(TYPESABER_FUZZ)
    add_subdirectory(tests/fuzz)
  endif()
  if(TYPESABER_BENCH)
    add_subdirectory(bench)
  endif()
endmacro()
