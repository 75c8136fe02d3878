#include <cstddef>

#include "driver.h"

namespace {

constexpr char prompt[] = "Quorvan Pause - Enter command<CR> or <CR> to continue.\n";
constexpr std::size_t replyCapacity = 1024;

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Reads and drops the rest of an over-long line, so that it is never run as
// a command of its own.
void discardRestOfLine() {
    char rest[replyCapacity];
    for (;;) {
        const long count = platform::readStandardInput(rest, sizeof rest);
        if (count <= 0 || rest[count - 1] == '\n') return;
    }
}

}  // namespace

void closingPause() {
    char reply[replyCapacity];
    for (;;) {
        int ignored = 0;
        platform::writeAll(platform::Stream::output, prompt, sizeof prompt - 1, ignored);
        const long count = platform::readStandardInput(reply, sizeof reply);
        // End of input or a failed read counts as an empty reply.
        if (count <= 0 || isLineEnd(reply[0])) return;
        if (std::size_t(count) == replyCapacity && reply[count - 1] != '\n') discardRestOfLine();
        platform::runCommand(reply, std::size_t(count));
    }
}
