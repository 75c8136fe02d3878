// Diagnostic lines. Everything here may run inside a signal handler, so it
// uses static buffers only: no heap, no stdio, no locks.
#include <atomic>
#include <cstring>

#include "relaxbench/bench/driver.h"
#include "relaxbench/console/bounded_text.h"
#include "platform/platform.h"
#include "relaxbench/console/runtime_env.h"

namespace {

constexpr std::size_t textCapacity = 396;
constexpr std::size_t diagnosticCapacity = 16384;

char diagnostic[diagnosticCapacity];

// Set by the first diagnostic and never cleared: the first end of the run
// is the only one, with its own line and status.
std::atomic<bool> issuing{false};
static_assert(std::atomic<bool>::is_always_lock_free);

bool errorStreamChosen = false;

// The template with its %d, %i, %ld, %lx and %s conversions filled in order.
void formatTemplate(const char* pattern, std::initializer_list<DiagnosticArgument> arguments, BoundedText& text) {
    if (arguments.size() == 0) return putString(text, pattern);
    const DiagnosticArgument* next = arguments.begin();
    for (const char* c = pattern; *c != '\0'; ++c) {
        if (*c != '%') {
            putChar(text, *c);
            continue;
        }
        if (c[1] == 'l') ++c;
        const char conversion = *++c;
        if (conversion == '%') {
            putChar(text, '%');
            continue;
        }
        if (conversion == '\0') break;
        if (next == arguments.end()) continue;
        const DiagnosticArgument& argument = *next++;
        if (conversion == 's')
            putString(text, argument.isText ? argument.text : "");
        else if (argument.isText)
            continue;
        else if (conversion == 'x')
            putHex(text, static_cast<unsigned long>(argument.integer), false, 1);
        else
            putDecimal(text, argument.integer);
    }
}

const char* headOf(conditionCode code) {
    static const char* const heads[] = {"zelrun", "zelrun: info", "zelrun: error", "zelrun: severe"};
    return heads[severityOf(code)];
}

}  // namespace

std::size_t formatDiagnosticLine(conditionCode code, std::initializer_list<DiagnosticArgument> arguments,
                                 char* line, std::size_t capacity) {
    char textBuffer[textCapacity];
    BoundedText text{textBuffer, textCapacity, 0};
    const char* pattern = messageTemplate(code);
    formatTemplate(pattern != nullptr ? pattern : "Message not found\n", arguments, text);
    textBuffer[text.used] = '\0';

    BoundedText out{line, capacity, 0};
    putString(out, headOf(code));
    putString(out, " (");
    putDecimal(out, messageNumberOf(code));
    putString(out, "): ");
    putString(out, textBuffer);
    line[out.used] = '\0';
    return out.used;
}

namespace {

// startCounter: where the traceback of a severe condition starts.
void issue(conditionCode code, std::initializer_list<DiagnosticArgument> arguments, std::uintptr_t startCounter) {
    const bool severe = severityOf(code) == 3;
    platform::holdOffInterruptions();
    if (issuing.exchange(true)) {
        // Another end is under way: let it finish, unless it is this very
        // thread's and faulted inside its own diagnostic.
        platform::awaitEndUnderWay();
        if (severe) endRun(code);
        return;
    }
    const RuntimeSettings& settings = runtimeSettings();
    std::memset(diagnostic, 0, sizeof diagnostic);
    if (!errorStreamChosen) {
        errorStreamChosen = true;
        if (settings.errorStreamFile != nullptr) platform::redirectErrorStream(settings.errorStreamFile);
    }
    BoundedText text{diagnostic, sizeof diagnostic, formatDiagnosticLine(code, arguments, diagnostic, sizeof diagnostic)};
    if (severe && !settings.disableStackTrace) writeTraceback(text, startCounter);

    if (settings.diagnosticLogFile != nullptr) platform::appendToFile(settings.diagnosticLogFile, diagnostic, text.used);
    if (!settings.disableDiagnosticDisplay) {
        int ignored = 0;  // a failed write to standard error is not reported
        platform::writeAll(platform::Stream::error, diagnostic, text.used, ignored);
    }
    if (severe) endRun(code);
}

std::uintptr_t returnAddress(void* address) { return reinterpret_cast<std::uintptr_t>(address); }

}  // namespace

// A fault is traced from its instruction, any other condition from where it
// was issued.
void issueDiagnostic(conditionCode code, std::initializer_list<DiagnosticArgument> arguments,
                     const platform::ProcessorFault* fault) {
    issue(code, arguments, fault != nullptr ? fault->programCounter : returnAddress(__builtin_return_address(0)));
}

void issueSevereDiagnostic(conditionCode code, std::initializer_list<DiagnosticArgument> arguments) {
    issue(code, arguments, returnAddress(__builtin_return_address(0)));
    endRun(code);  // issue returns only for a code of lower severity
}
