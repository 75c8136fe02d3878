# Fails if the disassembly of BINARY, built for PROCESSOR, holds any fused
# multiply-add: the sums must be rounded after every product. Bit tests
# cannot see a contraction on the benchmark's data, so this looks at the
# instructions themselves.
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${BINARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not disassemble ${BINARY}")
endif()
# Each processor's vector kernels, which must be in the listing lest the
# test pass on nothing, and its fused instructions, scalar and vector.
if(PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(kernels "NEON" "fcvtl[^\n]*\\.2d" "fcvtn[^\n]*\\.2s")
  # fmadd/fmsub/fnmadd/fnmsub, fmla/fmls with their by-element and
  # widening forms, and the scalable vector extension's fmad, fmsb, fnmla.
  set(fusedPattern "[^\n]*\t(fn?m(add|sub|la|ls|ad|sb)|fml[as]l2?)[ \t][^\n]*")
else()
  set(kernels "AVX2 and SSE2" "vcvtps2pd[^\n]*%ymm" "cvtps2pd[^\n]*%xmm")
  set(fusedPattern "[^\n]*vf(n)?m(add|sub)[^\n]*")
endif()
list(POP_FRONT kernels kernelNames)
foreach(pattern IN LISTS kernels)
  if(NOT listing MATCHES "${pattern}")
    message(FATAL_ERROR "the ${kernelNames} kernels are missing from ${BINARY}")
  endif()
endforeach()
string(REGEX MATCHALL "${fusedPattern}" fused "${listing}")
if(fused)
  list(JOIN fused "\n" lines)
  message(FATAL_ERROR "fused multiply-add instructions in ${BINARY}:\n${lines}")
endif()
