// Diagnostic lines. Everything here may run inside a signal handler, so it
// uses static buffers only: no heap, no stdio, no locks.
#include <charconv>
#include <cstring>

#include "bench/driver.h"
#include "platform/platform.h"
#include "runtime_env.h"

namespace {

constexpr std::size_t textCapacity = 396;
constexpr std::size_t diagnosticCapacity = 16384;

char diagnostic[diagnosticCapacity];

// Text that no longer fits is dropped without a signal. One place is held back for the terminator
// the caller adds, so used stays below capacity: of 396 places, 395 take characters. The capacity
// must be at least 1, since that terminator is written even after an empty result.
struct Writer {
    char* out;
    std::size_t capacity;
    std::size_t used;

    void put(char c) {
        if (used + 1 < capacity) out[used++] = c;
    }
    void put(const char* text) {
        while (*text != '\0') put(*text++);
    }
    void put(long value, int base) {
        char digits[24];
        // Hexadecimal goes through unsigned long, so a negative value shows its two's complement
        // bits, not a minus sign. std::to_chars adds no terminator, hence the loop up to end.ptr.
        const auto end = base == 16 ? std::to_chars(digits, digits + sizeof digits, static_cast<unsigned long>(value), 16)
                                    : std::to_chars(digits, digits + sizeof digits, value, 10);
        for (const char* d = digits; d != end.ptr; ++d) put(*d);
    }
};

// The template with its %d, %i, %ld, %lx and %s conversions filled in order.
void formatTemplate(const char* pattern, std::initializer_list<DiagnosticArgument> arguments, Writer& text) {
    // Without arguments the pattern is copied as it stands, so a "%%" keeps both signs; with
    // arguments it becomes one.
    if (arguments.size() == 0) return text.put(pattern);
    const DiagnosticArgument* next = arguments.begin();
    for (const char* c = pattern; *c != '\0'; ++c) {
        if (*c != '%') {
            text.put(*c);
            continue;
        }
        if (c[1] == 'l') ++c;
        const char conversion = *++c;
        if (conversion == '%') {
            text.put('%');
            continue;
        }
        // A lone % at the end stops here, before the loop's increment would step past the
        // terminator.
        if (conversion == '\0') break;
        // Once the arguments run out, further conversions print nothing, but the text around them
        // still appears.
        if (next == arguments.end()) continue;
        const DiagnosticArgument& argument = *next++;
        // An argument of the wrong kind prints nothing yet is used up, so later ones keep their
        // places.
        if (conversion == 's')
            text.put(argument.isText ? argument.text : "");
        else if (!argument.isText)
            text.put(argument.integer, conversion == 'x' ? 16 : 10);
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
    Writer text{textBuffer, textCapacity, 0};
    const char* pattern = messageTemplate(code);
    formatTemplate(pattern != nullptr ? pattern : "Message not found\n", arguments, text);
    textBuffer[text.used] = '\0';

    Writer out{line, capacity, 0};
    out.put(headOf(code));
    out.put(" (");
    out.put(long(messageNumberOf(code)), 10);
    out.put("): ");
    out.put(textBuffer);
    line[out.used] = '\0';
    return out.used;
}

void issueDiagnostic(conditionCode code, std::initializer_list<DiagnosticArgument> arguments) {
    std::memset(diagnostic, 0, sizeof diagnostic);
    const std::size_t length = formatDiagnosticLine(code, arguments, diagnostic, sizeof diagnostic);
    int ignored = 0;
    platform::writeAll(platform::Stream::error, diagnostic, length, ignored);
    // The line is written first, because a severe condition ends the run here.
    if (severityOf(code) == 3) endRun(code);
}
