# Opening a part detail window and the common detail window.
if(TARGET kelva21_commondetail_objects AND TARGET kelva21_partdetail_objects)
  kelva_add_benchmark(bench_detailpages
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/detailpages.cpp
    LIBS kelva21_commondetail_objects kelva21_partdetail_objects kelva21_console Qt6::Widgets)
endif()
