# The editor's pages: building and binding the part mixer, and a whole multi
# received with the mixer open.
if(TARGET kelva21_mainlayer_objects AND TARGET kelva21_virtualinstrument)
  kelva_add_benchmark(bench_pages
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pages.cpp
    LIBS kelva21_mainlayer_objects kelva21_console kelva21_widgets kelva21_memapi kelva21_qtkrvserver
         kelva21_utilities kelva21_virtualinstrument Qt6::Widgets)
endif()
