# habit_library(NAME DIRS... [LIBS ...]): a static library of every .cpp in the listed folders
# (not recursive), so adding a file to a folder needs no CMake edit.
function(habit_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
    set(sources)
    foreach(dir ${ARG_DIRS})
        file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    if(NOT sources)
        set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# habit_engine_module(NAME [MODULES lower...] [LIBS ...]): habit_engine_NAME, the static library of every .cpp
# in src/engine/NAME, linked (PUBLIC) to the engine modules below it whose headers its files include. The
# layer table of docs/architecture.md says which those may be; the layers ctest holds this list to it.
function(habit_engine_module name)
    cmake_parse_arguments(ARG "" "" "MODULES;LIBS" ${ARGN})
    set(modules)
    foreach(module ${ARG_MODULES})
        list(APPEND modules habit_engine_${module})
    endforeach()
    habit_library(habit_engine_${name} DIRS ${PROJECT_SOURCE_DIR}/src/engine/${name} LIBS ${modules} ${ARG_LIBS})
endfunction()
