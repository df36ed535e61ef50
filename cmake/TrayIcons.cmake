# SPDX-License-Identifier: GPL-3.0-or-later
# The tray icon, drawn at the tray's sizes at build time by render_icon (cmake/render_icon.cpp)
# and built into `target` as a resource, so that the program loads no SVG renderer (a third of
# a MiB at run time) and no image decoder.
function(tavelo_add_tray_icons target)
    if(NOT TARGET render_icon)
        add_executable(render_icon ${PROJECT_SOURCE_DIR}/cmake/render_icon.cpp)
        target_link_libraries(render_icon PRIVATE Qt6::Gui Qt6::Svg)
    endif()
    set(sizes 16 22 24 32 48 64)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/icons)
    list(TRANSFORM sizes APPEND ".argb" OUTPUT_VARIABLE names)
    list(TRANSFORM names PREPEND "${folder}/" OUTPUT_VARIABLE icons)
    add_custom_command(
        OUTPUT ${icons}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:render_icon>
                ${PROJECT_SOURCE_DIR}/data/${TAVELO_APP_ID}.svg ${folder} ${sizes}
        DEPENDS render_icon ${PROJECT_SOURCE_DIR}/data/${TAVELO_APP_ID}.svg
        COMMENT "Drawing the tray icon")
    # Kept uncompressed: the pixels are read in place, with no decompression at start.
    qt_add_resources(${target} icons PREFIX /icons BASE ${folder}
        OPTIONS --no-compress FILES ${icons})
endfunction()
