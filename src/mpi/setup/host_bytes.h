// Bytes by rank, summed for one host: what the ranks there take of its
// memory or its caches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// hosts and bytes by rank; -1 when a rank's count is -1 or the sum passes
// 2^63.
std::int64_t bytesOnHost(const std::string& host, const std::vector<std::string>& hosts,
                         const std::vector<std::int64_t>& bytes);
