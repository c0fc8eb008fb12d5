# A user bank received and transmitted through the session object over the
# virtual instrument's simulated wire: elapsed time against the wire's own.
if(TARGET kelva21_virtualinstrument)
  kelva_add_benchmark(bench_wire
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wire.cpp
    LIBS kelva21_console kelva21_virtualinstrument)
endif()
