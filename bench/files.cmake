# Library files, documents and converters on the reference data.
kelva_add_benchmark(bench_files
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/files.cpp
  LIBS kelva21_console)
