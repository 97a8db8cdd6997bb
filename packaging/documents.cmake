# The manual page, the changelog and the AppStream metadata, filled in with the release's version
# and date and compressed where Debian wants them compressed. Sets LPT_DOCUMENT_FILES.
configure_file(lptanalyzer.1.in ${CMAKE_CURRENT_BINARY_DIR}/lptanalyzer.1 @ONLY)
configure_file(${LPT_APP_ID}.metainfo.xml.in ${CMAKE_CURRENT_BINARY_DIR}/${LPT_APP_ID}.metainfo.xml @ONLY)

set(LPT_DOCUMENT_FILES ${CMAKE_CURRENT_BINARY_DIR}/${LPT_APP_ID}.metainfo.xml)
foreach(document lptanalyzer.1 changelog)
  if(document STREQUAL "changelog")
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/changelog)
  else()
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${document})
  endif()
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${document}.gz
    COMMAND ${CMAKE_COMMAND} -DGZIP=${LPT_GZIP} -DIN=${source} -DOUT=${CMAKE_CURRENT_BINARY_DIR}/${document}.gz
            -P ${CMAKE_CURRENT_SOURCE_DIR}/gzip_file.cmake
    DEPENDS ${source} ${CMAKE_CURRENT_SOURCE_DIR}/gzip_file.cmake
    COMMENT "Compressing ${document}")
  list(APPEND LPT_DOCUMENT_FILES ${CMAKE_CURRENT_BINARY_DIR}/${document}.gz)
endforeach()
