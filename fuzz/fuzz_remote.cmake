if(TARGET kelva21_console)
  kelva_add_fuzzer(fuzz_remote
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_remote.cpp
    LIBS kelva21_console
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_remote
    RUNS 1000)
  target_compile_definitions(fuzz_remote PRIVATE KELVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
