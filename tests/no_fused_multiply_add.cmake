# Fails if the disassembly of BINARY holds any fused multiply-add: the sums
# must be rounded after every product. Bit tests cannot see a contraction on
# the benchmark's data, so this looks at the instructions themselves.
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${BINARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not disassemble ${BINARY}")
endif()
# Guards against a vacuous pass: the vector kernels must be in the listing.
if(NOT listing MATCHES "vcvtps2pd[^\n]*%ymm" OR NOT listing MATCHES "cvtps2pd[^\n]*%xmm")
  message(FATAL_ERROR "the AVX2 and SSE2 kernels are missing from ${BINARY}")
endif()
string(REGEX MATCHALL "[^\n]*vf(n)?m(add|sub)[^\n]*" fused "${listing}")
if(fused)
  list(JOIN fused "\n" lines)
  message(FATAL_ERROR "fused multiply-add instructions in ${BINARY}:\n${lines}")
endif()
