# The multi and a user bank received through the transfer dialogs over the
# virtual instrument's simulated wire: elapsed time against the wire's own.
if(TARGET kelva21_virtualinstrument AND TARGET kelva21_editor_dialogs_objects)
  kelva_add_benchmark(bench_dialogs
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dialogs.cpp
    LIBS kelva21_editor_dialogs_objects kelva21_console kelva21_virtualinstrument Qt6::Widgets)
endif()
