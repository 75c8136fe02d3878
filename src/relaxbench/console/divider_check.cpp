#include "relaxbench/console/runtime_env.h"

namespace {
constexpr conditionCode dividerFlawed = 0xC00000C9;
}

void checkDividerWith(double dividend, double divisor) {
    // Read through volatile so that the compiler cannot fold the test away.
    volatile double x = dividend;
    volatile double y = divisor;
    const double q = x / y;
    const double p = q * y;
    const volatile double r = (0.0 - p) + x;
    if (r == 0.0) return;
    if (runtimeSettings().runFlawedDivider) return;
    issueSevereDiagnostic(dividerFlawed);
}

// A flawed divider leaves a remainder for these operands; a sound one none.
void checkDivider() { checkDividerWith(4195835.0, 3145727.0); }
