kelva_add_fuzzer(fuzz_blockmap
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_blockmap.cpp
  LIBS kelva21_console
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_blockmap
  DICT ${CMAKE_CURRENT_SOURCE_DIR}/dict/definition.dict)
