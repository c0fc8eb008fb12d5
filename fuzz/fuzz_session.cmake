if(TARGET kelva21_console AND TARGET kelva21_genericeditor_objects AND TARGET kelva21_host)
  kelva_add_fuzzer(fuzz_session
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_session.cpp
    LIBS kelva21_genericeditor_objects kelva21_host kelva21_console kelva21_memapi kelva21_qtkrvserver
         kelva21_utilities Qt6::Widgets
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_session
    RUNS 300)
  target_compile_definitions(fuzz_session PRIVATE KELVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
