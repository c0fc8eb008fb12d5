if(TARGET kelva21_console)
  kelva_add_fuzzer(fuzz_presetbank
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_presetbank.cpp
    LIBS kelva21_console
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_presetbank
    RUNS 200)
  target_compile_definitions(fuzz_presetbank PRIVATE KELVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
