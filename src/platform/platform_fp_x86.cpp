// The platform layer on x86 processors, whatever the system: the
// floating-point control and status words, set directly on the x87 and SSE
// units, since <cfenv> cannot set the x87 precision. Nothing else lives here.
#include "platform.h"

#include <cstdint>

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

#if defined(__x86_64__) || defined(__SSE__)
std::uint32_t sseControlWord() {
    std::uint32_t word;
    asm volatile("stmxcsr %0" : "=m"(word));
    return word;
}

void setSseControlWord(std::uint32_t word) { asm volatile("ldmxcsr %0" : : "m"(word)); }
#else
std::uint32_t sseControlWord() { return sseControl; }
void setSseControlWord(std::uint32_t) {}
#endif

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
