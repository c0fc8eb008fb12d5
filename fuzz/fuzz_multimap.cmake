if(TARGET kelva21_console)
  kelva_add_fuzzer(fuzz_multimap
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_multimap.cpp
    LIBS kelva21_console
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_multimap
    DICT ${CMAKE_CURRENT_SOURCE_DIR}/dict/definition.dict
    RUNS 300)
  target_compile_definitions(fuzz_multimap PRIVATE KELVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
