/*
 * Collects items in an 80-byte line buffer and writes it out whenever the next item does not fit
 * or the line is emitted. A caller begins a line, adds items and emits it; the buffer belongs to
 * the caller, while the claim on standard output sits in the global channel. Beginning a second
 * line before the first is emitted ends the run. A failed write also ends it, after the system's
 * reason has been reported.
 */
#include "relaxbench/console/report_line.h"

#include <algorithm>
#include <cstring>

#include "relaxbench/console/bounded_text.h"
#include "platform/platform.h"
#include "relaxbench/console/runtime_env.h"

ReportChannel reportChannel;

namespace {

constexpr std::uint32_t writeFailed = 0xC0000026;
constexpr std::uint32_t recursiveOutput = 0xC0000028;

// "zelrun: " and the system's text for the error, before the diagnostic.
void reportSystemError(int errorNumber) {
    char buffer[1100];
    BoundedText line{buffer, sizeof buffer, 0};
    putString(line, "zelrun: ");
    char message[1024];
    if (platform::systemErrorText(errorNumber, message, sizeof message)) {
        putString(line, message);
    } else {
        putString(line, "FormatMessage failed for sysmem message number ");
        putDecimal(line, errorNumber);
    }
    // A failure here is dropped, since the run is already ending for an earlier one.
    int ignored = 0;
    platform::writeAll(platform::Stream::error, buffer, line.used, ignored);
}

[[noreturn]] void fail(std::uint32_t code, int errorNumber) {
    // The reason line is already part of the end.
    platform::holdOffInterruptions();
    if (errorNumber != 0) reportSystemError(errorNumber);
    issueSevereDiagnostic(code, {DiagnosticArgument::of(-1), DiagnosticArgument::of(reportChannel.name)});
}

void startOutputLine(ReportLine& line) {
    line.used = 0;
    line.atLineStart = true;
    line.previousKind = ItemKind::none;
}

// Writes the current output line with its line end and starts a new one.
void writeOutputLine(ReportLine& line) {
    // used is at most 80, so CR and LF land at worst in the two spare bytes.
    line.characters[line.used] = '\r';
    line.characters[line.used + 1] = '\n';
    int errorNumber = 0;
    if (!platform::writeAll(platform::Stream::output, line.characters, std::size_t(line.used) + 2, errorNumber))
        fail(writeFailed, errorNumber);
    if (!reportChannel.truncated) {
        // Set before the attempt, so that the cut is tried once at most.
        reportChannel.truncated = true;
        if (platform::standardOutputIsDiskFile() && !platform::truncateStandardOutput(errorNumber))
            fail(writeFailed, errorNumber);
    }
    startOutputLine(line);
}

// Does no bounds check: the caller must have made room for length bytes.
void append(ReportLine& line, const char* bytes, std::size_t length) {
    std::memcpy(line.characters + line.used, bytes, length);
    line.used += std::int32_t(length);
}

// Keeps a field whole. With 75 bytes used and a width of 12, the line is written first and the
// field opens the next one.
void addField(ReportLine& line, const char* field, std::int32_t width) {
    if (lineCapacity - line.used < width) writeOutputLine(line);
    append(line, field, std::size_t(width));
    line.atLineStart = false;
    line.previousKind = ItemKind::number;
}

}  // namespace

ReportLine beginReportLine() {
    if (!reportChannel.opened) {
        platform::prepareStandardOutput();
        reportChannel.opened = true;
        reportChannel.name = "CONOUT$";
    }
    // Still set when an earlier line was begun and neither emitted nor released.
    if (reportChannel.busy) {
        issueSevereDiagnostic(recursiveOutput, {DiagnosticArgument::of(-1), DiagnosticArgument::of("unknown")});
    }
    reportChannel.busy = true;
    ReportLine line;
    startOutputLine(line);
    return line;
}

// A blank goes before text at the start of a line or after a number, but not after other text.
// Text too long for the rest of a line that holds items moves to a new line. What exceeds a whole
// line is split: 200 bytes on a fresh line go out as 79, 79 and 42, each after a blank.
void addText(ReportLine& line, const char* text, std::size_t length) {
    const std::int32_t room = lineCapacity - line.used;
    const bool heldItem = !line.atLineStart;
    if (line.atLineStart || (line.previousKind == ItemKind::number && line.used < lineCapacity))
        append(line, " ", 1);
    if (length > std::size_t(room) && heldItem) {
        writeOutputLine(line);
        append(line, " ", 1);
    }
    while (length > 0) {
        if (line.used == lineCapacity) {
            writeOutputLine(line);
            append(line, " ", 1);
        }
        const std::size_t piece = std::min(length, std::size_t(lineCapacity - line.used));
        append(line, text, piece);
        text += piece;
        length -= piece;
    }
    line.atLineStart = false;
    line.previousKind = ItemKind::text;
}

void addInteger(ReportLine& line, std::int32_t value) {
    char field[integerFieldWidth];
    formatIntegerField(value, field);
    addField(line, field, integerFieldWidth);
}

void addReal(ReportLine& line, float value) {
    char field[realFieldWidth];
    formatRealField(value, field);
    addField(line, field, realFieldWidth);
}

void emit(ReportLine& line) {
    // A line without items still goes out, as one blank and the line end.
    if (line.used == 0) append(line, " ", 1);
    writeOutputLine(line);
    reportChannel.busy = false;
}

void finishReportChannel() { reportChannel.busy = false; }
