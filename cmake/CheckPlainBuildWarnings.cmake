# Run as a test:
#   cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<empty folder> -DGENERATOR=<generator>
#         -DCXX=<C++ compiler> -DCC=<C compiler> -P CheckPlainBuildWarnings.cmake
# Configures the tree as a user or a packager does (a Release build, every
# other option at its default) and fails when a compile command of it turns
# a warning into an error: a warning that a newer compiler adds must never
# stop such a build. The warnings themselves stay on, so they are still seen.
foreach(var SOURCE_DIR WORK_DIR GENERATOR CXX CC)
  if(NOT ${var})
    message(FATAL_ERROR "CheckPlainBuildWarnings.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR}
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The plain Release configuration failed:\n${out}")
endif()

file(READ ${WORK_DIR}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
if(count EQUAL 0)
  message(FATAL_ERROR "The plain Release configuration wrote no compile commands")
endif()
set(with_warnings 0)
set(offending "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON command GET "${commands}" ${i} command)
  string(JSON file GET "${commands}" ${i} file)
  if(command MATCHES "(^| )-Wall( |$)")
    math(EXPR with_warnings "${with_warnings} + 1")
  endif()
  if(command MATCHES "(^| )-Werror([= ]|$)")
    string(APPEND offending "  ${file}\n")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})

if(offending)
  message(FATAL_ERROR "A plain Release build turns warnings into errors in:\n${offending}")
endif()
if(with_warnings EQUAL 0)
  message(FATAL_ERROR "A plain Release build shows no warnings at all (no -Wall in ${count} compile commands)")
endif()
message(STATUS "${count} compile commands, ${with_warnings} with the project's warnings, none with -Werror")
