/*
 * Appends a table of the stack to a diagnostic, one row for each frame, with the module's name and
 * the offset within it.
 */
#include "platform/platform.h"
#include "relaxbench/console/runtime_env.h"

namespace {

// Deeper stacks are cut off at this many rows.
constexpr std::size_t maximumFrames = 20;

}  // namespace

// No routine, line or source is known: the program carries no traceback
// information.
void writeTraceback(BoundedText& diagnostic, std::uintptr_t startCounter) {
    platform::StackFrame frames[maximumFrames];
    const std::size_t count = platform::walkStack(startCounter, frames, maximumFrames);
    // Without frames the heading is left out too.
    if (count == 0) return;

    putField(diagnostic, "Image", 19, true);
    putField(diagnostic, "PC", 10, true);
    putField(diagnostic, "Routine", 19, true);
    putField(diagnostic, "Line", 12, true);
    putField(diagnostic, "Source", 19, true);
    putChar(diagnostic, '\n');
    for (std::size_t i = 0; i < count; ++i) {
        // Each field and its two blanks match a heading column: 17 + 2 = 19 for the image, 8 + 2 =
        // 10 for the offset.
        putField(diagnostic, frames[i].moduleName, 17, true);
        putString(diagnostic, "  ");
        putHex(diagnostic, frames[i].moduleOffset, true, 8);
        putString(diagnostic, "  ");
        putField(diagnostic, "Unknown", 17, true);
        putString(diagnostic, "  ");
        putField(diagnostic, "Unknown", 10, false);
        putString(diagnostic, "  Unknown\n");
    }
}
