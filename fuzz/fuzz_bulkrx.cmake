if(TARGET kelva21_console)
  kelva_add_fuzzer(fuzz_bulkrx
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_bulkrx.cpp
    LIBS kelva21_console
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_bulkrx)
  target_compile_definitions(fuzz_bulkrx PRIVATE KELVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
