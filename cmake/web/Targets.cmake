# The browser's parts of the tree (included from src/CMakeLists.txt in a web build, after the engine, the
# host and the game's libraries): HTTP over fetch instead of curl, the browser's frame loop, storage and
# page, the browser host, and the page itself (habitgame.html/.js/.wasm/.data in build-web/page).

# engine/http: the fetch transport replaces the curl one under the one client; the rest of the module is shared.
get_target_property(http_sources habit_engine_http SOURCES)
list(FILTER http_sources EXCLUDE REGEX ".*/http/CurlTransport\\.cpp$")
file(GLOB fetch_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/engine/http/fetch/*.cpp)
set_property(TARGET habit_engine_http PROPERTY SOURCES ${http_sources} ${fetch_sources})

file(GLOB platform_web_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/engine/platform/web/*.cpp)
target_sources(habit_engine_platform PRIVATE ${platform_web_sources})

# host: the browser host; no xdg-open (no processes in a browser).
get_target_property(host_sources habit_host SOURCES)
list(FILTER host_sources EXCLUDE REGEX ".*/host/XdgOpen\\.cpp$")
file(GLOB host_web_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/host/web/*.cpp)
set_property(TARGET habit_host PROPERTY SOURCES ${host_sources} ${host_web_sources})

set(page_dir ${PROJECT_BINARY_DIR}/page)
set(web_dir ${PROJECT_SOURCE_DIR}/src/main/web)
file(GLOB web_main_sources CONFIGURE_DEPENDS ${web_dir}/*.cpp)
# The page's program: its own entry, and the scenes the desktop program registers too.
add_executable(habitgame ${web_main_sources} ${PROJECT_SOURCE_DIR}/src/main/ProgramScenes.cpp)
target_include_directories(habitgame PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(habitgame PRIVATE habit_menu habit_game habit_net habit_ui habit_app habit_host habit_engine)
set_target_properties(habitgame PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${page_dir} SUFFIX ".js")
# The sample service's data is served by the page's server, not shipped in the page.
target_link_options(habitgame PRIVATE
    -sALLOW_MEMORY_GROWTH=1 -sFETCH=1 -sFORCE_FILESYSTEM=1 -lidbfs.js
    -sEXPORTED_RUNTIME_METHODS=[FS,addRunDependency,removeRunDependency]
    -sEXPORTED_FUNCTIONS=[_main,_malloc,_free]
    # SDL's Web Audio back end calls these library functions (SDL itself resumes sound on the first click).
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_CURRENT_LIST_DIR}/sdl-library-funcs.json
    --pre-js ${PROJECT_SOURCE_DIR}/src/engine/platform/web/storage.pre.js
    --preload-file ${PROJECT_SOURCE_DIR}/assets@/assets
    --exclude-file ${PROJECT_SOURCE_DIR}/assets/sample-service)
set_property(TARGET habitgame APPEND PROPERTY LINK_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/engine/platform/web/storage.pre.js)
add_custom_command(TARGET habitgame POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${web_dir}/index.html ${page_dir}/index.html)
