# The setup dialog opened from the running editor: the component connected on
# the GUI thread with its real port-settle pauses, the dialogs add-on loaded
# from a bundle, the time from the command to the dialog's first paint.
if(TARGET kelva21_editor_dialogs_addon AND TARGET kelva21_genericeditor_objects)
  kelva_add_benchmark(bench_setup
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/setup.cpp
    LIBS kelva21_genericeditor_objects Qt6::Widgets)
  add_dependencies(bench_setup kelva21_editor_dialogs_addon)
  target_compile_definitions(bench_setup PRIVATE
    DIALOGS_ADDON_MODULE="$<TARGET_FILE:kelva21_editor_dialogs_addon>")
endif()
