# The generated sources of the browser's text: the CP932 tables and the glyph
# atlas, made by tools/webgen (a native program). The atlas is made again
# whenever any scanned source changes, so it always holds what they draw.
#
#   typesaber_web_tables(WEBGEN ROOT OUT_DIR RESULT)
#     WEBGEN   the webgen program (a target or a path)
#     ROOT     the top of the source tree
#     OUT_DIR  where the generated files go
#     RESULT   variable that receives the generated sources
function(typesaber_web_tables webgen root out_dir result)
  include(${root}/web/sources.cmake)
  set(scanned)
  foreach(src IN LISTS TYPESABER_ATLAS_SCANNED_SOURCES)
    list(APPEND scanned ${root}/${src})
  endforeach()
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
