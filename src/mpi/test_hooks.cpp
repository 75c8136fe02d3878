/*
 * Turns environment variables into faults that tests ask for. testKernels and testHooks are
 * collective: rank 0 parses and judges the text, packs the result with a validity flag into an int
 * array and broadcasts it, so that all ranks reach the same decision. The text itself stays on
 * rank 0. The remaining functions act on those hooks, or read the calling process's own
 * environment without any communication.
 */
#include "mpi/test_hooks.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "mpi/setup/escaped_text.h"
#include "platform/platform.h"

namespace {

constexpr const char* testThreadLevelVariable = "RELAXBENCH_MPI_TEST_THREAD_LEVEL";
// "2": the timed repetition after which a bit flips.
constexpr const char* testFlipVariable = "RELAXBENCH_MPI_TEST_FLIP";
// "RANK:SWEEP" or "RANK:verify".
constexpr const char* testStallVariable = "RELAXBENCH_MPI_TEST_STALL";

// The whole text must be the number: "3x", " 3", "+3" and an empty text all fail, as does a value
// too large for the type.
bool wholeNumber(std::string_view text, auto& value) {
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && end == text.data() + text.size();
}

const char* valueOf(const char* variable) {
    const char* value = platform::environmentValue(variable);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Zero is refused rather than taken as "none", since 0 already stands for an unset variable: "2"
// passes, "0" and "2x" do not.
void readFlip(TestHooks& hooks) {
    const char* flip = valueOf(testFlipVariable);
    if (flip == nullptr) return;
    hooks.valid = wholeNumber(flip, hooks.flipRepetition) && hooks.flipRepetition > 0;
    hooks.text = flip;
}

void readStall(TestHooks& hooks, int ranks) {
    const char* stall = valueOf(testStallVariable);
    if (stall == nullptr) return;
    const std::string_view text = stall;
    const std::size_t colon = text.find(':');
    const std::string_view when = colon != std::string_view::npos ? text.substr(colon + 1) : "";
    hooks.stallVerifying = when == "verify";
    // Starting from hooks.valid keeps an earlier refusal of the flip. With 4 ranks "1:3" passes,
    // while "4:3" and "1:1" fail. A refused value may leave its fields half filled, so valid has
    // to be checked before they are used.
    hooks.valid = hooks.valid && colon != std::string_view::npos &&
                  wholeNumber(text.substr(0, colon), hooks.stallRank) && hooks.stallRank >= 0 &&
                  hooks.stallRank < ranks &&
                  (hooks.stallVerifying || (wholeNumber(when, hooks.stallSweep) && hooks.stallSweep > 1));
    if (!hooks.valid && hooks.text.empty()) hooks.text = text;
}

}  // namespace

bool testKernels(const Ranks& r, OfferedKernels& offered, std::string& text) {
    const char* value = r.rank == 0 ? platform::environmentValue(testKernelsVariable) : nullptr;
    text = value != nullptr ? value : "";
    // Unset or empty leaves the rank at r.count, one past the last, which no rank matches.
    int fields[3] = {1, r.count, 0};
    if (!text.empty()) {
        fields[0] = parseOfferedKernels(text, offered) && offered.rank < r.count ? 1 : 0;
        fields[1] = offered.rank;
        fields[2] = int(offered.kernels);
    }
    MPI_Request request = MPI_REQUEST_NULL;
    MPI_Ibcast(fields, 3, MPI_INT, 0, r.comm, &request);
    awaitBeforeSweeps(request, r, r.rank == 0 ? Awaited::wordTaken : Awaited::wordFrom, 0);
    offered = {fields[1], KernelSet(fields[2])};
    return fields[0] == 1;
}

TestHooks testHooks(const Ranks& r) {
    TestHooks hooks{true, "", 0, -1, 0, false};
    if (r.rank == 0) {
        readFlip(hooks);
        readStall(hooks, r.count);
    }
    // The order here must match the unpacking below.
    int fields[5] = {hooks.valid ? 1 : 0, hooks.flipRepetition, hooks.stallRank, hooks.stallSweep,
                     hooks.stallVerifying ? 1 : 0};
    MPI_Request request = MPI_REQUEST_NULL;
    MPI_Ibcast(fields, 5, MPI_INT, 0, r.comm, &request);
    awaitBeforeSweeps(request, r, r.rank == 0 ? Awaited::wordTaken : Awaited::wordFrom, 0);
    hooks.valid = fields[0] == 1;
    hooks.flipRepetition = fields[1];
    hooks.stallRank = fields[2];
    hooks.stallSweep = fields[3];
    hooks.stallVerifying = fields[4] == 1;
    return hooks;
}

std::string testHooksRefusal(const TestHooks& hooks) {
    return std::string(testFlipVariable) + " wants a repetition and " + testStallVariable +
           " RANK:SWEEP or RANK:verify, not '" +
           escapedText(hooks.text) + "'";
}

void stallWhileVerifyingIfAsked(const TestHooks& hooks, int rank) {
    if (!hooks.stallVerifying || rank != hooks.stallRank) return;
    char line[96];
    const int length =
        std::snprintf(line, sizeof line, "relaxbench-mpi: test: rank %d stalls while rank 0 verifies\n", rank);
    int ignored = 0;
    if (length > 0) platform::writeAll(platform::Stream::error, line, std::size_t(length), ignored);
    // Yields so that ranks sharing this processor can go on; the loop has no exit.
    for (;;) platform::yieldProcessor();
}

void flipOneBit(const GridBlock& b, const RankShare& share) {
    const RowPlace p = placeOfRow(b, share.rows.first);
    float& value = b.solution[blockOffset(b, 2, p.j, p.k)];
    // Goes through the integer pattern to change the value by the least step: 1.0f (0x3F800000)
    // becomes 0x3F800001. A second flip would restore it.
    value = std::bit_cast<float>(std::bit_cast<std::uint32_t>(value) ^ 1u);
}

int testedThreadLevel(int provided) {
    const char* value = platform::environmentValue(testThreadLevelVariable);
    if (value == nullptr) return provided;
    const std::string level = value;
    const int asked = level == "single" ? MPI_THREAD_SINGLE : level == "funneled" ? MPI_THREAD_FUNNELED : provided;
    // Can only lower the level, as MPI orders its thread constants by rising support; an unknown
    // name changes nothing.
    return asked < provided ? asked : provided;
}

// Any text that is not empty asks for it, even "0".
bool progressAtOnce() {
    const char* value = platform::environmentValue("RELAXBENCH_MPI_TEST_PROGRESS");
    return value != nullptr && *value != '\0';
}
