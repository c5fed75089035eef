# The browser's parts of the tree (included from src/CMakeLists.txt in a web build, after the engine, the
# host and the game's libraries): HTTP over fetch instead of curl, the browser's frame loop, storage and
# page, the browser host, and the page itself (index.html and its content-named files in <build>/page).

# engine/http: the fetch transport replaces the curl one under the one client; the rest of the module is shared.
get_target_property(http_sources habit_engine_http SOURCES)
list(FILTER http_sources EXCLUDE REGEX ".*/http/Curl[A-Za-z]*\\.cpp$")
file(GLOB fetch_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/engine/http/fetch/*.cpp)
set_property(TARGET habit_engine_http PROPERTY SOURCES ${http_sources} ${fetch_sources})

file(GLOB platform_web_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/engine/platform/web/*.cpp)
target_sources(habit_engine_platform PRIVATE ${platform_web_sources})

# host: the browser host; no xdg-open (no processes in a browser).
get_target_property(host_sources habit_host SOURCES)
list(FILTER host_sources EXCLUDE REGEX ".*/host/XdgOpen\\.cpp$")
file(GLOB host_web_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/host/web/*.cpp)
set_property(TARGET habit_host PROPERTY SOURCES ${host_sources} ${host_web_sources})

set(program_dir ${PROJECT_BINARY_DIR}/program)
set(page_dir ${PROJECT_BINARY_DIR}/page)
set(web_dir ${PROJECT_SOURCE_DIR}/src/main/web)
file(GLOB web_main_sources CONFIGURE_DEPENDS ${web_dir}/*.cpp)
# The page's program: its own entry, and the scenes and the autoplay player the desktop program has too.
add_executable(habitgame ${web_main_sources} ${PROJECT_SOURCE_DIR}/src/main/ProgramScenes.cpp
    ${PROJECT_SOURCE_DIR}/src/main/Autoplay.cpp ${PROJECT_SOURCE_DIR}/src/main/ProgramInput.cpp)
target_include_directories(habitgame PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(habitgame PRIVATE habit_menu habit_game habit_net habit_ui habit_app habit_host habit_engine)
set_target_properties(habitgame PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${program_dir} SUFFIX ".js")
# The game's files come in data packages of their own (the page target below); their loaders create the
# files through these runtime functions.
# The heap starts at what a round of play reaches (about 50 MB), so no frame waits while the browser grows
# and copies it (the pages are only taken as they are first written).
target_link_options(habitgame PRIVATE
    -sINITIAL_MEMORY=64MB -sALLOW_MEMORY_GROWTH=1 -sFETCH=1 -sFORCE_FILESYSTEM=1 -lidbfs.js
    -sEXPORTED_RUNTIME_METHODS=[FS,addRunDependency,removeRunDependency,FS_createPath,FS_createDataFile]
    -sEXPORTED_FUNCTIONS=[_main,_malloc,_free]
    # SDL's Web Audio back end calls these library functions (SDL itself resumes sound on the first click).
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_CURRENT_LIST_DIR}/sdl-library-funcs.json
    # SHELL: keeps each --pre-js with its file (CMake drops repeated options otherwise).
    "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/src/engine/platform/web/storage.pre.js"
    "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/src/engine/platform/web/pictures.pre.js"
    "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/src/engine/platform/web/sounds.pre.js")
set_property(TARGET habitgame APPEND PROPERTY LINK_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/engine/platform/web/storage.pre.js
    ${PROJECT_SOURCE_DIR}/src/engine/platform/web/pictures.pre.js
    ${PROJECT_SOURCE_DIR}/src/engine/platform/web/sounds.pre.js)

# The page, ready to deploy (cmake/web/finish_page.py): content-named files, two data packages, the
# manifest, icons and the offline cache's worker. The start package holds what the splash needs (the
# browser loop holds the splash until the rest is in); everything else of assets/ goes in the rest.
set(HABITGAME_WEB_START_FILES splash.jpg lumiq.mp3 lumiq_en.mp3 config/service.json)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(EMSCRIPTEN_FILE_PACKAGER file_packager.py
    HINTS ${EMSCRIPTEN_ROOT_PATH}/tools /usr/share/emscripten/tools REQUIRED)
add_custom_target(page ALL
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/finish_page.py --program ${program_dir}
        --assets ${PROJECT_SOURCE_DIR}/assets --web ${web_dir} --icons ${PROJECT_SOURCE_DIR}/assets/web
        --packager ${EMSCRIPTEN_FILE_PACKAGER} --out ${page_dir} --start ${HABITGAME_WEB_START_FILES}
    DEPENDS habitgame COMMENT "Putting the page together in ${page_dir}" VERBATIM)
