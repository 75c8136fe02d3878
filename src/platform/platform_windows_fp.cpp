// The platform layer on Windows: the floating-point control and status words
// of the x87 and SSE units, set directly, since the C library's controls
// cannot set the x87 precision on x64. Nothing else lives here.
#include <cstdint>

#include "platform.h"

#if !defined(__i386__) && !defined(__x86_64__)
#error "the Windows build sets the x87 and SSE units of x86 processors"
#endif

namespace platform {
namespace {

// 53-bit precision, round to nearest, all six exceptions masked.
constexpr std::uint16_t x87Control = 0x027F;
constexpr std::uint16_t x87IeeeMasks = 0x003D;  // all but the denormal mask
// All six exceptions masked, round to nearest, flush-to-zero and
// denormals-are-zero off, flags clear.
constexpr std::uint32_t sseControl = 0x1F80;
constexpr std::uint32_t sseIeeeMasks = 0x1E80;
constexpr std::uint32_t sseFlags = 0x003F;

std::uint16_t x87ControlWord() {
    std::uint16_t word;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

void setX87ControlWord(std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

std::uint32_t sseControlWord() {
    std::uint32_t word;
    asm volatile("stmxcsr %0" : "=m"(word));
    return word;
}

void setSseControlWord(std::uint32_t word) { asm volatile("ldmxcsr %0" : : "m"(word)); }

}  // namespace

void initialiseFloatingPoint() {
    asm volatile("fnclex");
    setX87ControlWord(x87Control);
    setSseControlWord(sseControl);
}

void clearFloatingPointFlags() {
    asm volatile("fnclex");
    setSseControlWord(sseControlWord() & ~sseFlags);
}

void maskFloatingPointExceptions() {
    setX87ControlWord(x87ControlWord() | x87IeeeMasks);
    setSseControlWord(sseControlWord() | sseIeeeMasks);
}

}  // namespace platform
