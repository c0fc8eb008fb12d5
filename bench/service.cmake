# Start-up of the parameter memory service and one edit through it.
kelva_add_benchmark(bench_service
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/service.cpp
  LIBS kelva21_console)
