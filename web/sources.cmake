# The sources of the browser build, shared by its own project (web/wasm) and
# by the native build, which checks them against its own targets so that the
# two cannot drift apart. Paths are relative to the top of the tree.

# The screen services that do not depend on the platform.
set(TYPESABER_SERVICE_SOURCES
  screen/utf8.cpp
  screen/text.cpp
  screen/display.cpp
  screen/graphics.cpp
  screen/input.cpp
  screen/lifecycle.cpp
)
# Where the desktop has FreeType, fontconfig and iconv, the browser has the
# tables tools/webgen generates.
set(TYPESABER_DESKTOP_TEXT_SOURCES screen/font.cpp screen/sjis.cpp)
set(TYPESABER_WEB_TEXT_SOURCES screen/font_atlas.cpp screen/sjis_table.cpp)
# Desktop-only parts of the screen library: the file lock, the test host and
# the self-drawn message box (the page shows its own).
set(TYPESABER_DESKTOP_ONLY_SOURCES screen/instance_lock.cpp screen/headless_host.cpp screen/message_box.cpp)

set(TYPESABER_GAME_SOURCES
  shell/game_state.cpp
  shell/main_sequence.cpp
  shell/title_menu.cpp
  shell/framing_screens.cpp
  gameplay/game_loop.cpp
  gameplay/key_judgement.cpp
  gameplay/ufo_flight.cpp
  gameplay/status_panel.cpp
  gameplay/picture_set.cpp
)

set(TYPESABER_WEB_HOST_SOURCES screen/web_host.cpp app/web_main.cpp)

# Every source whose SJ literals and large texts the glyph atlas must hold.
set(TYPESABER_ATLAS_SCANNED_SOURCES
  ${TYPESABER_SERVICE_SOURCES} ${TYPESABER_GAME_SOURCES} ${TYPESABER_WEB_HOST_SOURCES})
