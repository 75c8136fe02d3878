#include <cstddef>
#include <cstring>

#include "relaxbench/bench/driver.h"

namespace {

constexpr char prompt[] = "Quorvan Pause - Enter command<CR> or <CR> to continue.\n";
constexpr std::size_t replyCapacity = 1024;

// Standard input as lines, however the reads divide them: bytes read past
// the end of one reply are the start of the next.
struct ReplyReader {
    char pending[replyCapacity];
    std::size_t pendingCount;
    bool ended;  // end of input or a failed read
};

ReplyReader input;

// Tops up the pending bytes with one read; false once input has ended.
bool readMore(ReplyReader& reader) {
    if (reader.ended) return false;
    const long count = platform::readStandardInput(reader.pending + reader.pendingCount,
                                                   sizeof reader.pending - reader.pendingCount);
    if (count <= 0) {
        reader.ended = true;
        return false;
    }
    reader.pendingCount += std::size_t(count);
    return true;
}

void dropPending(ReplyReader& reader, std::size_t count) {
    reader.pendingCount -= count;
    std::memmove(reader.pending, reader.pending + count, reader.pendingCount);
}

// Length of the pending bytes up to and including the first LF; 0 when
// they hold none.
std::size_t lineLength(const ReplyReader& reader) {
    const void* end = std::memchr(reader.pending, '\n', reader.pendingCount);
    return end == nullptr ? 0 : std::size_t(static_cast<const char*>(end) - reader.pending) + 1;
}

// Reads and drops the rest of an over-long line up to and including its LF,
// so that it is never run as a command of its own.
void dropRestOfLine(ReplyReader& reader) {
    for (;;) {
        if (const std::size_t length = lineLength(reader); length > 0) return dropPending(reader, length);
        reader.pendingCount = 0;
        if (!readMore(reader)) return;
    }
}

// The next reply: the bytes up to and including the next LF, at most
// replyCapacity of them (a longer line loses its tail), or what is left
// when input ends. 0 when nothing is left.
std::size_t nextReply(ReplyReader& reader, char (&reply)[replyCapacity]) {
    std::size_t length = lineLength(reader);
    while (length == 0 && reader.pendingCount < replyCapacity && readMore(reader)) length = lineLength(reader);
    if (length == 0) length = reader.pendingCount;
    std::memcpy(reply, reader.pending, length);
    dropPending(reader, length);
    if (length == replyCapacity && reply[length - 1] != '\n') dropRestOfLine(reader);
    return length;
}

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

void closingPause() {
    char reply[replyCapacity];
    for (;;) {
        int ignored = 0;
        platform::writeAll(platform::Stream::output, prompt, sizeof prompt - 1, ignored);
        const std::size_t length = nextReply(input, reply);
        // End of input counts as an empty reply.
        if (length == 0 || isLineEnd(reply[0])) return;
        platform::runCommand(reply, length);
    }
}
