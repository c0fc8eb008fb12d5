# The host program's start-up (a process of its own, offscreen) and one edit
# from the service to the bytes on a JACK port of a private JACK server.
if(TARGET kelva21_host AND TARGET kelva_test_jack)
  kelva_add_benchmark(bench_host
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/host.cpp
    LIBS kelva21_host kelva21_genericeditor_objects kelva_test_jack Qt6::Widgets)
  target_compile_definitions(bench_host PRIVATE KELVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(bench_host rx12edit kelva21_genericeditor)
endif()
