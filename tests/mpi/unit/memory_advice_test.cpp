// What the cache warning offers for the memory: the smallest preset of at
// least four times the caches of the fullest host (its share there), and
// --memory 50% always.
#include <gtest/gtest.h>

#include <string>

#include "mpi/outcome/memory_advice.h"

namespace {

TEST(MemoryAdvice, TheSmallestPresetFourTimesTheCachesAndAlwaysMemory) {
    struct Case {
        std::int64_t cache;
        std::int32_t ranksThere, ranks;
        const char* preset;  // with its times, or "" for none
    };
    const std::string memory = "--memory 50% (half of every host's available memory)";
    for (const Case c : {Case{512 << 10, 1, 1, "--preset l3 (7.0 times these caches) or "},
                         Case{32 << 20, 1, 1, "--preset dram (7.0 times these caches) or "},
                         Case{32 << 20, 2, 4, "--preset huge (54.7 times these caches) or "},
                         Case{256 << 20, 8, 8, "--preset huge (13.7 times these caches) or "},
                         Case{1LL << 30, 1, 1, ""}}) {
        const std::string advice = memoryAdvice(c.cache, c.ranksThere, c.ranks);
        const std::string expected =
            "for the memory, run a grid several times the caches, whose sweeps stream from memory: " +
            std::string(c.preset) + memory + (*c.preset == '\0' ? "; no preset is 4 times these caches" : "");
        EXPECT_EQ(advice, expected) << c.cache << " bytes, " << c.ranksThere << " of " << c.ranks << " ranks";
    }
}

}  // namespace
