# The desktop program's pieces around its binary (included from src/CMakeLists.txt once `habitgame` and
# `habit_program` exist): the window's icon built into the program, the man page written from the flag table,
# and the install rules. `cmake --install build --prefix DIR` lays out a working game:
#   bin/habitgame                                   finds its assets at ../share/habitgame (HABITGAME_INSTALLED_ASSETS)
#   lib/habitgame/libhabitgame-service.so           the embedded service's module (HABITGAME_INSTALLED_MODULES)
#   share/habitgame/                                the assets
#   share/applications/com.habitgame.brushteeth.desktop   the menu entry (Exec names the installed binary)
#   share/icons/hicolor/NxN/apps/com.habitgame.brushteeth.png   drawn by tools/assets/icons.py
#   share/metainfo/com.habitgame.brushteeth.metainfo.xml        AppStream
#   share/man/man6/habitgame.6                      from habitgame-manpage
include(GNUInstallDirs)
set(HABIT_APP_ID com.habitgame.brushteeth)
set(HABIT_DIST_DIR ${PROJECT_SOURCE_DIR}/dist)

# Where the installed binary finds the installed assets, relative to its own folder, whatever the prefix.
file(RELATIVE_PATH installed_assets ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/habitgame)
file(RELATIVE_PATH installed_modules ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/habitgame)
target_compile_definitions(habit_program PRIVATE HABITGAME_INSTALLED_ASSETS="${installed_assets}"
    HABITGAME_INSTALLED_MODULES="${installed_modules}")

# The window's icon: the 64 x 64 PNG as bytes of the program.
set(window_icon ${HABIT_DIST_DIR}/icons/hicolor/64x64/apps/${HABIT_APP_ID}.png)
set(window_icon_cpp ${HABIT_GENERATED_DIR}/main/WindowIcon.cpp)
add_custom_command(OUTPUT ${window_icon_cpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${window_icon} -DOUTPUT=${window_icon_cpp}
        -P ${CMAKE_CURRENT_LIST_DIR}/EmbedWindowIcon.cmake
    DEPENDS ${window_icon} ${CMAKE_CURRENT_LIST_DIR}/EmbedWindowIcon.cmake
    COMMENT "Building the window icon into the program" VERBATIM)
target_sources(habit_program PRIVATE ${window_icon_cpp})

# habitgame(6), from the same flag table as --help.
add_executable(habitgame-manpage ${PROJECT_SOURCE_DIR}/src/main/manpage/ManPageMain.cpp)
target_link_libraries(habitgame-manpage PRIVATE habit_program)
set(man_page ${PROJECT_BINARY_DIR}/habitgame.6)
add_custom_command(OUTPUT ${man_page} COMMAND habitgame-manpage ${man_page} DEPENDS habitgame-manpage
    COMMENT "Writing the man page habitgame.6" VERBATIM)
add_custom_target(habit_man_page ALL DEPENDS ${man_page})

configure_file(${HABIT_DIST_DIR}/${HABIT_APP_ID}.metainfo.xml.in
    ${PROJECT_BINARY_DIR}/dist/${HABIT_APP_ID}.metainfo.xml @ONLY)

install(TARGETS habitgame RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS habitgame-service LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/habitgame)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/habitgame)
install(DIRECTORY ${HABIT_DIST_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PROJECT_BINARY_DIR}/dist/${HABIT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The menu entry names the binary by its full installed path (known only at install time: --prefix), so it
# starts from the menu whether or not that bin folder is on PATH.
set(desktop_bindir ${CMAKE_INSTALL_BINDIR})
set(desktop_appdir ${CMAKE_INSTALL_DATADIR}/applications)
install(CODE "
    set(bindir \"${desktop_bindir}\")
    set(appdir \"${desktop_appdir}\")
    if(NOT IS_ABSOLUTE \"\${bindir}\")
        set(bindir \"\${CMAKE_INSTALL_PREFIX}/\${bindir}\")
    endif()
    if(NOT IS_ABSOLUTE \"\${appdir}\")
        set(appdir \"\${CMAKE_INSTALL_PREFIX}/\${appdir}\")
    endif()
    set(HABIT_EXEC \"\${bindir}/habitgame\")
    set(entry \"\$ENV{DESTDIR}\${appdir}/${HABIT_APP_ID}.desktop\")
    message(STATUS \"Installing: \${entry}\")
    configure_file(\"${HABIT_DIST_DIR}/${HABIT_APP_ID}.desktop.in\" \"\${entry}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${entry}\")
")
