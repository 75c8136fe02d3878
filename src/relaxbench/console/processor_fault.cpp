/*
 * Turns a processor fault into the severe condition for its kind and issues it with the fault
 * attached, or leaves it alone when the settings say so.
 */
#include "relaxbench/console/runtime_env.h"

namespace {

using platform::FaultKind;

struct FaultCondition {
    FaultKind kind;
    conditionCode code;
};

constexpr FaultCondition faultConditions[] = {
    {FaultKind::accessViolation, 0xC000009D},
    {FaultKind::misalignment, 0xC000009E},
    {FaultKind::breakpoint, 0xC000009F},
    {FaultKind::singleStep, 0xC00000A0},
    {FaultKind::arrayBounds, 0xC00000A1},
    {FaultKind::integerDivideByZero, 0xC00000A4},
    {FaultKind::integerOverflow, 0xC00000A5},
    {FaultKind::privilegedInstruction, 0xC00000A6},
    {FaultKind::inPageError, 0xC00000A7},
    {FaultKind::illegalInstruction, 0xC00000A8},
    {FaultKind::noncontinuable, 0xC00000A9},
    {FaultKind::stackOverflow, 0xC00000AA},
    {FaultKind::invalidDisposition, 0xC00000AB},
};

constexpr conditionCode otherFault = 0xC00000AC;

}  // namespace

void reportProcessorFault(const platform::ProcessorFault& fault) {
    if (runtimeSettings().ignoreExceptions) return;
    // Each code in the table has severity 3, so the first match ends the run and nothing after the
    // loop is reached.
    for (const FaultCondition& condition : faultConditions)
        if (condition.kind == fault.kind) issueDiagnostic(condition.code, {}, &fault);
    // The template prints this value twice, in hexadecimal and in decimal: 0x94 appears as 0x94
    // (148).
    const long code = long(fault.platformCode & 0xFFFFu);
    issueDiagnostic(otherFault, {DiagnosticArgument::of(code), DiagnosticArgument::of(code)}, &fault);
}
