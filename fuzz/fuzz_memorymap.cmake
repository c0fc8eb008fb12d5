if(TARGET kelva21_console)
  kelva_add_fuzzer(fuzz_memorymap
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_memorymap.cpp
    LIBS kelva21_console
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_memorymap
    DICT ${CMAKE_CURRENT_SOURCE_DIR}/dict/definition.dict
    RUNS 300)
  target_compile_definitions(fuzz_memorymap PRIVATE KELVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
