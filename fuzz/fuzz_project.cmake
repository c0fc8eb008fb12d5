if(TARGET kelva21_host)
  kelva_add_fuzzer(fuzz_project
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_project.cpp
    LIBS kelva21_host
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_project
    RUNS 1000)
endif()
