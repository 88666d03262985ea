# The Windows program's resources and its two packages (label windows):
#   windows.exe_resources  the version information, the manifest and the icon
#                          read back from the .exe (check_exe_resources.py);
#   windows.zip            the portable zip (check_zip.sh);
#   windows.msi_rules      the .msi's tables against Windows Installer's rules
#                          (ICEs), its names and codes, the same bytes twice
#                          (check_msi.sh; skipped without wixl or msitools);
#   windows.msi            the .msi installed, started, upgraded and removed
#                          under wine (test_msi.sh; skipped without wine or wixl).
#
# Included by tests/windows/CMakeLists.txt, after cmake/WindowsPackaging.cmake
# in the Windows build. A native build that runs the Windows build's program
# names it, and what else the tests need, before including this:
#   TYPESABER_WINDOWS_EXE      the program; default: the typesaber target
#   TYPESABER_WINDOWS_ICONS    the desktop icons at the .ico's sizes; default:
#                              what WindowsPackaging.cmake draws
#   TYPESABER_WINDOWS_FIXTURE  a test fixture that makes the program first
if(NOT DEFINED TYPESABER_WINDOWS_EXE)
  set(TYPESABER_WINDOWS_EXE $<TARGET_FILE:typesaber>)
endif()
find_program(TYPESABER_PYTHON3 python3 REQUIRED)
set(here ${CMAKE_CURRENT_LIST_DIR})

add_test(NAME windows.exe_resources
         COMMAND ${TYPESABER_PYTHON3} ${here}/check_exe_resources.py ${TYPESABER_WINDOWS_EXE}
                 ${PROJECT_VERSION} ${TYPESABER_WINDOWS_ICONS})
add_test(NAME windows.zip COMMAND bash ${here}/check_zip.sh ${TYPESABER_WINDOWS_EXE})
add_test(NAME windows.msi_rules COMMAND bash ${here}/check_msi.sh ${TYPESABER_WINDOWS_EXE})
set_tests_properties(windows.msi_rules PROPERTIES LABELS windows TIMEOUT 120 SKIP_RETURN_CODE 77)
# The wine prefix of the installer test is kept in the build directory and
# made again only when a run before left the game installed in it.
add_test(NAME windows.msi COMMAND bash ${here}/test_msi.sh ${TYPESABER_WINDOWS_EXE}
                                  ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(windows.exe_resources windows.zip PROPERTIES LABELS windows TIMEOUT 120)
# Its own prefix and display, but one wine at a time with the window tests:
# msiexec's bursts must not land in their timed closes on a 2-core machine.
set_tests_properties(windows.msi PROPERTIES LABELS windows TIMEOUT 600 SKIP_RETURN_CODE 77
                     RESOURCE_LOCK wine_prefix)
if(DEFINED TYPESABER_WINDOWS_FIXTURE)
  set_tests_properties(windows.exe_resources windows.zip windows.msi_rules windows.msi PROPERTIES
                       FIXTURES_REQUIRED ${TYPESABER_WINDOWS_FIXTURE})
endif()
