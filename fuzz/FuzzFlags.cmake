# A fuzzing build: clang only; every library is instrumented for coverage and built with ASan + UBSan that
# stop at the first finding. The fuzz targets themselves link libFuzzer (fuzz/CMakeLists.txt).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "HABITGAME_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
    -fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/ubsan-ignorelist.txt
    # RapidJSON 1.1 predates C++20 comparison rewriting; its iterators trip this warning in every reader.
    -Wno-ambiguous-reversed-operator)
add_link_options(-fsanitize=address,undefined)
