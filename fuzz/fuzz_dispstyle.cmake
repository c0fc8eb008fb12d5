kelva_add_fuzzer(fuzz_dispstyle
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_dispstyle.cpp
  LIBS kelva21_console
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_dispstyle
  DICT ${CMAKE_CURRENT_SOURCE_DIR}/dict/definition.dict
  RUNS 500)
