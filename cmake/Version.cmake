# The program's version in one place: the number of project(VERSION) and the git commit of the tree, in the
# generated header engine/base/BuildVersion.h, which only src/engine/base/Version.cpp includes; everything
# else asks engine::programVersion() / engine::programCommit() (engine/base/Version.hpp).
# The commit is read at every build (a new commit needs no new configure).
set(HABIT_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
add_custom_target(habit_build_version
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DHABIT_VERSION=${PROJECT_VERSION}
        -DOUTPUT=${HABIT_GENERATED_DIR}/engine/base/BuildVersion.h -P ${CMAKE_CURRENT_LIST_DIR}/WriteBuildVersion.cmake
    BYPRODUCTS ${HABIT_GENERATED_DIR}/engine/base/BuildVersion.h
    VERBATIM)

# habit_use_build_version(TARGET): TARGET's own files may include "engine/base/BuildVersion.h".
function(habit_use_build_version target)
    add_dependencies(${target} habit_build_version)
    target_include_directories(${target} PRIVATE ${HABIT_GENERATED_DIR})
endfunction()
