if(TARGET kelva21_console)
  kelva_add_fuzzer(fuzz_container
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_container.cpp
    LIBS kelva21_console
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_container
    RUNS 120)
  target_compile_definitions(fuzz_container PRIVATE KELVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_include_directories(fuzz_container PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
