# Received dump processing: bytes of bulk data the engine takes in a second.
if(TARGET kelva21_virtualinstrument)
  kelva_add_benchmark(bench_bulk
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bulk.cpp
    LIBS kelva21_console kelva21_virtualinstrument)
endif()
