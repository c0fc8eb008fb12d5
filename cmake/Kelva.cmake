# Helpers shared by every target of the project.

# Warnings for our own code.
function(kelva_warnings tgt)
  target_compile_options(${tgt} PRIVATE -Wall -Wextra)
  if(KELVA_WERROR)
    target_compile_options(${tgt} PRIVATE -Werror)
  endif()
  # Errors even where other warnings are not: a lock annotation that does not
  # hold is a fault, not a style matter.
  if(KELVA_THREAD_SAFETY AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${tgt} PRIVATE -Wthread-safety -Werror=thread-safety)
  endif()
endfunction()

# Symbols are hidden unless the code marks them with its library's export
# macro (<library>_global.h): a library shows only what other libraries and
# the tests use, and its inner names cannot clash with another's.
function(kelva_hide_symbols tgt)
  set_target_properties(${tgt} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# A shared library or module says at link time which libraries bring each
# symbol it names (-Wl,--no-undefined): one that names a symbol none of its
# libraries bring fails the build, not a user's start. Where clang links a
# sanitizer or libFuzzer runtime into programs only, the libraries name the
# runtime's symbols without bringing them, so the check is left to the other
# builds (GCC links its sanitizer runtimes into shared libraries too).
function(kelva_no_undefined tgt)
  set_property(GLOBAL APPEND PROPERTY KELVA_LOADABLE_TARGETS ${tgt})
  if(NOT KELVA_FUZZ AND (NOT KELVA_SANITIZERS OR CMAKE_CXX_COMPILER_ID STREQUAL "GNU"))
    target_link_options(${tgt} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# A shared library of the project: lib/kelva21/lib<name>.so, finding its
# siblings through RUNPATH $ORIGIN.
#   kelva_add_library(kelva21_utilities SOURCES a.cpp b.cpp LIBS Qt6::Core)
function(kelva_add_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} SHARED ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${L_LIBS} PUBLIC ${L_PUBLIC_LIBS})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${KELVA_LIB_DIR}
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN")
  kelva_hide_symbols(${name})
  install(TARGETS ${name} LIBRARY DESTINATION ${KELVA_INSTALL_LIB_DIR})
  kelva_warnings(${name})
  kelva_no_undefined(${name})
endfunction()

# A run-time loaded module inside the bundle (the component or an add-on).
#   kelva_add_bundle_module(name SUBDIR Linux|PlugIns SOURCES ... LIBS ...)
function(kelva_add_bundle_module name)
  cmake_parse_arguments(M "" "SUBDIR;KIND" "SOURCES;LIBS" ${ARGN})
  if(NOT M_KIND)
    set(M_KIND MODULE)
  endif()
  add_library(${name} ${M_KIND} ${M_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${M_LIBS})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${KELVA_BUNDLE_DIR}/Contents/${M_SUBDIR}
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN/../../..")
  kelva_hide_symbols(${name})
  install(TARGETS ${name} LIBRARY DESTINATION ${KELVA_INSTALL_BUNDLE_DIR}/Contents/${M_SUBDIR})
  kelva_warnings(${name})
  kelva_no_undefined(${name})
endfunction()

# A program in bin/.
function(kelva_add_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${KELVA_BIN_DIR}
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN/../lib/kelva21")
  install(TARGETS ${name} RUNTIME DESTINATION ${KELVA_INSTALL_BIN_DIR})
  kelva_warnings(${name})
endfunction()

# What every test program's own sources are compiled with.
function(kelva_test_compile_setup tgt)
  target_include_directories(${tgt} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${tgt} PRIVATE
    KELVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KELVA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    KELVA_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
  target_link_libraries(${tgt} PRIVATE GTest::gtest Qt6::Core Qt6::Gui Qt6::Widgets Threads::Threads)
  # -pthread everywhere, whether a library brings it or not: it defines
  # _REENTRANT, and one precompiled header serves only code compiled alike.
  target_compile_options(${tgt} PRIVATE -pthread)
  kelva_warnings(${tgt})
  if(KELVA_QUICK_TESTS)
    # The test code itself unoptimised: it compiles in half the time, and the
    # libraries under test keep the build's optimisation.
    target_compile_options(${tgt} PRIVATE -O0)
  endif()
  if(KELVA_FUZZ)
    # No fuzzer runs a test program: its own code needs no coverage for one
    # (which costs a sixth of its compile time).
    target_compile_options(${tgt} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
endfunction()

# The precompiled header the test programs share (KELVA_QUICK_TESTS or
# KELVA_TEST_PCH): built once, by a program of its own compiled exactly as a
# test program is.
function(kelva_test_pch)
  if(TARGET kelva_test_pch)
    return()
  endif()
  add_executable(kelva_test_pch ${PROJECT_SOURCE_DIR}/tests/support/TestPch.cpp)
  kelva_test_compile_setup(kelva_test_pch)
  target_precompile_headers(kelva_test_pch PRIVATE
    <gtest/gtest.h>
    <QApplication> <QByteArray> <QDir> <QFile> <QList> <QString> <QTemporaryDir> <QThread> <QTimer> <QWidget>
    <atomic> <functional> <memory> <mutex> <thread> <vector>)
  set_target_properties(kelva_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

# moc runs only for the test programs that declare a Qt class (each such
# source includes its own .moc): for the others it would find nothing, and
# its empty output would still be compiled with the precompiled header.
function(kelva_test_automoc tgt)
  foreach(src ${ARGN})
    get_filename_component(path ${src} ABSOLUTE)
    file(STRINGS ${path} decl REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
    if(decl)
      return()
    endif()
  endforeach()
  set_target_properties(${tgt} PROPERTIES AUTOMOC OFF)
endfunction()

# A GoogleTest executable, one per test source file group.
#   kelva_add_test(test_circularbuffer SOURCES test_CircularBuffer.cpp
#                  LIBS kelva21_utilities APP none|core|gui)
# APP chooses what the shared test main creates before the tests run:
# nothing, a QCoreApplication or a QApplication (offscreen).
function(kelva_add_test name)
  cmake_parse_arguments(T "" "APP;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_APP)
    set(T_APP none)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # The shared main is compiled once per kind of application, not per test.
  set(main_lib kelva_testmain_${T_APP})
  if(NOT TARGET ${main_lib})
    add_library(${main_lib} STATIC ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
    target_link_libraries(${main_lib} PUBLIC GTest::gtest GTest::gmock Qt6::Core Qt6::Gui Qt6::Widgets Threads::Threads)
    if(T_APP STREQUAL "gui")
      target_compile_definitions(${main_lib} PRIVATE KELVA_TEST_APP=2)
    elseif(T_APP STREQUAL "core")
      target_compile_definitions(${main_lib} PRIVATE KELVA_TEST_APP=1)
    else()
      target_compile_definitions(${main_lib} PRIVATE KELVA_TEST_APP=0)
    endif()
    kelva_warnings(${main_lib})
  endif()
  add_executable(${name} ${T_SOURCES})
  kelva_test_compile_setup(${name})
  kelva_test_automoc(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${main_lib})
  if(KELVA_QUICK_TESTS OR KELVA_TEST_PCH)
    kelva_test_pch()
    target_precompile_headers(${name} REUSE_FROM kelva_test_pch)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # The test programs that start JACK test servers (support/JackServer.h)
  # take turns in a run, so that none of them spends its time waiting for
  # another's server; the time they may still wait for the machine's JACK
  # test lock (another run's server: five minutes and a start) is added.
  set(turns)
  if("kelva_test_jack" IN_LIST T_LIBS)
    set(turns RESOURCE_LOCK kelva-jack-test-server)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} + 330")
  endif()
  if(KELVA_TEST_DISCOVERY STREQUAL "PROGRAM")
    # The whole program as one test: its cases run one after another in one
    # process, which starts (loads its libraries, maps the sanitizers'
    # memory) once rather than once per case. It has the time of one case
    # and five minutes more; only failing cases are shown.
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} + 300")
    set_tests_properties(${name} PROPERTIES
      TIMEOUT ${T_TIMEOUT}
      ${turns}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE ${KELVA_TEST_DISCOVERY}
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      TIMEOUT ${T_TIMEOUT}
      ${turns}
      # The shared main gives every test process a home of its own.
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# A fuzz target: LLVMFuzzerTestOneInput in SOURCES. With KELVA_FUZZ (clang)
# it is a libFuzzer program; otherwise it is linked with a small driver that
# replays the corpus and a bounded number of mutations of it, run as a test.
# DICT names a libFuzzer dictionary the fuzz scripts give its libFuzzer runs.
#   kelva_add_fuzzer(fuzz_inifile SOURCES fuzz_inifile.cpp LIBS kelva21_console CORPUS dir [DICT file])
function(kelva_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;RUNS;DICT" "SOURCES;LIBS" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 3000)
  endif()
  if(KELVA_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    # One driver, compiled once, for every target.
    if(NOT TARGET kelva_fuzz_driver)
      add_library(kelva_fuzz_driver STATIC ${PROJECT_SOURCE_DIR}/fuzz/StandaloneFuzzDriver.cpp)
      target_link_libraries(kelva_fuzz_driver PUBLIC Qt6::Core)
      kelva_warnings(kelva_fuzz_driver)
    endif()
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE kelva_fuzz_driver)
    add_test(NAME ${name} COMMAND ${name} -runs=${F_RUNS} ${F_CORPUS})
    # A home of its own, so that two targets run side by side never meet.
    set(home ${CMAKE_BINARY_DIR}/test-home/${name})
    file(MAKE_DIRECTORY ${home})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;HOME=${home}")
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${F_LIBS} Qt6::Core)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz
    KELVA_FUZZ_CORPUS "${F_CORPUS}" KELVA_FUZZ_RUNS "${F_RUNS}" KELVA_FUZZ_DICT "${F_DICT}")
  set_property(GLOBAL APPEND PROPERTY KELVA_FUZZ_TARGETS ${name})
  kelva_warnings(${name})
endfunction()

# A Google Benchmark program in bench/ (never a test).
function(kelva_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Qt6::Core Threads::Threads)
  target_compile_definitions(${name} PRIVATE KELVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KELVA_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  kelva_warnings(${name})
endfunction()
