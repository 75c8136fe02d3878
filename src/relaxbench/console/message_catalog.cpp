/*
 * Maps a condition code to the printf-style text of its message by a front-to-back search of one
 * constant table. The texts are string literals, so a returned pointer stays valid for the whole
 * run. Arguments given with a code must match its template in order and kind: 0xC0000026 takes an
 * integer, then a text.
 */
#include "relaxbench/console/runtime_env.h"

namespace {

struct CatalogEntry {
    conditionCode code;
    const char* text;
};

// Every template ends with CR LF.
constexpr CatalogEntry messageCatalog[] = {
    {0x800000C8, "program aborting due to %s event\r\n"},
    {0xC00000C9, "Intel Pentium fdiv flaw detected, please update the processor\r\n"},
    {0xC0000026, "error during write, unit %d, file %s\r\n"},
    {0xC0000028, "recursive I/O operation, unit %d, file %s\r\n"},
    {0xC0000029, "insufficient virtual memory\r\n"},
    {0xC000009D, "Program Exception - access violation\r\n"},
    {0xC000009E, "Program Exception - datatype misalignment\r\n"},
    {0xC000009F, "Program Exception - breakpoint\r\n"},
    {0xC00000A0, "Program Exception - single step\r\n"},
    {0xC00000A1, "Program Exception - array bounds exceeded\r\n"},
    {0xC00000A4, "Program Exception - integer divide by zero\r\n"},
    {0xC00000A5, "Program Exception - integer overflow\r\n"},
    {0xC00000A6, "Program Exception - privileged instruction\r\n"},
    {0xC00000A7, "Program Exception - in page error\r\n"},
    {0xC00000A8, "Program Exception - illegal instruction\r\n"},
    {0xC00000A9, "Program Exception - noncontinuable exception\r\n"},
    {0xC00000AA, "Program Exception - stack overflow\r\n"},
    {0xC00000AB, "Program Exception - invalid disposition\r\n"},
    {0xC00000AC, "Program Exception - exception code = 0x%lx (%ld)\r\n"},
};

}  // namespace

// The whole code is compared, severity bits included: message number 201 is found as 0xC00000C9,
// not as 0xC9 alone.
const char* messageTemplate(conditionCode code) {
    for (const CatalogEntry& entry : messageCatalog)
        if (entry.code == code) return entry.text;
    // Callers must be ready for a code without an entry.
    return nullptr;
}
