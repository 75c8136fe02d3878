// The halo's runs of rows cut into messages of a bounded size.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mpi/exchange/halo_messages.h"

namespace {

// Runs of rows cut into messages no longer than the limit, in order, none
// of their floats lost or repeated.
TEST(HaloMessages, WholeRunsWhereTheyFitElsePiecesInOrder) {
    std::vector<float> storage(1000);
    const FloatRuns runs{storage.data() + 5, 10, 7, 100};
    const auto covered = [&storage](const std::vector<FloatRuns>& messages) {
        std::vector<std::ptrdiff_t> at;
        for (const FloatRuns& m : messages)
            for (std::int64_t n = 0; n < m.count; ++n)
                for (std::int64_t x = 0; x < m.length; ++x) at.push_back(m.start + m.stride * n + x - storage.data());
        return at;
    };
    const std::vector<std::ptrdiff_t> all = covered({runs});
    for (const std::int64_t limit : {1000, 70, 30, 25, 10, 4, 3}) {
        const std::vector<FloatRuns> messages = messagesOf(runs, limit);
        EXPECT_EQ(covered(messages), all) << limit;
        for (const FloatRuns& m : messages) EXPECT_LE(m.length * m.count, limit) << limit;
    }
    EXPECT_EQ(messagesOf(runs, 1000).size(), 1u);
    EXPECT_EQ(messagesOf(runs, 30).size(), 3u);  // 3, 3 and 1 runs
    EXPECT_EQ(messagesOf(runs, 4).size(), 21u);  // each run as 4, 4 and 2
}

}  // namespace
