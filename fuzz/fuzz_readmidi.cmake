if(TARGET kelva21_console)
  kelva_add_fuzzer(fuzz_readmidi
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_readmidi.cpp
    LIBS kelva21_console
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_readmidi)
  target_compile_definitions(fuzz_readmidi PRIVATE KELVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
