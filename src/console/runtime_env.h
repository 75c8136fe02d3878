// The run's environment outside the benchmark's own logic: run-time
// conditions, their diagnostics on standard error and the ends they cause.
#pragma once

#include <cstdint>
#include <initializer_list>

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

// Reports the condition on standard error; a severe one ends the run with
// the code as exit status and does not return.
void issueDiagnostic(conditionCode code, std::initializer_list<DiagnosticArgument> arguments = {});

// The catalog's template for a code, or nullptr when it has none.
const char* messageTemplate(conditionCode code);

// Builds "head (number): text" into line; returns its length.
std::size_t formatDiagnosticLine(conditionCode code, std::initializer_list<DiagnosticArgument> arguments,
                                 char* line, std::size_t capacity);
