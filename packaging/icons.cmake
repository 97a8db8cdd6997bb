# The menu icon in the sizes of the hicolor theme, drawn at build time by icon_gen.cpp.
# Sets LPT_ICON_SIZES and LPT_ICON_FILES.
set(LPT_ICON_SIZES 48 128 256)
add_executable(lpt_icon_gen ${CMAKE_CURRENT_SOURCE_DIR}/icon_gen.cpp)
target_compile_options(lpt_icon_gen PRIVATE ${LPT_WARNINGS})
target_link_libraries(lpt_icon_gen PRIVATE PNG::PNG)

set(LPT_ICON_FILES "")
foreach(size ${LPT_ICON_SIZES})
  set(icon ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}/${LPT_APP_ID}.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}
    COMMAND lpt_icon_gen ${size} ${icon}
    DEPENDS lpt_icon_gen
    COMMENT "Drawing the ${size}x${size} icon")
  list(APPEND LPT_ICON_FILES ${icon})
endforeach()
