# cmake -DSOURCE_DIR=... -DOUTPUT=... -DHABIT_VERSION=... -P WriteBuildVersion.cmake
# Writes the version header: the number of project(VERSION) and the git commit of SOURCE_DIR ("unknown" outside
# a git checkout). configure_file leaves the file untouched while neither changes, so nothing rebuilds.
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
    OUTPUT_VARIABLE HABIT_COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
if(failed OR NOT HABIT_COMMIT MATCHES "^[0-9a-f]+$")
    set(HABIT_COMMIT unknown)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildVersion.h.in "${OUTPUT}" @ONLY)
