// The platform layer on processors other than x86: the floating-point
// environment through <cfenv>, round to nearest with no traps. Nothing else
// lives here.
#include <cfenv>

#include "platform/platform.h"

namespace platform {

// feholdexcept clears the flags and puts the unit into non-stop mode.
void initialiseFloatingPoint() {
    std::fesetround(FE_TONEAREST);
    std::fenv_t previous;
    std::feholdexcept(&previous);
}

void clearFloatingPointFlags() { std::feclearexcept(FE_ALL_EXCEPT); }

void maskFloatingPointExceptions() {
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
    std::fenv_t previous;
    std::feholdexcept(&previous);
    std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
}

}  // namespace platform
