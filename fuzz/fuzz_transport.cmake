if(TARGET kelva21_transport)
  kelva_add_fuzzer(fuzz_transport
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_transport.cpp
    LIBS kelva21_transport
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_transport)
endif()
