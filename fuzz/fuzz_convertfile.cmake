if(TARGET kelva21_console)
  kelva_add_fuzzer(fuzz_convertfile
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_convertfile.cpp
    LIBS kelva21_console
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_convertfile
    RUNS 300)
  target_include_directories(fuzz_convertfile PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
