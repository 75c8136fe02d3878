// Report lines on standard output: text, integer and real items laid out in
// fixed fields, at most 80 characters a line, each line written with CR LF
// in one write the moment it is complete.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/number_fields.h"

inline constexpr std::int32_t lineCapacity = 80;

// The process-wide connection to standard output.
struct ReportChannel {
    bool opened;
    bool busy;
    bool truncated;  // a disk file is cut off once, after the first line
    const char* name;
};

extern ReportChannel reportChannel;

enum class ItemKind { none, text, number };

struct ReportLine {
    char characters[lineCapacity + 2];  // room for the CR LF
    std::int32_t used;
    bool atLineStart;
    ItemKind previousKind;
};

// Begins a report line, opening the channel on first use.
ReportLine beginReportLine();
void addText(ReportLine& line, const char* text, std::size_t length);
void addInteger(ReportLine& line, std::int32_t value);
void addReal(ReportLine& line, float value);
void emit(ReportLine& line);

// Releases the channel at the end of the run; standard output stays open.
void finishReportChannel();
