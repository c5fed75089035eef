# The outside libraries of the web build: static WebAssembly libraries built by scripts/web-deps from
# Debian's source packages into HABITGAME_WEB_DEPS. They take the names the desktop build gets from
# pkg-config, so the engine's CMake is the same for both; libcurl is not used in the browser (HTTP goes
# through the browser's fetch), and the threads of the desktop are not needed.
set(HABITGAME_WEB_DEPS "${PROJECT_SOURCE_DIR}/build/web/deps/prefix" CACHE PATH "scripts/web-deps' prefix")
set(web_lib "${HABITGAME_WEB_DEPS}/lib")
set(web_include "${HABITGAME_WEB_DEPS}/include")
if(NOT EXISTS "${web_lib}/libSDL2.a")
    message(FATAL_ERROR "No web libraries in ${HABITGAME_WEB_DEPS}: run scripts/web-deps first")
endif()

function(habit_web_library name)
    cmake_parse_arguments(ARG "" "" "INCLUDES;LIBS" ${ARGN})
    add_library(${name} INTERFACE IMPORTED GLOBAL)
    set(files)
    foreach(lib ${ARG_LIBS})
        list(APPEND files "${web_lib}/${lib}")
    endforeach()
    set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ARG_INCLUDES}"
        INTERFACE_LINK_LIBRARIES "${files}")
endfunction()

habit_web_library(PkgConfig::SDL2 INCLUDES "${web_include}/SDL2;${web_include}" LIBS libSDL2.a)
habit_web_library(PkgConfig::SDL2_IMAGE INCLUDES "${web_include}/SDL2"
    LIBS libSDL2_image.a libpng16.a libjpeg.a libz.a libSDL2.a)
habit_web_library(PkgConfig::SDL2_TTF INCLUDES "${web_include}/SDL2" LIBS libSDL2_ttf.a libfreetype.a libSDL2.a)
habit_web_library(PkgConfig::SDL2_MIXER INCLUDES "${web_include}/SDL2" LIBS libSDL2_mixer.a libSDL2.a)
# The desktop opens the mixer when a device opens and SDL_ttf with the first font; the browser build links
# them in.
add_library(habit_sdl2_mixer_opened INTERFACE IMPORTED GLOBAL)
set_property(TARGET habit_sdl2_mixer_opened PROPERTY INTERFACE_LINK_LIBRARIES PkgConfig::SDL2_MIXER)
add_library(habit_sdl2_ttf_opened INTERFACE IMPORTED GLOBAL)
set_property(TARGET habit_sdl2_ttf_opened PROPERTY INTERFACE_LINK_LIBRARIES PkgConfig::SDL2_TTF)
habit_web_library(pugixml::pugixml INCLUDES "${web_include}" LIBS libpugixml.a)
# zlib (built for SDL_image's PNG reader), also the settings store's CRC-32.
habit_web_library(ZLIB::ZLIB INCLUDES "${web_include}" LIBS libz.a)
# Stand-ins, so the modules' link lists need no second form: the browser has no curl, one thread.
add_library(habit_curl_opened INTERFACE IMPORTED GLOBAL)
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
# RapidJSON is header-only; scripts/web-deps copies Debian's headers into the prefix.
set(RAPIDJSON_INCLUDE_DIR "${web_include}")
# RapidJSON 1.1 compares its member iterators with member operators that take a different-const argument;
# C++20's reversed candidates make clang call every such comparison ambiguous, though the choice is unique.
add_compile_options(-Wno-ambiguous-reversed-operator)
