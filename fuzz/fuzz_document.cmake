if(TARGET kelva21_console)
  kelva_add_fuzzer(fuzz_document
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_document.cpp
    LIBS kelva21_console
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_document
    RUNS 200)
  target_compile_definitions(fuzz_document PRIVATE KELVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
