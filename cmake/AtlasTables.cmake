# The built-in text of the programs that have no FreeType, fontconfig or
# iconv (the browser's): the CP932 tables and the glyph atlas, made by
# tools/webgen, a native program built from the desktop's own text code.
#
#   typesaber_add_webgen(ROOT)
#     defines the target webgen.
#   typesaber_atlas_tables(WEBGEN ROOT OUT_DIR RESULT)
#     WEBGEN   the webgen program (a target or a path)
#     ROOT     the top of the source tree
#     OUT_DIR  where the generated files go
#     RESULT   variable that receives the generated sources
#
# The atlas holds every glyph that the sources of the game, the services
# and the hosts that use it can draw; it is made again whenever one of them
# changes.
function(typesaber_add_webgen root)
  add_executable(webgen ${root}/tools/webgen.cpp ${root}/text/font_freetype.cpp ${root}/text/font_faces.cpp ${root}/text/sjis_iconv.cpp
                        ${root}/text/sjis.cpp
                        ${root}/text/utf8.cpp)
  target_include_directories(webgen PRIVATE ${root})
  target_link_libraries(webgen PRIVATE PkgConfig::FREETYPE PkgConfig::FONTCONFIG)
endfunction()

function(typesaber_atlas_tables webgen root out_dir result)
  file(GLOB scanned CONFIGURE_DEPENDS ${root}/text/*.cpp ${root}/screen/*.cpp ${root}/shell/*.cpp ${root}/gameplay/*.cpp
                                      ${root}/host/web/*.cpp ${root}/host/windows/*.cpp
                                      ${root}/host/desktop/box_picture.cpp)
  file(MAKE_DIRECTORY ${out_dir})
  add_custom_command(
    OUTPUT ${out_dir}/cp932_tables.cpp
    COMMAND ${webgen} cp932 ${out_dir}/cp932_tables.cpp
    DEPENDS ${webgen}
    COMMENT "Generating the CP932 tables"
    VERBATIM)
  add_custom_command(
    OUTPUT ${out_dir}/glyph_atlas_data.cpp
    COMMAND ${webgen} atlas ${out_dir}/glyph_atlas_data.cpp ${scanned}
    DEPENDS ${webgen} ${scanned}
    COMMENT "Rendering the glyph atlas"
    VERBATIM)
  set(${result} ${out_dir}/cp932_tables.cpp ${out_dir}/glyph_atlas_data.cpp PARENT_SCOPE)
endfunction()
