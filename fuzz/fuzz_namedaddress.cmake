if(TARGET kelva21_console)
  kelva_add_fuzzer(fuzz_namedaddress
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_namedaddress.cpp
    LIBS kelva21_console
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_namedaddress)
endif()
