# habit_library(NAME DIRS... [LIBS ...] [EXCLUDE regex]): a static library of every .cpp in the listed folders
# (not recursive), so adding a file to a folder needs no CMake edit; files matching EXCLUDE stay out.
function(habit_library name)
    cmake_parse_arguments(ARG "" "EXCLUDE" "DIRS;LIBS" ${ARGN})
    set(sources)
    foreach(dir ${ARG_DIRS})
        file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    if(ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
    endif()
    if(NOT sources)
        set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# habit_register_folder(FOLDER TARGET): names TARGET as the library of FOLDER, as the layer table of
# docs/architecture.md names folders (engine/scene, app, host/jni, tools/sample-service; engine/* for the whole
# engine), so habit_folder_library can link a folder by that name.
function(habit_register_folder folder target)
    set_property(GLOBAL PROPERTY HABIT_FOLDER_LIBRARY_${folder} ${target})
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
    habit_register_folder(engine/${name} habit_engine_${name})
endfunction()

# habit_folder_library(FOLDER [TARGET name] [USES folder...] [PRIVATE_USES folder...] [LIBS ...]
#                      [EXCLUDE regex]): the static library of every .cpp in src/FOLDER, named TARGET or
# habit_<FOLDER with _ for />, linked to the libraries of the folders it uses, each named as the layer table
# names it (`engine/*` is the whole engine). USES are linked PUBLIC; PRIVATE_USES reach only this library's
# own files (their headers are not on the include path of what links it). A folder is declared after every
# folder it uses, so the declarations read bottom-up; the layers ctest holds both lists to the table and to
# the folder's includes.
function(habit_folder_library folder)
    cmake_parse_arguments(ARG "" "TARGET;EXCLUDE" "USES;PRIVATE_USES;LIBS" ${ARGN})
    set(name ${ARG_TARGET})
    if(NOT name)
        string(REPLACE "/" "_" name "habit_${folder}")
    endif()
    foreach(scope USES PRIVATE_USES)
        set(${scope}_targets)
        foreach(used ${ARG_${scope}})
            get_property(target GLOBAL PROPERTY HABIT_FOLDER_LIBRARY_${used})
            if(NOT target)
                message(FATAL_ERROR "habit_folder_library(${folder}): no library of ${used} is declared yet")
            endif()
            list(APPEND ${scope}_targets ${target})
        endforeach()
    endforeach()
    habit_library(${name} DIRS ${PROJECT_SOURCE_DIR}/src/${folder} LIBS ${USES_targets} ${ARG_LIBS}
        EXCLUDE "${ARG_EXCLUDE}")
    if(PRIVATE_USES_targets)
        target_link_libraries(${name} PRIVATE ${PRIVATE_USES_targets})
    endif()
    habit_register_folder(${folder} ${name})
endfunction()
