# The headless suite as Windows programs, on the atlas's text. googletest is
# built from Debian's sources with the cross compiler.
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(tests ${CMAKE_SOURCE_DIR}/tests)
add_library(test_support STATIC ${tests}/support/harness.cpp)
target_link_libraries(test_support PUBLIC game_atlas headless_host gtest)
target_include_directories(test_support PUBLIC ${CMAKE_SOURCE_DIR})

# Every headless test program but those of the POSIX host (the lock, the
# fatal signal, the end signals, the X11 desktop's scale, the soak's memory readings of
# /proc and glibc), with the table tests of the
# Windows host's own logic (tests/test_windows_*.cpp).
file(GLOB unit_tests CONFIGURE_DEPENDS ${tests}/test_*.cpp)
# and the Linux desktop host's own tables (its keys).
set(posix_only test_instance_lock test_lock_race test_fatal_fault test_desktop_scale test_soak test_desktop_keys
                test_font_files test_end_signals test_local_clock)
# The cases that look at FreeType and fontconfig themselves: glyphs the
# game never draws (so the atlas leaves them out) and a machine with no
# fonts, where the atlas needs none.
set(gtest_args_test_display
    --gtest_filter=-Display.TextGlyphsFitTheirCells:Display.SerifGlyphsAreRenderedAtTheMagnifiedSize)
set(gtest_args_test_graphics --gtest_filter=-SymbolText.HalfAndFullWidthAdvances:SymbolText.PartsOfAGlyphAgreeWithTheWholeGlyph:SymbolText.BeyondFreeTypesSizesTheGlyphKeepsItsShape:SymbolText.HugeMagnificationsDrawTheVisiblePart)
set(gtest_args_test_faults --gtest_filter=-MissingFonts.AClearMessageAndAnExitBeforeTheGameRuns)
foreach(src IN LISTS unit_tests)
  get_filename_component(name ${src} NAME_WE)
  if(name IN_LIST posix_only)
    continue()
  endif()
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE test_support gtest_main)
  target_compile_options(${name} PRIVATE -include ${CMAKE_CURRENT_LIST_DIR}/posix_compat.h)
  # A whole program a test: a wine start costs a few tenths of a second,
  # a test case of the suite a few milliseconds.
  add_test(NAME win.${name} COMMAND ${name} ${gtest_args_${name}})
  set_tests_properties(win.${name} PROPERTIES LABELS "windows;headless" TIMEOUT 600)
endforeach()
target_link_libraries(test_command_line PRIVATE command_line)
target_compile_definitions(test_layout_keys PRIVATE TYPESABER_LAYOUT_TABLE="${tests}/keyboard_layouts.txt")
target_link_libraries(test_scroll_view PRIVATE desktop_rules)
# The program's own box's picture on the atlas's glyphs.
target_link_libraries(test_message_box PRIVATE desktop_rules)
target_compile_definitions(test_command_line PRIVATE TYPESABER_VERSION="${PROJECT_VERSION}")

# Small programs on the real Windows host that the window tests drive, and
# the frames of the scenarios of tests/web on the atlas, for comparing with
# the native build's.
file(GLOB tools CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tools/*.cpp)
foreach(src IN LISTS tools)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE game_atlas windows_host)
  target_compile_definitions(${name} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
endforeach()
add_executable(frame_hashes ${CMAKE_CURRENT_LIST_DIR}/frame_hashes.cpp ${tests}/web/frame_scenarios.cpp)
target_link_libraries(frame_hashes PRIVATE game_atlas headless_host)
target_include_directories(frame_hashes PRIVATE ${CMAKE_SOURCE_DIR})
