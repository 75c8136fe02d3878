# Installs the build in BUILD_DIR under PREFIX as a user would, and fails
# unless relaxbench-mpi(1) lands in share/man/man1 and, where GROFF is
# given, renders without a warning and shows what needs escaping as typed.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${errors}")
endif()
set(page "${PREFIX}/share/man/man1/relaxbench-mpi.1")
if(NOT EXISTS "${page}")
  message(FATAL_ERROR "cmake --install put no ${page}")
endif()
if(NOT GROFF)
  return()
endif()
execute_process(COMMAND "${GROFF}" -man -Tascii -ww -z "${page}" ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "${page} does not render cleanly:\n${warnings}")
endif()
# Plain text, without the overstrikes of bold and underlined letters.
execute_process(COMMAND "${GROFF}" -man -Tascii -P-cbou "${page}" OUTPUT_VARIABLE text RESULT_VARIABLE status)
foreach(shown IN ITEMS "relaxbench-mpi - " "--memory SIZE|PERCENT%" "-h, --help"
                       "mpirun -np $(nproc) --bind-to core relaxbench-mpi --memory 75%" "relaxbench ${VERSION}")
  string(FIND "${text}" "${shown}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${page} rendered lacks '${shown}':\n${text}")
  endif()
endforeach()
