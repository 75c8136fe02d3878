# Fails if two of LIBRARY's instruction-set objects (relax_<isa>) define
# the same external function. Inline functions are emitted as weak copies in
# every object that uses them, and the linker keeps one for all callers:
# a copy built for AVX2 could then run on a CPU without it.
execute_process(COMMAND ${NM} -A -g --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(objects "")
set(seen "")
foreach(line IN LISTS lines)
  # archive:member: [address] type symbol; code is T, W or i (weak objects,
  # V, such as the typeinfo a sanitizer adds, hold no instructions).
  if(NOT line MATCHES "[:\\[](relax_[a-z0-9]+)\\.[^: ]*(\\])?: *([0-9a-fA-F]+ +)?[TWi] +(.+)$")
    continue()
  endif()
  set(object "${CMAKE_MATCH_1}")
  set(symbol "${CMAKE_MATCH_4}")
  if(object STREQUAL "relax_kernel")
    continue()
  endif()
  list(APPEND objects "${object}")
  string(MAKE_C_IDENTIFIER "${symbol}" key)
  if(DEFINED owner_${key} AND NOT owner_${key} STREQUAL object)
    message(FATAL_ERROR "${symbol} is defined in both ${owner_${key}} and ${object}")
  endif()
  set(owner_${key} "${object}")
endforeach()
list(REMOVE_DUPLICATES objects)
list(LENGTH objects count)
if(count LESS 2)
  message(FATAL_ERROR "fewer than two instruction-set objects found in ${LIBRARY}: ${objects}")
endif()
message(STATUS "instruction-set objects, no symbol shared: ${objects}")
