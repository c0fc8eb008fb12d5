if(TARGET kelva21_console)
  kelva_add_fuzzer(fuzz_clipboard
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_clipboard.cpp
    LIBS kelva21_console Qt6::Gui
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_clipboard
    RUNS 1000)
  target_compile_definitions(fuzz_clipboard PRIVATE KELVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
