// The run's environment outside the benchmark's own logic: run-time
// conditions, their diagnostics on standard error and the ends they cause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "relaxbench/console/bounded_text.h"
#include "platform/platform.h"

// A condition: severity in bits 31-30 (0 success, 1 info, 2 error,
// 3 severe), message number in bits 15-0.
using conditionCode = std::uint32_t;

constexpr std::uint32_t severityOf(conditionCode code) { return code >> 30; }
constexpr std::int16_t messageNumberOf(conditionCode code) { return std::int16_t(code & 0xFFFFu); }

// One value for a conversion of a message template: an integer or a text.
struct DiagnosticArgument {
    bool isText;
    long integer;
    const char* text;

    static constexpr DiagnosticArgument of(long value) { return {false, value, nullptr}; }
    static constexpr DiagnosticArgument of(const char* value) { return {true, 0, value}; }
};

// Reports the condition on standard error, and in the log file when one is
// named; a severe one adds a traceback (from the faulting instruction when
// a fault is given), ends the run with the code as exit status and does not
// return.
void issueDiagnostic(conditionCode code, std::initializer_list<DiagnosticArgument> arguments = {},
                     const platform::ProcessorFault* fault = nullptr);

// The same for a severe condition that is not a fault. Being declared not to
// return, it is never reached by a tail call, so the frame that issued the
// condition stays on the stack and heads the traceback.
[[noreturn]] void issueSevereDiagnostic(conditionCode code, std::initializer_list<DiagnosticArgument> arguments = {});

// The catalog's template for a code, or nullptr when it has none.
const char* messageTemplate(conditionCode code);

// Builds "head (number): text" into line; returns its length.
std::size_t formatDiagnosticLine(conditionCode code, std::initializer_list<DiagnosticArgument> arguments,
                                 char* line, std::size_t capacity);

// Appends the traceback table of the calling thread's stack, from the
// frame of startCounter (see platform::walkStack).
void writeTraceback(BoundedText& diagnostic, std::uintptr_t startCounter);

// Whether the environment variable is set: not empty, and either beginning
// with t, T, y or Y, or decimal digits of a nonzero value.
bool envFlagSet(const char* name);

// The variables that steer the diagnostics and the divider check.
struct RuntimeSettings {
    bool runFlawedDivider;          // QRV_RUN_FLAWED_PENTIUM
    bool disableStackTrace;         // QRV_DISABLE_STACK_TRACE
    bool disableDiagnosticDisplay;  // QRV_DISABLE_DIAGNOSTIC_DISPLAY
    bool ignoreExceptions;          // QRV_IGNORE_EXCEPTIONS
    const char* diagnosticLogFile;  // QRV_DIAGNOSTIC_LOG_FILE; nullptr when missing
    const char* errorStreamFile;    // QRVT0; nullptr when missing
};

// Read from the environment on the first call, which start-up makes.
const RuntimeSettings& runtimeSettings();

// Console events and processor faults from here on, and the floating-point
// exception masks. Acts on the first call only.
void initialiseRuntime();

// Ends the run when the divider is flawed, unless QRV_RUN_FLAWED_PENTIUM is
// set; returns otherwise.
void checkDivider();
// The same test with other operands.
void checkDividerWith(double dividend, double divisor);

// Ends the run for control-C, control-BREAK and window-CLOSE; false for any
// other event.
bool onConsoleEvent(platform::ConsoleEvent event);

// Issues the fault's severe diagnostic; returns, leaving the fault to the
// platform, only when QRV_IGNORE_EXCEPTIONS is set.
void reportProcessorFault(const platform::ProcessorFault& fault);
