if(TARGET kelva21_console)
  kelva_add_fuzzer(fuzz_pluginboard
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_pluginboard.cpp
    LIBS kelva21_console
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_pluginboard
    DICT ${CMAKE_CURRENT_SOURCE_DIR}/dict/definition.dict
    RUNS 500)
  target_compile_definitions(fuzz_pluginboard PRIVATE KELVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
