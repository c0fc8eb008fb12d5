# Run as a test: cmake -DMODEL_DIR=<console/model> -P CheckModelIncludes.cmake
# The memory map model stands below the parameter memory service: the service
# includes the model, never the reverse, so no model file may include a
# service header. Fails and names every offending line.
file(GLOB model_files ${MODEL_DIR}/*.h ${MODEL_DIR}/*.cpp)
set(offending "")
foreach(f ${model_files})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]([./]*|console/)service/")
  foreach(l ${lines})
    string(APPEND offending "${f}: ${l}\n")
  endforeach()
endforeach()
if(offending)
  message(FATAL_ERROR "The model includes service headers:\n${offending}")
endif()
if(NOT model_files)
  message(FATAL_ERROR "No model sources found under ${MODEL_DIR}")
endif()
