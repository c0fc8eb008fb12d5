kelva_add_fuzzer(fuzz_inifile
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_inifile.cpp
  LIBS kelva21_console
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_inifile
  DICT ${CMAKE_CURRENT_SOURCE_DIR}/dict/definition.dict)
