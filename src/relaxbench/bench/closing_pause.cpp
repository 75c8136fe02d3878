#include <algorithm>
#include <cstddef>
#include <cstring>

#include "relaxbench/bench/driver.h"

namespace {

constexpr char prompt[] = "Quorvan Pause - Enter command<CR> or <CR> to continue.\n";
constexpr std::size_t replyCapacity = 1024;

// Standard input as lines, however the reads divide them: bytes read past
// the end of one reply are the start of the next.
struct ReplyReader {
    // Whole lines, then at most one begun line. A line that a command made
    // the pause finish (finishBegunLine) may come after the bytes of one
    // read, hence the room for two.
    char pending[2 * replyCapacity];
    std::size_t pendingCount;
    bool ended;  // end of input or a failed read
};

ReplyReader input;

// One read of at most capacity bytes; 0 once input has ended.
std::size_t readInput(ReplyReader& reader, char* bytes, std::size_t capacity) {
    if (reader.ended) return 0;
    const long count = platform::readStandardInput(bytes, capacity);
    if (count <= 0) {
        reader.ended = true;
        return 0;
    }
    return std::size_t(count);
}

// Tops up the pending bytes with one read of at most capacity bytes; false
// once input has ended.
bool readMore(ReplyReader& reader, std::size_t capacity) {
    const std::size_t count = readInput(reader, reader.pending + reader.pendingCount, capacity);
    reader.pendingCount += count;
    return count > 0;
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
        if (!readMore(reader, replyCapacity)) return;
    }
}

// The next reply: the bytes up to and including the next LF, at most
// replyCapacity of them (a longer line loses its tail), or what is left
// when input ends. 0 when nothing is left.
std::size_t nextReply(ReplyReader& reader, char (&reply)[replyCapacity]) {
    std::size_t length = lineLength(reader);
    while (length == 0 && reader.pendingCount < replyCapacity &&
           readMore(reader, replyCapacity - reader.pendingCount))
        length = lineLength(reader);
    const std::size_t taken = length > 0 ? length : reader.pendingCount;
    const std::size_t kept = std::min(taken, replyCapacity);
    std::memcpy(reply, reader.pending, kept);
    dropPending(reader, taken);
    if (length == 0 && kept == replyCapacity) dropRestOfLine(reader);
    return kept;
}

// Before a command runs, the line the pause has begun (the reads ended in
// its middle) is read to its end, a byte at a time so that nothing past it
// is taken. A command that reads standard input then starts at a line
// boundary: it can never take the tail of a line whose head the pause
// holds, and so leave that head to run on its own or joined to a later
// line. Of an over-long line only what its reply keeps and its LF are kept.
void finishBegunLine(ReplyReader& reader) {
    std::size_t begun = 0;
    while (begun < reader.pendingCount && reader.pending[reader.pendingCount - begun - 1] != '\n') ++begun;
    for (char byte = 0; begun > 0 && byte != '\n' && readInput(reader, &byte, 1) == 1;) {
        if (begun >= replyCapacity && byte != '\n') continue;
        reader.pending[reader.pendingCount++] = byte;
        ++begun;
    }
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
        finishBegunLine(input);
        platform::runCommand(reply, length);
    }
}
