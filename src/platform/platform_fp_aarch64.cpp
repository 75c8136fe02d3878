// The platform layer on 64-bit Arm processors, whatever the system: the
// floating-point control and status registers (FPCR, FPSR), set directly so
// that every field is known, not only those <cfenv> names. Nothing else
// lives here.
#include "platform.h"

#include <cstdint>

namespace platform {
namespace {

// Every FPCR field at its IEEE default: round to nearest, flush-to-zero and
// default-NaN off, every trap disabled.
constexpr std::uint64_t ieeeControl = 0;
// Trap enables of invalid, zero divide, overflow, underflow and inexact;
// the input-denormal one (bit 15) is not among them.
constexpr std::uint64_t ieeeTrapEnables = 0x1F00;
// The cumulative exception flags, input denormal (bit 7) included.
constexpr std::uint64_t cumulativeFlags = 0x009F;

std::uint64_t controlRegister() {
    std::uint64_t value;
    asm volatile("mrs %0, fpcr" : "=r"(value));
    return value;
}

void setControlRegister(std::uint64_t value) { asm volatile("msr fpcr, %0" : : "r"(value)); }

std::uint64_t statusRegister() {
    std::uint64_t value;
    asm volatile("mrs %0, fpsr" : "=r"(value));
    return value;
}

void setStatusRegister(std::uint64_t value) { asm volatile("msr fpsr, %0" : : "r"(value)); }

}  // namespace

// Double precision is the unit's own: there is no precision to set. The
// status register holds nothing but flags, so it starts empty.
void initialiseFloatingPoint() {
    setControlRegister(ieeeControl);
    setStatusRegister(0);
}

void clearFloatingPointFlags() { setStatusRegister(statusRegister() & ~cumulativeFlags); }

void maskFloatingPointExceptions() { setControlRegister(controlRegister() & ~ieeeTrapEnables); }

}  // namespace platform
