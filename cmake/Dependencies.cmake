# Every outside library comes from Debian packages (scripts/install-deps); the web build's from
# scripts/web-deps.
if(EMSCRIPTEN)
    include(${CMAKE_CURRENT_LIST_DIR}/web/Dependencies.cmake)
    return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_IMAGE REQUIRED IMPORTED_TARGET SDL2_image)
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf>=2.0.18)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# habit_opened_at_run_time(NAME PKG_TARGET): NAME compiles against PKG_TARGET's headers (and flags) but does
# not link it, for a library the engine opens itself when it is first needed (engine/base/RuntimeLibrary).
function(habit_opened_at_run_time name package)
    add_library(${name} INTERFACE IMPORTED GLOBAL)
    foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_OPTIONS)
        get_target_property(value ${package} ${property})
        if(value)
            set_property(TARGET ${name} PROPERTY ${property} "${value}")
        endif()
    endforeach()
endfunction()
# SDL_mixer opens when an audio device opens (engine/audio/MixerLibrary), so runs without sound never load
# it and its decoders; libcurl with the first request (engine/http/CurlLibrary) and SDL_ttf with the first
# font (engine/render/TtfLibrary), so the window's first frame, the splash, never waits for them and the
# libraries below them. Tests that call one directly link its PkgConfig target themselves.
habit_opened_at_run_time(habit_sdl2_mixer_opened PkgConfig::SDL2_MIXER)
habit_opened_at_run_time(habit_curl_opened PkgConfig::CURL)
habit_opened_at_run_time(habit_sdl2_ttf_opened PkgConfig::SDL2_TTF)
find_package(pugixml REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
if(HABITGAME_TESTS)
    find_package(GTest REQUIRED)
    # Tests build picture files of any size (zlib-compressed PNG rows).
    find_package(ZLIB REQUIRED)
    find_package(JNI COMPONENTS JVM)
    find_package(Java COMPONENTS Development)
endif()
if(HABITGAME_BENCH)
    find_package(benchmark REQUIRED)
endif()
